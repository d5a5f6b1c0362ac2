# Every program and library of an optimised build is hardened as Debian hardens its packages
# (`dpkg-buildflags` with hardening=+all, plus the stack clash and control-flow protection newer
# Debian adds): a strong stack protector, fortified C library calls, format-string checks, and on
# Debian stack clash and control-flow protection and relocations made read-only at start-up with
# every symbol bound then (`-z relro -z now`). Programs are position independent by Debian's
# compiler's own default, as Debian's packages are; `hardening-check` confirms it on the package.
# On Windows the linker already marks the programs for ASLR, high-entropy ASLR and DEP; the
# stack protector links GCC's libssp, which also holds the fortified calls' checks.
#
# Debug builds and sanitizer builds stay as they are: they are never shipped, _FORTIFY_SOURCE
# needs optimisation (glibc warns without it), and the sanitizers check memory more closely than
# the fortified calls would, which would hide some accesses from them. TTS_HARDENED says which
# kind of build this is.
string(TOLOWER "${CMAKE_BUILD_TYPE}" build_type)
if(TTS_SANITIZE OR TTS_SANITIZE_THREADS OR build_type STREQUAL "debug")
  set(TTS_HARDENED OFF)
  return()
endif()
set(TTS_HARDENED ON)

set(hardening_compile_options -fstack-protector-strong -D_FORTIFY_SOURCE=2 -Wformat
                              -Werror=format-security)
if(WIN32)
  set(hardening_link_options -fstack-protector-strong)
else()
  list(APPEND hardening_compile_options -fstack-clash-protection -fcf-protection)
  set(hardening_link_options -Wl,-z,relro -Wl,-z,now)
endif()

add_compile_options("$<$<COMPILE_LANGUAGE:C,CXX>:${hardening_compile_options}>")
add_link_options(${hardening_link_options})
