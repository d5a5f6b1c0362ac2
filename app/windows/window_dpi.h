// The window at a screen's density: the description's places are pixels at 96 dots per inch, and
// a window that tells the system it is aware of each monitor's density (the manifest) is given
// its monitor's dots per inch and draws at that size itself, crisp, instead of being stretched.
//
//   const UINT dpi = GetDpiForWindow(window);
//   scaled(232, dpi);                       // 348 at 144 dpi (150%)
//   const SIZE outer = outer_size(dpi);     // frame and title bar at that density included
//   HFONT font = create_message_font(dpi);
#pragma once

// First: it includes <windows.h> after the header whose constant that would rewrite.
#include "window_system/window_system_win32.h"

#include "app/window_description.h"

inline constexpr UINT DESCRIPTION_DPI = 96;

// A length of the description at `dpi`, rounded to the nearest pixel.
int scaled(int length, UINT dpi);

// The window's outer size at `dpi`: the client area the description's outer size leaves at 96
// dots per inch, scaled, with the frame and title bar the system draws at `dpi` around it. At 96
// dots per inch this is the description's outer size exactly.
SIZE outer_size(DWORD style, UINT dpi);

// The system's font for dialogs and message boxes, as the user has set it, at `dpi`; null when the
// system gives none.
HFONT create_message_font(UINT dpi);

// The program's icon at the size the system shows big (`small`: false) or small icons at `dpi`.
HICON program_icon(UINT dpi, bool small);
