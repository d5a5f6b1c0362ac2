// The window-system operations on Win32 that the runtime itself needs: the message box and the
// fatal-error box. Texts are GBK and cross into UTF-16 here.
#include "runtime/window_system.h"

// Before <windows.h>, whose CP_UTF8 macro would rewrite the header's constant of that name.
#include "platform/codepage.h"

#include <windows.h>

#include <cstdio>
#include <string>

namespace {

std::wstring wide(std::string_view text) {
  const std::u16string units = platform::ansi_to_utf16(text);
  return {units.begin(), units.end()};
}

// A modal box owned by no window. False when the system cannot show one (no desktop to show it
// on, as for a program started without a display).
bool show_box(std::string_view title, std::string_view text, UINT icon) {
  return MessageBoxW(nullptr, wide(text).c_str(), wide(title).c_str(),
                     MB_OK | icon | MB_TASKMODAL | MB_SETFOREGROUND) == IDOK;
}

void write_to_standard_error(std::string_view text) {
  std::fwrite(text.data(), 1, text.size(), stderr);
  std::fflush(stderr);
}

}  // namespace

void message_box(std::string_view message) {
  if (!show_box("信息：", message, 0)) {
    write_to_standard_error(Text("信息：").append(message).append("\r\n"));
  }
}

void fatal_error_box(std::string_view text) {
  if (!show_box("错误", text, MB_ICONERROR)) write_to_standard_error(text);
}
