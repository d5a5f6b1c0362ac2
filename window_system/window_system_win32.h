// What only the Win32 front end needs beside the window-system operations: starting the window
// system for the window's thread, the handle of a window, and texts across the GBK edge.
//
//   open_window_system();
//   HWND box = CreateWindowExW(WS_EX_CLIENTEDGE, L"EDIT", wide_from_text("文本").c_str(), ...);
//   write_control_text(control_handle(box), "http://example.invalid/a.mp3");
//
// The program's texts are GBK whatever the system's ANSI code page is, so they cross into the
// system's UTF-16 calls here, converted as code page 936, and never through the A-functions.
#pragma once

// Before <windows.h>, whose CP_UTF8 macro would rewrite the constant of that name there.
#include "platform/code_pages/codepage.h"

#include <windows.h>

#include <string>
#include <string_view>

#include "runtime/text.h"
#include "window_system/window_system.h"

// Initialises the calling thread, the window's, for what the shell and the controls need (OLE,
// the common controls). Call once, before any window exists; the process's end releases it.
void open_window_system();

// The handle of a window, and back; a null window is the empty handle.
inline ControlHandle control_handle(HWND window) { return ControlHandle(window); }
inline HWND hwnd_of(ControlHandle control) { return static_cast<HWND>(control.native()); }

// GBK text to UTF-16 and back; characters GBK cannot hold come back as "?".
std::wstring wide_from_text(std::string_view text);
Text text_from_wide(std::wstring_view text);
