// The program's one window on Windows, as app/window_description.h describes it, a native Win32
// window: the text box, the voice list, "合成", and the MP3 address box with "播放" and "复制". Its
// outer size is the description's, frame included, and it opens centred on the screen's work
// area; the user can move and minimise it but not resize or maximise it. Controls are known by
// their control identifiers (control_id); Tab moves between them.
//
//   MainWindow window;
//   if (!window.create()) fatal_error(0, "载入启动窗口失败");
//   handle_window_created(window.controls().voice_list);
//   window.show();
//   run_message_loop(window);
//
// The Windows front end's window: its handlers are the toolkit-free ones of app/, given controls().
#pragma once

#include "app/main_window_controls.h"
#include "app/window_description.h"
#include "window_system/window_system_win32.h"

// The identifier of the control of this role: 101 on, in the order of the roles. None is IDOK or
// IDCANCEL, which the dialog keys (Return, Escape) send and the window ignores.
constexpr int control_id(ControlRole role) { return 101 + static_cast<int>(role); }

class MainWindow {
 public:
  MainWindow() = default;
  ~MainWindow();
  MainWindow(const MainWindow&) = delete;
  MainWindow& operator=(const MainWindow&) = delete;

  // Creates the window and its controls, hidden. False, with nothing left over, when the system
  // refuses the window or any control (no display, no resources).
  bool create();
  void show();
  HWND handle() const { return window_; }

  // The controls the program's handlers read and write, by handle.
  MainWindowControls controls() const;

 private:
  static LRESULT CALLBACK procedure(HWND window, UINT message, WPARAM w, LPARAM l);
  bool create_controls();
  void on_command(int id, int notification);

  HWND window_ = nullptr;
  HFONT font_ = nullptr;
  bool ends_loop_when_destroyed_ = false;  // from show() on
};

// Runs the window's thread's message loop until the window is closed, with the dialog keys (Tab
// between controls) for the window.
void run_message_loop(const MainWindow& window);
