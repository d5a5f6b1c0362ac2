// What only the Qt front end needs beside the window-system operations: starting Qt, the handle of
// a widget, and texts across the GBK edge.
//
//   std::unique_ptr<QApplication> application = open_window_system();
//   MainWindow window;
//   write_control_text(control_handle(window.addressBox()), "http://example.invalid/a.mp3");
#pragma once

#include <memory>
#include <string_view>

#include "runtime/text.h"
#include "window_system/window_system.h"

class QApplication;
class QString;
class QWidget;

// Starts the window system on the platform the environment asks for (QT_QPA_PLATFORM, otherwise
// the X display), falling back to the offscreen platform where no display can be reached instead
// of aborting. Call once, before any window exists; window_system_has_display tells the outcome.
std::unique_ptr<QApplication> open_window_system();

// The handle of a widget, and back; a null widget is the empty handle.
ControlHandle control_handle(QWidget* widget);
QWidget* widget_of(ControlHandle control);

// GBK text to Qt and back; characters GBK cannot hold come back as "?".
QString qstring_from_text(std::string_view text);
Text text_from_qstring(const QString& text);
// Also turns the program's CR LF line breaks into the LF that Qt's widgets lay out.
QString qstring_from_lines(std::string_view text);
