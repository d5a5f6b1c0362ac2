// A strict check that a GBK text is exactly one JSON value (RFC 8259), so that it can be handed
// to the engine's JSON reader instead of being evaluated as a script.
//
// One pass with an explicit stack of the open arrays and objects: linear in the text's length, and
// a deeply nested text costs one bit per level, never a native call frame. Only JSON is accepted:
// the four JSON blanks around tokens; no comments, single quotes, trailing commas, leading zeros,
// bare words or control characters inside strings. Bytes from 0x80 on may stand only inside
// strings, split into characters as the code-page converter splits them (gbk_character.h), so a
// trail byte such as 0x5C is never taken for a backslash.
//
//   check_json_text("{\"a\":[1,2]}")  // {.valid = true, .is_string = false, .depth = 2}
//   check_json_text(" \"1+1\" ")      // {.valid = true, .is_string = true, .depth = 0}
//   check_json_text("[1,]")          // {.valid = false}
#pragma once

#include <cstddef>
#include <string_view>

struct JsonTextShape {
  bool valid = false;      // one JSON value, with nothing but blanks around it
  bool is_string = false;  // that value is a string
  std::size_t depth = 0;   // the deepest nesting of arrays and objects: 0 for a scalar, 1 for []
};

JsonTextShape check_json_text(std::string_view text);
