# A concern keeps its backends side by side, each file named for the system interface it is written
# on: `http_exchange_curl.cpp` beside `http_exchange_winhttp.cpp`. The suffix alone says which
# platform builds a file, so a new file needs no list to be kept up to date. Debian's backends are
# posix, icu, curl, duktape and qt; Windows' are win32, winhttp, jscript and job (job objects).
if(WIN32)
  set(TTS_OTHER_PLATFORM_BACKENDS posix icu curl duktape qt)
else()
  set(TTS_OTHER_PLATFORM_BACKENDS win32 winhttp jscript job)
endif()

# tts_backend_sources(<variable> <glob patterns...>): the files the patterns match, less those of
# another platform's backends: a name (without its extension) that ends in "_<backend>", or in
# "_<backend>_test" for a test of one backend, belongs to that backend; any other name to all.
#
#   tts_backend_sources(sources ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
function(tts_backend_sources variable)
  file(GLOB files CONFIGURE_DEPENDS ${ARGN})
  list(JOIN TTS_OTHER_PLATFORM_BACKENDS "|" left_out)
  list(FILTER files EXCLUDE REGEX "_(${left_out})(_test)?\\.[a-z]+$")
  set(${variable} ${files} PARENT_SCOPE)
endfunction()
