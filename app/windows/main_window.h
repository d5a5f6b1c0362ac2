// The program's one window on Windows, as app/window_description.h describes it, a native Win32
// window: the text box, the voice list, "合成", and the MP3 address box with "播放" and "复制". Its
// outer size is the description's, frame included, and it opens centred on the screen's work
// area; the user can move and minimise it but not resize or maximise it. Controls are known by
// their control identifiers (control_id); Tab moves between them, out of the text box too (where
// Ctrl+Tab types a tab).
//
// It draws itself at its monitor's density (window_dpi.h): places, font and icons at the window's
// dots per inch, laid out again when it moves to a monitor of another density. For screen readers
// the edit boxes are named by the labels right before them, the voice list by its spoken name, and
// each address the program writes into the address box is read out; when 合成 is given back after
// a synthesis, the focus returns to it unless the user has put it elsewhere.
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
#include "app/windows/screen_reader_annotations.h"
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
  static LRESULT CALLBACK synthesize_button_procedure(HWND button, UINT message, WPARAM w, LPARAM l,
                                                      UINT_PTR id, DWORD_PTR self);
  bool create_controls();
  void lay_out(UINT dpi);
  void on_dpi_changed(UINT dpi, const RECT& suggested);
  void on_command(int id, int notification);
  void move_focus(WPARAM w, LPARAM l);
  void on_synthesize_button_enabled();

  HWND window_ = nullptr;
  HFONT font_ = nullptr;
  ScreenReaderAnnotations annotations_;
  // Where the focus went when 合成, which had it, was disabled for a synthesis: nowhere.
  bool synthesize_button_lost_focus_ = false;
  HWND focus_when_inactive_ = nullptr;
  bool ends_loop_when_destroyed_ = false;  // from show() on
};

// Runs the window's thread's message loop until the window is closed, with the dialog keys (Tab
// between controls) for the window.
void run_message_loop(const MainWindow& window);
