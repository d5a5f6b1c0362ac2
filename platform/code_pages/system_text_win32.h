// Text conversions on the system's code-page calls (MultiByteToWideChar, WideCharToMultiByte),
// with the substitutes the program uses on every platform, whatever the system would do itself:
// - Decoding: a sequence the code page does not map becomes U+FFFD. In a double-byte code page a
//   lead byte without a valid trail byte becomes U+FFFD and the byte after it is read on its own;
//   in UTF-8 the system's own U+FFFD substitution applies.
// - Encoding: a character the code page cannot hold becomes one "?" (a surrogate pair too); no
//   best-fit look-alikes (the system would write U+00B2 as "2"). A lone surrogate becomes U+FFFD
//   in UTF-8 and "?" elsewhere.
// Code pages are the system's numbers: 936, 950, 1252, 28591, 54936 (GB18030), 65001 (UTF-8).
//
//   std::u16string text = platform::system_decode(936, "\xD6\xD0");   // u"中"
//   std::string bytes = platform::system_encode(936, u"\u00B2");       // "?"
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace platform {

std::u16string system_decode(unsigned code_page, std::string_view bytes);
std::string system_encode(unsigned code_page, std::u16string_view text);

// How many bytes the character at the start of `bytes` takes (1 for a byte that starts none);
// 0 only for no bytes. Lets a caller decode whole characters only.
std::size_t system_character_length(unsigned code_page, std::string_view bytes);

}  // namespace platform
