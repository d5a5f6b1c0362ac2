# tts_icon_picture(<size> <picture>): a build rule that renders the program's drawing
# (packaging/tts-tool.svg) as a <size> x <size> PNG at <picture>, an absolute path. The Linux menu
# entry's pictures and the Windows program's .ico are made from it.
#
#   tts_icon_picture(48 ${CMAKE_CURRENT_BINARY_DIR}/icons/48x48/tts-tool.png)
find_program(RSVG_CONVERT rsvg-convert REQUIRED)

function(tts_icon_picture size picture)
  set(drawing ${CMAKE_SOURCE_DIR}/packaging/tts-tool.svg)
  get_filename_component(folder ${picture} DIRECTORY)
  add_custom_command(OUTPUT ${picture}
                     COMMAND ${CMAKE_COMMAND} -E make_directory ${folder}
                     COMMAND ${RSVG_CONVERT} --width ${size} --height ${size}
                             --output ${picture} ${drawing}
                     DEPENDS ${drawing}
                     COMMENT "Rendering the ${size}x${size} icon"
                     VERBATIM)
endfunction()
