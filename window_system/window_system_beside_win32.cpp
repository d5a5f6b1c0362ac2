// Work beside the window, for Win32: the busy pointer over a window and its controls, and the
// hand-over of a finished work's `then` to the window's thread. Both hook into the window's
// messages with a subclass of its procedure, so any window can be given them.
#include "window_system/window_system_win32.h"

#include <commctrl.h>
#include <objbase.h>

#include <memory>
#include <mutex>
#include <utility>

#include "window_system/fatal_error_box_win32.h"
#include "window_system/window_system_threads.h"

namespace {

constexpr UINT_PTR BUSY_SUBCLASS = 1;
// Marks a busy window, so that turning busy on twice subclasses it once.
constexpr wchar_t BUSY_PROPERTY[] = L"tts-tool: busy pointer";

// While subclassed with this, the window answers every WM_SETCURSOR with the busy pointer. Its
// controls ask it first (their default handling passes the message to the parent), so they show
// it too; a disabled control takes no mouse input and leaves the message to the window.
LRESULT CALLBACK busy_procedure(HWND window, UINT message, WPARAM w, LPARAM l, UINT_PTR,
                                DWORD_PTR) {
  if (message == WM_SETCURSOR) {
    SetCursor(LoadCursorW(nullptr, IDC_APPSTARTING));
    return TRUE;
  }
  if (message == WM_NCDESTROY) {
    RemoveWindowSubclass(window, busy_procedure, BUSY_SUBCLASS);
    RemovePropW(window, BUSY_PROPERTY);
  }
  return DefSubclassProc(window, message, w, l);
}

// The pointer changes on its next move by itself; this changes it now when it is over the window.
void refresh_pointer(HWND window) {
  POINT point;
  if (!GetCursorPos(&point)) return;
  const HWND under = WindowFromPoint(point);
  if (under != window && !IsChild(window, under)) return;
  const LRESULT hit = SendMessageW(under, WM_NCHITTEST, 0, MAKELPARAM(point.x, point.y));
  SendMessageW(under, WM_SETCURSOR, reinterpret_cast<WPARAM>(under),
               MAKELPARAM(static_cast<WORD>(hit), WM_MOUSEMOVE));
}

// One `then` on its way to the window's thread. The window's side (a subclass of the window)
// keeps it until the work posts its delivery or the window goes; both take the lock, so a post
// either reaches a living window, which runs `then` when the message comes, or finds none.
class Delivery {
 public:
  static UINT message() {
    static const UINT registered = RegisterWindowMessageW(L"tts-tool: work beside the window done");
    return registered;
  }

  // On the window's thread. Without a window (or when it cannot be subclassed) `then` is dropped.
  static std::shared_ptr<Delivery> to(HWND window, std::function<void()> then) {
    auto delivery = std::make_shared<Delivery>();
    auto* window_side = new std::shared_ptr<Delivery>(delivery);
    if (window == nullptr ||
        !SetWindowSubclass(window, procedure, reinterpret_cast<UINT_PTR>(delivery.get()),
                           reinterpret_cast<DWORD_PTR>(window_side))) {
      delete window_side;
      return delivery;
    }
    delivery->window_ = window;
    delivery->then_ = std::move(then);
    return delivery;
  }

  // From any thread.
  void post() {
    const std::lock_guard lock(mutex_);
    if (window_ != nullptr) {
      PostMessageW(window_, message(), 0, reinterpret_cast<LPARAM>(this));
    }
  }

 private:
  static LRESULT CALLBACK procedure(HWND window, UINT message_id, WPARAM w, LPARAM l, UINT_PTR id,
                                    DWORD_PTR reference) {
    const bool delivered = message_id == message() && l == static_cast<LPARAM>(id);
    if (!delivered && message_id != WM_NCDESTROY) return DefSubclassProc(window, message_id, w, l);

    auto* window_side = reinterpret_cast<std::shared_ptr<Delivery>*>(reference);
    const std::shared_ptr<Delivery> delivery = std::move(*window_side);
    delete window_side;
    RemoveWindowSubclass(window, procedure, id);
    std::function<void()> then;
    {
      const std::lock_guard lock(delivery->mutex_);
      delivery->window_ = nullptr;
      then = std::move(delivery->then_);
    }
    if (!delivered) return DefSubclassProc(window, message_id, w, l);
    // Under the fatal-error box the program is ending: nothing it started may show or change more.
    if (then && !fatal_error_box_claimed()) then();
    return 0;
  }

  std::mutex mutex_;
  HWND window_ = nullptr;  // guarded by mutex_; null once delivered or gone
  std::function<void()> then_;
};

}  // namespace

void show_busy_pointer(ControlHandle control, bool busy) {
  const HWND window = hwnd_of(control);
  if (window == nullptr) return;
  const bool is_busy = GetPropW(window, BUSY_PROPERTY) != nullptr;
  if (busy == is_busy) return;
  if (busy) {
    if (!SetWindowSubclass(window, busy_procedure, BUSY_SUBCLASS, 0)) return;
    SetPropW(window, BUSY_PROPERTY, window);
  } else {
    RemoveWindowSubclass(window, busy_procedure, BUSY_SUBCLASS);
    RemovePropW(window, BUSY_PROPERTY);
  }
  refresh_pointer(window);
}

void run_beside_window(ControlHandle window, std::function<void()> work,
                       std::function<void()> then) {
  const std::shared_ptr<Delivery> delivery = Delivery::to(hwnd_of(window), std::move(then));
  start_beside_window_thread([delivery, work = std::move(work)]() mutable {
    // The thread's own apartment, for the system components the work creates (the script
    // engine among them); they are all gone when the work returns.
    const HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    work();
    work = nullptr;
    if (SUCCEEDED(com)) CoUninitialize();
    delivery->post();
  });
}
