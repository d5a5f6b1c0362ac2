// A window whose work beside it ends the program through the fatal-error path, twice over, for
// the test under Wine: one box only, over this window, owned by it and modal to it.
#include "runtime/fatal_error.h"
#include "window_system/window_system_win32.h"

int main() {
  open_window_system();
  // The program's caption, written as code points so that the source's encoding does not matter.
  const HWND window = CreateWindowExW(0, L"STATIC", L"\u8bed\u97f3\u5408\u6210\u5de5\u5177",
                                      WS_OVERLAPPEDWINDOW | WS_VISIBLE, 100, 100, 400, 300, nullptr,
                                      nullptr, nullptr, nullptr);
  for (int work = 0; work < 2; ++work) {
    run_beside_window(
        control_handle(window), [] { fatal_error(4, "数组成员引用下标必须大于等于1"); }, [] {});
  }
  MSG message;
  while (GetMessageW(&message, nullptr, 0, 0) > 0) {
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
  return 0;
}
