// The program's one window on Windows, "语音合成工具", a native Win32 window: the text box, the
// voice list, "合成", and the MP3 address box with "播放" and "复制". Its outer size, frame
// included, is 475 x 314 and it opens centred on the screen's work area; the user can move and
// minimise it but not resize or maximise it. Controls sit at fixed client positions and are known
// by their control identifiers (ControlId); Tab moves between them.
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
#include "window_system/window_system_win32.h"

// The controls' identifiers, named as the window's description names them. None is IDOK or
// IDCANCEL, which the dialog keys (Return, Escape) send and the window ignores.
enum ControlId : int {
  ID_PROMPT_LABEL = 101,    // 标签2
  ID_TEXT_BOX = 102,        // 编辑框1
  ID_SYNTHESIZE = 103,      // 按钮1
  ID_VOICE_LIST = 104,      // 组合框1
  ID_ADDRESS_LABEL = 105,   // 标签1
  ID_ADDRESS_BOX = 106,     // 编辑框2
  ID_PLAY = 107,            // 按钮3
  ID_COPY = 108,            // 按钮2
};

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
