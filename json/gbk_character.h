// How the code-page converter splits a GBK text into characters, for code that must agree with
// what the script engine will see once the text has been converted.
//
// A lead byte 0x81-0xFE followed by a trail byte 0x40-0x7E or 0x80-0xFE is one character; every
// other byte is a character of its own (0x80 and 0xFF are characters; a lead byte without a valid
// trail becomes a substitute, and the byte after it is read on its own). So in "\x81\x5C" the 0x5C
// is part of a character, while in "\x81'" the quote is a quote. This differs from the runtime's
// text walk (any byte from 0x80 leads a pair) only for byte pairs that are not GBK.
//
// Code that escapes a character with a backslash must not leave a lone lead byte in front of that
// backslash, or the converter pairs the two and the escape is gone; the lone lead byte reads as
// U+FFFD either way, so it can be written as that escape instead.
//
//   gbk_character_length("\x81\x5C", 0) == 2
//   gbk_character_length("\x81'", 0) == 1
//   is_lone_lead_byte("\x81'", 0) == true
#pragma once

#include <cstddef>
#include <string_view>

inline std::size_t gbk_character_length(std::string_view text, std::size_t at) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  if (byte(at) < 0x81 || byte(at) == 0xFF || at + 1 >= text.size()) return 1;
  const unsigned trail = byte(at + 1);
  return trail >= 0x40 && trail != 0x7F && trail != 0xFF ? 2 : 1;
}

// A lead byte that the converter reads on its own, as U+FFFD (`at` starts a character).
inline bool is_lone_lead_byte(std::string_view text, std::size_t at) {
  const auto byte = static_cast<unsigned char>(text[at]);
  return byte >= 0x81 && byte != 0xFF && gbk_character_length(text, at) == 1;
}
