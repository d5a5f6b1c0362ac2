// The window-system operations on Win32 that need no control: the boxes, the clipboard and the
// shell. Texts are GBK and cross into UTF-16 here (window_system_win32.h).
#include "window_system/window_system_win32.h"

#include <commctrl.h>
#include <ole2.h>
#include <shellapi.h>

#include <cstdio>
#include <cstring>

#include "window_system/fatal_error_box_win32.h"

namespace {

// The language whose code page the clipboard's CF_TEXT is in: Chinese (PRC), code page 936. The
// system converts CF_TEXT to Unicode for other programs by this, not by its own ANSI code page.
constexpr LCID CLIPBOARD_LOCALE =
    MAKELCID(MAKELANGID(LANG_CHINESE, SUBLANG_CHINESE_SIMPLIFIED), SORT_DEFAULT);

void write_to_standard_error(std::string_view text) {
  std::fwrite(text.data(), 1, text.size(), stderr);
  std::fflush(stderr);
}

// A modal box owned by no window, modal for the calling thread's windows. False when the system
// could not show it (no display to show it on).
bool show_box(std::string_view title, std::string_view text) {
  return MessageBoxW(nullptr, wide_from_text(text).c_str(), wide_from_text(title).c_str(),
                     MB_OK | MB_TASKMODAL) > 0;
}

// A movable, zeroed global block holding `size` bytes from `data`, or null.
HGLOBAL global_copy(const void* data, std::size_t size, std::size_t block_size) {
  const HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, block_size);
  if (block == nullptr) return nullptr;
  void* target = GlobalLock(block);
  if (target == nullptr) {
    GlobalFree(block);
    return nullptr;
  }
  if (size > 0) std::memcpy(target, data, size);
  GlobalUnlock(block);
  return block;
}

// Hands a block to the open clipboard; the clipboard owns it once this succeeds.
bool place_on_clipboard(UINT format, HGLOBAL block) {
  if (block == nullptr) return false;
  if (SetClipboardData(format, block) != nullptr) return true;
  GlobalFree(block);
  return false;
}

}  // namespace

void open_window_system() {
  // Apartment-threaded, as the shell's handlers and the clipboard's data objects need.
  OleInitialize(nullptr);
  const INITCOMMONCONTROLSEX classes{.dwSize = sizeof(INITCOMMONCONTROLSEX),
                                     .dwICC = ICC_STANDARD_CLASSES};
  InitCommonControlsEx(&classes);
  open_fatal_error_relay();
}

std::wstring wide_from_text(std::string_view text) {
  const std::u16string units = platform::ansi_to_utf16(text);
  return {units.begin(), units.end()};
}

Text text_from_wide(std::wstring_view text) {
  return platform::utf16_to_ansi(
      std::u16string_view(reinterpret_cast<const char16_t*>(text.data()), text.size()));
}

bool window_system_has_display() {
  // Where no display can be reached (Wine without an X display, a service's hidden desktop) the
  // system refuses every top-level window; a hidden one costs a moment, once.
  static const bool has_display = [] {
    const HWND probe = CreateWindowExW(WS_EX_TOOLWINDOW, L"STATIC", L"", WS_POPUP, 0, 0, 1, 1,
                                       nullptr, nullptr, nullptr, nullptr);
    if (probe == nullptr) return false;
    DestroyWindow(probe);
    return true;
  }();
  return has_display;
}

void message_box(std::string_view message) {
  if (!show_box("信息：", message)) {
    write_to_standard_error(Text("信息：").append(message).append("\r\n"));
  }
}

bool set_clipboard_text(std::string_view t) {
  if (!OpenClipboard(nullptr)) return false;
  EmptyClipboard();
  // The text up to a zero byte it may hold, and one terminating zero byte.
  const std::string_view text = t.substr(0, t.find('\0'));
  const bool placed =
      place_on_clipboard(CF_TEXT, global_copy(text.data(), text.size(), text.size() + 1));
  if (placed) {
    place_on_clipboard(CF_LOCALE, global_copy(&CLIPBOARD_LOCALE, sizeof CLIPBOARD_LOCALE,
                                              sizeof CLIPBOARD_LOCALE));
  }
  CloseClipboard();
  return placed;
}

void open_url(std::string_view address) {
  ShellExecuteW(nullptr, L"open", wide_from_text(address).c_str(), nullptr, nullptr, SW_SHOWNORMAL);
}
