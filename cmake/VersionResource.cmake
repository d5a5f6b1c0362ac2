# tts_add_version_resource(<target> DESCRIPTION <text>): gives the Windows program <target> a
# version resource, generated from the project's settings: what Windows shows in the file's
# properties (product, description, version, copyright) and what installers and support staff read
# to tell which release a file belongs to. The program's own sources are untouched.
function(tts_add_version_resource target)
  cmake_parse_arguments(ARG "" "DESCRIPTION" "" ${ARGN})
  set(TTS_FILE_NAME ${target})
  set(TTS_FILE_DESCRIPTION ${ARG_DESCRIPTION})
  set(resource ${CMAKE_CURRENT_BINARY_DIR}/${target}-version.rc)
  configure_file(${CMAKE_CURRENT_FUNCTION_LIST_DIR}/VersionResource.rc.in ${resource} @ONLY)
  target_sources(${target} PRIVATE ${resource})
endfunction()
