// Window-system operations: how the program reaches message boxes, the clipboard, the desktop's
// address opener, the texts, selections and states of its controls, and a thread beside its
// window. Nothing here names a toolkit: controls are ControlHandles, texts are GBK `Text`, and
// each platform supplies one implementation (`_qt` files for Qt, `_win32` files for Win32).
//
//   write_control_text(address_box, "http://example.invalid/a.mp3");
//   open_url(read_control_text(address_box));
//   run_beside_window(window, [] { /* slow work */ }, [] { message_box("完成"); });
//
// Threads: every operation is called on the window's thread (the thread that runs the message
// loop), except fatal_error_box, run_beside_window's `work` and end_program, as they say.
#pragma once

#include <functional>
#include <string_view>

#include "runtime/text.h"

// A control or a top-level window of the program, as the platform knows it (a QWidget* on Linux,
// an HWND on Windows). The default handle is no control: every operation given it does nothing and
// reads as empty (the empty text, -1, false). A handle does not own its control: it is valid
// while the control exists, and using it afterwards is the caller's fault.
class ControlHandle {
 public:
  constexpr ControlHandle() = default;
  constexpr explicit ControlHandle(void* native) : native_(native) {}

  void* native() const { return native_; }
  explicit operator bool() const { return native_ != nullptr; }
  friend bool operator==(ControlHandle, ControlHandle) = default;

 private:
  void* native_ = nullptr;
};

// True when the window system runs on a display a person can see and operate. Headless set-ups
// (Qt's offscreen and minimal platforms, no display at all) count as none: a modal box there could
// never be closed.
bool window_system_has_display();

// A modal box titled "信息：" with the message, one OK button reading "确定" and no icon, owned by
// no window; returns when it is closed. The message is plain text, never markup; CR LF breaks its
// lines; an empty message gives a box with no text. Without a window system (none opened yet) the
// message goes to standard error instead, as fatal_error_box writes it there.
void message_box(std::string_view message);

// Puts t on the clipboard as plain text (the empty text gives an empty clipboard text). False,
// and nothing placed, when there is no window system to own the clipboard.
bool set_clipboard_text(std::string_view t);

// The fatal-error box: the text, the title "错误", the error icon and one OK button; modal;
// returns when it is closed. In every program that links the window system, fatal_error shows its
// text here.
// - Linux: a Qt box whose button reads "确定", owned by no window. Any thread may call it: from
//   another thread the window's thread shows the box while the caller waits. Where no display can
//   be had (none named in the environment, none reachable, or a headless platform) the text goes
//   to standard error instead, in the charset of the user's locale so that a terminal shows it:
//   converted from GBK under a UTF-8 locale (or any other charset the locale names), unchanged
//   under a GBK locale and under the C locale, which names no charset of a terminal's. With no
//   window system yet, one is started only for the box.
// - Windows: the system's MessageBoxW, whose button carries the system's own label. From any
//   thread the window's thread shows it, owned by the main window and modal to it (the window is
//   disabled meanwhile); work's `then` no longer runs. Only the first caller gets a box: a later
//   caller waits, without one, for the first to end the process. Before the window system is
//   open, or with no main window shown, the box is owned by no window; where the system shows no
//   box at all, the text goes to standard error unchanged, in GBK.
void fatal_error_box(std::string_view text);

// Hands the address to the desktop's opener (xdg-open; the shell's "open" on Windows) as one
// argument, never through a shell; an empty text or one that is no address is handed over
// unchanged. The opener's answer is not examined.
void open_url(std::string_view address);

// Appends an item with data 0 to a drop-down list without changing its selection. Returns its
// 0-based position, or -1 when the list refuses it (it holds its maximum count already, or the
// handle is no drop-down list).
int combo_add_item(ControlHandle combo, std::string_view item);

// The text an edit box holds, single-line or multi-line; empty when it holds none. Line breaks of
// a multi-line box read as CR LF, as the program's texts write them. Any other kind of control
// reads as the empty text.
Text read_control_text(ControlHandle box);

// Replaces an edit box's text with t. In a multi-line box CR LF (or a bare LF) breaks the line.
// Any other kind of control is left as it is.
void write_control_text(ControlHandle box, std::string_view t);

// The 0-based position of a drop-down list's selected item; -1 when none is selected (typing into
// an editable list's field selects nothing) or the handle is no drop-down list.
int read_selection(ControlHandle combo);

// Selects the item at the position. A position beyond the last item selects the last item; a
// position below 0 and any position on an empty list select nothing.
void write_selection(ControlHandle combo, int position);

// Lets the user operate the control, or not: a disabled control is greyed and takes no clicks or
// keys, so its clicked handler does not run. Works on any kind of control.
void enable_control(ControlHandle control, bool enabled);

// While busy, the pointer shows the platform's busy state (an arrow with an hourglass or spinner:
// the window still answers) wherever it is over the window or any of its controls; turning busy
// off gives every control its own pointer back. Turning it on twice, or off when it is not on,
// changes nothing.
void show_busy_pointer(ControlHandle window, bool busy);

// Runs `work` on a thread beside the window, initialised for automation as the window's thread is,
// and returns at once. Threads are kept and reused, one piece of work after the other; work never
// waits for other work: a piece that comes while every thread is busy gets a thread of its own.
// When `work` has returned, `then` runs on the window's thread, from its message loop (never
// inside this call), provided `window` still exists then; when the window is gone by then, `then`
// is dropped without running. `work` must touch no control: it reads what the window's thread
// handed it and leaves its result for `then`. Should no thread be available, `work` runs inside
// this call instead (the window waits for it).
//
//   run_beside_window(window, [answer] { *answer = exchange(); }, [answer] { show(*answer); });
void run_beside_window(ControlHandle window, std::function<void()> work,
                       std::function<void()> then);

// The normal end of the program: call it last, on the window's thread, after the message loop and
// the exit routines. Work started by run_beside_window that still runs gets a quarter of a second
// to finish (time enough for work told to stop); its `then` never runs. When all of it has
// finished, its threads are joined and the process ends as a return from main does (static
// objects destroyed, std::exit). Otherwise it is not waited for any longer: standard streams are
// flushed and the process ends at once (std::_Exit) with the exit code, so nothing the work may
// still use is destroyed under it.
[[noreturn]] void end_program(int exit_code);
