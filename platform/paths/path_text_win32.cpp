/*
 * Copies the path's wchar_t units into a char16_t string for utf16_to_ansi to convert.
 */
#include "platform/paths/path_text.h"

#include "platform/code_pages/codepage.h"

namespace platform {

std::string path_text(const std::filesystem::path& path) {
  const std::wstring& wide = path.native();
  return utf16_to_ansi(std::u16string(wide.begin(), wide.end()));
}

}  // namespace platform
