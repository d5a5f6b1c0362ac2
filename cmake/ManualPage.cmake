# tts_add_manual_page(<source>): the manual page of a program, written in scdoc beside the code it
# describes as <name>.<section>.scd, made when the project is built and installed gzipped into
# man<section>, as Debian installs manual pages. The source may name the project's version and the
# build's settings as @VARIABLE@, and @TTS_COPYRIGHT_NOTICE@ for its copyright section.
#
# scdoc because it is small, reads a plain-text source that stays readable in the tree, and
# refuses a page it cannot render instead of writing a broken one.
find_program(SCDOC scdoc REQUIRED)
find_program(GZIP gzip REQUIRED)

function(tts_add_manual_page source)
  get_filename_component(page ${source} NAME_WLE)
  string(REGEX MATCH "[^.]+$" section ${page})
  set(TTS_COPYRIGHT_NOTICE "Copyright © ${TTS_COPYRIGHT_YEARS} ${TTS_COPYRIGHT_HOLDER}. \
Licence ${TTS_LICENSE}: the GNU General Public License, version 3 or later. \
There is NO WARRANTY, to the extent permitted by law.")
  set(filled ${CMAKE_CURRENT_BINARY_DIR}/${source})
  configure_file(${source} ${filled} @ONLY)
  set(output ${CMAKE_CURRENT_BINARY_DIR}/${page})
  # -n: no name or time stamp in the archive, so the same page gives the same bytes.
  add_custom_command(OUTPUT ${output}.gz
                     COMMAND sh -c "${SCDOC} < \"$0\" > \"$1\"" ${filled} ${output}
                     COMMAND ${GZIP} -9 -n -f -k ${output}
                     DEPENDS ${filled}
                     COMMENT "Writing the manual page ${page}"
                     VERBATIM)
  add_custom_target(manual_page_${page} ALL DEPENDS ${output}.gz)
  install(FILES ${output}.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man${section})
endfunction()
