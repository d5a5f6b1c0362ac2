# The Windows build's dependencies: the system's own interfaces stand where Qt, libcurl, Duktape and
# ICU stand on Debian, so the only library built here is GoogleTest, from Debian's sources
# (package googletest) rather than its Linux binaries.
find_package(Threads REQUIRED)

set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
set(gtest_force_shared_crt OFF CACHE BOOL "" FORCE)
# Its CMake files name the targets GTest::gtest, GTest::gmock and GTest::gtest_main, as the
# package's find module does on Debian.
add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL SYSTEM)
