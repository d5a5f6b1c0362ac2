// The window-system operations on controls, for Win32 controls: edit boxes are "Edit" windows
// (multi-line with ES_MULTILINE), drop-down lists "ComboBox" windows.
#include <algorithm>

#include "window_system/window_system_win32.h"

namespace {

// The control's window when it is of the class `name` (any letter case), else null.
HWND window_of_class(ControlHandle control, const wchar_t* name) {
  const HWND window = hwnd_of(control);
  wchar_t class_name[32];
  const bool matches = window != nullptr && GetClassNameW(window, class_name, 32) > 0 &&
                       CompareStringOrdinal(class_name, -1, name, -1, TRUE) == CSTR_EQUAL;
  return matches ? window : nullptr;
}

HWND edit_box(ControlHandle control) { return window_of_class(control, L"Edit"); }
HWND combo_box(ControlHandle control) { return window_of_class(control, L"ComboBox"); }

// A multi-line edit box breaks lines only at CR LF: a bare LF becomes one.
Text with_crlf_line_breaks(std::string_view t) {
  Text text;
  text.reserve(t.size());
  for (std::size_t i = 0; i < t.size(); ++i) {
    if (t[i] == '\n' && (i == 0 || t[i - 1] != '\r')) text.push_back('\r');
    text.push_back(t[i]);
  }
  return text;
}

}  // namespace

int combo_add_item(ControlHandle control, std::string_view item) {
  const HWND combo = combo_box(control);
  if (combo == nullptr) return -1;
  const LRESULT position =
      SendMessageW(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(wide_from_text(item).c_str()));
  if (position < 0) return -1;
  SendMessageW(combo, CB_SETITEMDATA, static_cast<WPARAM>(position), 0);
  return static_cast<int>(position);
}

Text read_control_text(ControlHandle control) {
  const HWND box = edit_box(control);
  if (box == nullptr) return {};
  std::wstring text(static_cast<std::size_t>(GetWindowTextLengthW(box)) + 1, L'\0');
  text.resize(
      static_cast<std::size_t>(GetWindowTextW(box, text.data(), static_cast<int>(text.size()))));
  return text_from_wide(text);
}

void write_control_text(ControlHandle control, std::string_view t) {
  const HWND box = edit_box(control);
  if (box == nullptr) return;
  const bool multi_line = (GetWindowLongPtrW(box, GWL_STYLE) & ES_MULTILINE) != 0;
  SetWindowTextW(box, wide_from_text(multi_line ? with_crlf_line_breaks(t) : Text(t)).c_str());
}

int read_selection(ControlHandle control) {
  const HWND combo = combo_box(control);
  return combo != nullptr ? static_cast<int>(SendMessageW(combo, CB_GETCURSEL, 0, 0)) : -1;
}

void write_selection(ControlHandle control, int position) {
  const HWND combo = combo_box(control);
  if (combo == nullptr) return;
  const int count = static_cast<int>(SendMessageW(combo, CB_GETCOUNT, 0, 0));
  // The list itself selects nothing for a position beyond its last item.
  const int clipped = std::max(std::min(position, count - 1), -1);
  SendMessageW(combo, CB_SETCURSEL, static_cast<WPARAM>(clipped), 0);
}

void enable_control(ControlHandle control, bool enabled) {
  if (const HWND window = hwnd_of(control)) EnableWindow(window, enabled);
}
