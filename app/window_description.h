// The program's one window as a description both front ends build from, free of any toolkit: its
// caption, its outer size and its eight controls in tab order, each with its kind, name, place,
// text at creation and style, and what a screen reader calls each control. What only one toolkit
// knows (class names, style bits, control identifiers, the frame's flags) stays in its front end;
// the window has a fixed frame with the system menu, close and minimise buttons, no maximise
// button, and opens centred on the screen.
//
//   for (const ControlDescription& control : MAIN_WINDOW.controls) create(control);
//   const ControlDescription& voices = main_window_control(ControlRole::voice_list);
//   voices.place.height;   // 20, closed; voices.open_height is 160, with its list open
//   voices.spoken_name;    // "发音人列表": no label shows beside it
//
// Places are pixels at 96 dots per inch, which a front end scales to the screen's; texts and names
// are GBK.
//
// Screen readers name a control by the label that names it (`names`), through the toolkit's own
// relation of a label to its control; each such label stands right before its control in tab
// order, which is how the Win32 accessibility layer finds it. A control that no label names but a
// screen reader must still tell from the others carries a spoken name, which is never shown.
#pragma once

#include <optional>
#include <span>

// What a control is, with the behaviour every control of its kind has here.
enum class ControlKind {
  label,                // text at its top left; never takes the focus
  edit_box,             // one line, scrolling sideways as the user types
  multi_line_edit_box,  // Return breaks the line, long lines wrap at the right edge and the text
                        // scrolls up as it grows; no scroll bars
  drop_down_list,       // an edit field that also accepts typing, over a list whose items keep
                        // the order they were added in
  button,               // a push button
};

// Settings beyond a plain control of its kind, combined with |.
enum ControlStyle : unsigned {
  PLAIN = 0,
  SUNKEN_BORDER = 1u << 0,     // a border that sets the control into the window
  UNLIMITED_LENGTH = 1u << 1,  // an edit box holds any length (toolkits cap it unless told)
};

// Which control it is, for code that works with a particular one.
enum class ControlRole {
  prompt,             // 标签2, above the text box
  text_box,           // 编辑框1
  synthesize_button,  // 按钮1, "合成"
  voice_list,         // 组合框1
  address_caption,    // 标签1, before the address box
  address_box,        // 编辑框2
  play_button,        // 按钮3, "播放"
  copy_button,        // 按钮2, "复制"
};

// A rectangle in the window's client coordinates.
struct ControlPlace {
  int left, top, width, height;
};

struct ControlDescription {
  ControlRole role;
  ControlKind kind;
  const char* name;        // as the window's form names it, "编辑框1"
  ControlPlace place;      // a drop-down list's height is its height when closed
  const char* text;        // at creation
  unsigned style = PLAIN;  // ControlStyle flags
  int open_height = 0;     // a drop-down list's height with its list open, field included
  std::optional<ControlRole> names =
      std::nullopt;                   // a label: the control it names for screen readers
  const char* spoken_name = nullptr;  // what a screen reader calls a control no label names
};

struct WindowDescription {
  const char* caption;
  int outer_width, outer_height;                 // frame and title bar included
  std::span<const ControlDescription> controls;  // in tab order, each role once
};

extern const WindowDescription MAIN_WINDOW;

const ControlDescription& main_window_control(ControlRole role);
