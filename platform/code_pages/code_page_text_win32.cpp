// The code-page calls' conversions on the system's own calls, with the program's substitutes
// (system_text_win32.h). Code page 0 means 936 whatever the system's ANSI code page is: the
// program's texts are GBK.
#include "platform/code_pages/code_page_text.h"

#include "platform/code_pages/codepage.h"
#include "platform/code_pages/system_text_win32.h"

namespace platform {

std::u16string code_page_to_utf16(unsigned code_page, std::string_view bytes) {
  return system_decode(code_page == CP_UTF8 ? CP_UTF8 : CP_GBK, bytes);
}

std::string utf16_to_code_page(unsigned code_page, std::u16string_view text) {
  return system_encode(code_page == CP_UTF8 ? CP_UTF8 : CP_GBK, text);
}

}  // namespace platform
