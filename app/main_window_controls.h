// The main window's controls that the program's handlers use, by handle, whatever toolkit drew
// them: each front end's window fills one of these, and the handlers know nothing else of it.
//
//   synthesize(window.controls());
//   handle_play_click(window.controls().address_box);
#pragma once

#include "window_system/window_system.h"

struct MainWindowControls {
  ControlHandle window;             // the top-level window, "语音合成工具"
  ControlHandle text_box;           // 编辑框1: the text to synthesise, multi-line
  ControlHandle voice_list;         // 组合框1: the voice list, an editable drop-down
  ControlHandle synthesize_button;  // 按钮1: "合成"
  ControlHandle address_box;        // 编辑框2: the MP3 address, single-line
};
