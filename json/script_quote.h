// Quoting texts into the single-quoted string literals of the document's script texts.
//
// Both walk the text as the code-page converter splits it into characters (gbk_character.h), so
// that a quote, a line break or a backslash the engine will see is always one the quoting saw: a
// byte pair that is not GBK, such as "\x81'", cannot hide a quote that would end the literal early
// and run the rest of the text as script.
//
//   script_string_literal("it's C:\\dir")  == "'it\\'s C:\\\\dir'"   (the value is the text)
//   quote_script_text("it's")               == "'it\\'s'"
//   quote_script_text("\\u4e2d")            == "'\\u4e2d'"   (unchanged: the parser decodes it)
#pragma once

#include <string_view>

#include "runtime/text.h"

// A literal whose value is exactly the text: every backslash, single quote, carriage return and
// line feed is escaped.
Text script_string_literal(std::string_view text);

// For push_value and set_element in text mode: the value's own backslash escapes are left for the
// script parser to decode (so "\u4e2d" arrives as one character), while a bare single quote,
// carriage return or line feed is escaped and stored as it stands. A backslash and the character
// after it are kept together; a backslash at the very end is kept too, and the script then fails
// on the unterminated literal.
Text quote_script_text(std::string_view value);
