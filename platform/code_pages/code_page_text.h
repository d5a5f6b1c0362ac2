// The conversions behind the code-page calls of codepage.h, whose sizing, terminator and
// capacity rules are kept once, in codepage.cpp. One implementation per platform: ICU on Debian
// (code_page_text_icu.cpp), the system's own calls on Windows (code_page_text_win32.cpp).
//
// `code_page` is CP_ANSI, CP_GBK or CP_UTF8; the substitutes for what cannot be converted are
// those codepage.h describes. An empty result for a non-empty source means the conversion failed.
//
//   std::u16string text = platform::code_page_to_utf16(platform::CP_GBK, "\xD6\xD0");  // u"中"
#pragma once

#include <string>
#include <string_view>

namespace platform {

std::u16string code_page_to_utf16(unsigned code_page, std::string_view bytes);
std::string utf16_to_code_page(unsigned code_page, std::u16string_view text);

}  // namespace platform
