# Builds the Debian package of a build folder into an emptied folder, for the package tests:
#
#   cmake -DCPACK=<cpack> -DCONFIG=<build>/CPackConfig.cmake -DOUTPUT=<folder> -P build_package.cmake
#
# Fails unless exactly one package was made.
file(REMOVE_RECURSE ${OUTPUT})
execute_process(COMMAND ${CPACK} --config ${CONFIG} -B ${OUTPUT} RESULT_VARIABLE result)
file(GLOB packages ${OUTPUT}/*.deb)
list(LENGTH packages count)
if(NOT result EQUAL 0 OR NOT count EQUAL 1)
  message(FATAL_ERROR "cpack (exit ${result}) made ${count} packages in ${OUTPUT}")
endif()
