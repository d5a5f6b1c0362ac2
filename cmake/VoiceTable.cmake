# tts_voice_table(<form> <output>): a build rule that writes the voice table of data/voices.tsv as
# C++ source for one reader, `catalogue` (the program) or `service`, at <output>, an absolute path
# (cmake/WriteVoiceTable.cmake says what each form holds). The one file is the only place the
# voices are listed.
#
#   tts_voice_table(service ${CMAKE_CURRENT_BINARY_DIR}/voice_table.cpp)
function(tts_voice_table form output)
  set(voices ${CMAKE_SOURCE_DIR}/data/voices.tsv)
  set(script ${CMAKE_SOURCE_DIR}/cmake/WriteVoiceTable.cmake)
  add_custom_command(OUTPUT ${output}
                     COMMAND ${CMAKE_COMMAND} -DVOICES=${voices} -DFORM=${form}
                             -DOUTPUT=${output} -P ${script}
                     DEPENDS ${voices} ${script}
                     COMMENT "Writing the ${form}'s voice table"
                     VERBATIM)
endfunction()
