// What screen readers learn of the window's controls beyond what the system tells them itself: a
// spoken name for a control no label names, and controls whose new text is read out as it comes
// (polite live regions). Both go through the annotations of the system's accessibility layer,
// which its MSAA and its UI Automation both read.
//
//   ScreenReaderAnnotations annotations;   // on the window's thread, once COM is initialised
//   annotations.name(voice_list, "发音人列表");
//   annotations.read_out_changes(address_box);
//   announce_change(address_box);          // after the program wrote the box's text
//   annotations.clear();                   // before the controls are destroyed
//
// Where the system offers no annotations, the controls keep the names it gives them and nothing
// is read out; nothing else changes.
#pragma once

// First: it includes <windows.h> after the header whose constant that would rewrite.
#include "window_system/window_system_win32.h"

#include <oleacc.h>

#include <string_view>
#include <vector>

class ScreenReaderAnnotations {
 public:
  ScreenReaderAnnotations();
  ~ScreenReaderAnnotations();
  ScreenReaderAnnotations(const ScreenReaderAnnotations&) = delete;
  ScreenReaderAnnotations& operator=(const ScreenReaderAnnotations&) = delete;

  // Screen readers call the control by this GBK name instead of the one the system finds.
  void name(HWND control, std::string_view name);
  // Screen readers read the control out when announce_change says its text changed.
  void read_out_changes(HWND control);
  // Takes back everything set on the controls, which must still exist.
  void clear();

 private:
  IAccPropServices* services_ = nullptr;
  std::vector<HWND> annotated_;
};

// Tells screen readers that a control set up with read_out_changes has new text.
void announce_change(HWND control);
