// The fatal-error box on Win32. The box belongs over the main window, owned by it and modal to it,
// whichever thread raised the error: a box shown from another thread would leave the window usable,
// and closing the window meanwhile would end the program with code 0. So the first thread to
// claim the box has the window's thread show it (through a message-only relay window made there)
// and then ends the process; every later caller waits for that end without a box of its own.
#include "window_system/fatal_error_box_win32.h"

#include <atomic>
#include <cstdio>
#include <string_view>

#include "window_system/window_system_win32.h"

namespace {

constexpr wchar_t RELAY_CLASS[] = L"tts-tool: fatal-error relay";
constexpr LRESULT BOX_SHOWN = 1;

std::atomic<DWORD> g_window_thread{0};
std::atomic<HWND> g_relay{nullptr};
std::atomic<bool> g_claimed{false};
// Set on the thread whose box is up: a fatal error from what its modal loop dispatches ends the
// process at once, since waiting there would keep the box from ever returning.
thread_local bool t_showing_box = false;

UINT show_box_message() {
  static const UINT registered = RegisterWindowMessageW(L"tts-tool: show the fatal-error box");
  return registered;
}

// The main window: the window's thread's first visible top-level window that no other owns.
HWND main_window() {
  const DWORD thread = g_window_thread.load();
  if (thread == 0) return nullptr;
  HWND found = nullptr;
  EnumThreadWindows(
      thread,
      [](HWND window, LPARAM result) -> BOOL {
        if (!IsWindowVisible(window) || GetWindow(window, GW_OWNER) != nullptr) return TRUE;
        *reinterpret_cast<HWND*>(result) = window;
        return FALSE;
      },
      reinterpret_cast<LPARAM>(&found));
  return found;
}

// Modal to the owner (disabled while the box shows), or to the calling thread's windows when
// there is none. False when the system could not show it (no display).
bool show_box(HWND owner, std::string_view text) {
  const UINT modality = owner != nullptr ? MB_APPLMODAL : MB_TASKMODAL;
  return MessageBoxW(owner, wide_from_text(text).c_str(), wide_from_text("错误").c_str(),
                     MB_OK | MB_ICONERROR | MB_SETFOREGROUND | modality) > 0;
}

void show_or_write(HWND owner, std::string_view text) {
  t_showing_box = true;
  if (show_box(owner, text)) return;
  std::fwrite(text.data(), 1, text.size(), stderr);
  std::fflush(stderr);
}

LRESULT CALLBACK relay_procedure(HWND window, UINT message, WPARAM w, LPARAM l) {
  if (message != show_box_message()) return DefWindowProcW(window, message, w, l);
  show_or_write(main_window(), *reinterpret_cast<const std::string_view*>(l));
  return BOX_SHOWN;
}

// The caller ends the process soon; until then this thread does nothing. The window's thread
// still takes the messages other threads send it, so that a box they asked for can show.
[[noreturn]] void wait_for_the_end() {
  const bool window_thread = GetCurrentThreadId() == g_window_thread.load();
  for (;;) {
    if (!window_thread) {
      Sleep(INFINITE);
      continue;
    }
    MsgWaitForMultipleObjectsEx(0, nullptr, INFINITE, QS_SENDMESSAGE, 0);
    MSG message;
    PeekMessageW(&message, nullptr, 0, 0, PM_NOREMOVE | PM_QS_SENDMESSAGE);
  }
}

}  // namespace

void open_fatal_error_relay() {
  WNDCLASSEXW relay_class{};
  relay_class.cbSize = sizeof relay_class;
  relay_class.lpfnWndProc = relay_procedure;
  relay_class.hInstance = GetModuleHandleW(nullptr);
  relay_class.lpszClassName = RELAY_CLASS;
  RegisterClassExW(&relay_class);
  g_relay.store(CreateWindowExW(0, RELAY_CLASS, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                GetModuleHandleW(nullptr), nullptr));
  g_window_thread.store(GetCurrentThreadId());
}

bool fatal_error_box_claimed() { return g_claimed.load(); }

void fatal_error_box(std::string_view text) {
  if (g_claimed.exchange(true)) {
    if (t_showing_box) return;
    wait_for_the_end();
  }
  const HWND relay = g_relay.load();
  if (relay != nullptr && GetCurrentThreadId() != g_window_thread.load() &&
      SendMessageW(relay, show_box_message(), 0, reinterpret_cast<LPARAM>(&text)) == BOX_SHOWN) {
    return;
  }
  // The window's thread itself, or no window's thread to ask (start-up, a program without one).
  const HWND owner = GetCurrentThreadId() == g_window_thread.load() ? main_window() : nullptr;
  show_or_write(owner, text);
}
