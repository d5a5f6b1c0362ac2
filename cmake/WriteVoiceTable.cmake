# Writes the voice table of data/voices.tsv (VOICES) into OUTPUT as C++ source for one reader
# (FORM), rows in the file's order:
#   catalogue  the program's VOICE_TABLE_JSON: a compact JSON array of {"name","value","type"}
#              objects, as UTF-8 literals that the program's compiler stores as GBK;
#   service    the service's voice_table(): {identifier, label} rows, UTF-8.
# A line of the file is a row (identifier, a tab, label), a comment (# first) or empty. Anything
# else stops the build and says why, so that no reader ever gets a table the other lacks.
#
#   cmake -DVOICES=data/voices.tsv -DFORM=service -DOUTPUT=voice_table.cpp -P WriteVoiceTable.cmake
cmake_minimum_required(VERSION 3.25)

if(NOT FORM MATCHES "^(catalogue|service)$")
  message(FATAL_ERROR "FORM is catalogue or service, not \"${FORM}\"")
endif()
file(READ ${VOICES} content)
string(REGEX REPLACE "\n#[^\n]*" "" rows_text "\n${content}")
# A quote or a backslash would end or escape the JSON text and the C++ literal early; the others
# would split or join CMake's lists below, and a carriage return would end up in a label (CR LF
# line ends are read as LF).
if(rows_text MATCHES "[][;\"\\\\\r]")
  message(FATAL_ERROR "${VOICES}: a row holds a quote, backslash, semicolon, bracket or "
                      "carriage return")
endif()

string(REPLACE "\n" ";" lines "${rows_text}")
set(identifiers)
set(rows)
set(separator "")
foreach(line IN LISTS lines)
  if(line STREQUAL "")
    continue()
  endif()
  if(NOT line MATCHES "^([A-Za-z0-9]+)\t([^\t ]+)$")
    message(FATAL_ERROR "${VOICES}: \"${line}\" is not an identifier of letters and digits, "
                        "a tab and a label without spaces")
  endif()
  set(identifier ${CMAKE_MATCH_1})
  set(label ${CMAKE_MATCH_2})
  if(identifier IN_LIST identifiers)
    message(FATAL_ERROR "${VOICES}: the identifier ${identifier} names two rows")
  endif()
  list(APPEND identifiers ${identifier})
  if(FORM STREQUAL "catalogue")
    string(APPEND rows "    R\"(${separator}{\"name\":\"${label}\",\"value\":\"${identifier}\","
                       "\"type\":\"aliyun\"})\"\n")
    set(separator ",")
  else()
    string(APPEND rows "    {\"${identifier}\", \"${label}\"},\n")
  endif()
endforeach()
if(NOT identifiers)
  message(FATAL_ERROR "${VOICES}: no voices")
endif()

string(CONCAT banner "// Made at build time from ${VOICES}\n"
                    "// by cmake/WriteVoiceTable.cmake: edit that file, not this one.\n")
if(FORM STREQUAL "catalogue")
  file(WRITE ${OUTPUT} "${banner}"
       "#include \"app/voice_catalogue.h\"\n\n"
       "const char VOICE_TABLE_JSON[] =\n    \"[\"\n${rows}    \"]\";\n")
else()
  file(WRITE ${OUTPUT} "${banner}"
       "#include \"service/voices.h\"\n\nnamespace service {\nnamespace {\n\n"
       "constexpr Voice kVoices[] = {\n${rows}};\n\n}  // namespace\n\n"
       "std::span<const Voice> voice_table() { return kVoices; }\n\n}  // namespace service\n")
endif()
