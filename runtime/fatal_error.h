// The one abnormal end of the program: shows the fatal-error text and ends the process with exit
// code -1, without running the routines registered for a normal exit. A program that links the
// window system shows the text in its fatal-error box, titled "错误" with the error icon, and ends
// when the box is closed: on Linux a Qt box with "确定" (where no display can be opened, the text
// goes to standard error in the charset of the user's locale); on Windows the system's MessageBoxW
// with the system's own button label, owned by the main window whatever thread raised the error.
// See fatal_error_box. Any other program writes the text to standard error as it is, in GBK.
//
//   fatal_error(4, "数组成员引用下标必须大于等于1");
#pragma once

#include <source_location>
#include <string_view>

#include "runtime/text.h"

// `where` defaults to the caller's place, which the box's location line names.
[[noreturn]] void fatal_error(int code, std::string_view message,
                              std::source_location where = std::source_location::current());

// The box text: "运行时出错!", then the code and message lines when present, then the location
// line; every line ends with CR LF.
Text fatal_error_text(int code, std::string_view message,
                      std::source_location where = std::source_location::current());

// How fatal_error shows its text; it returns when the text has been seen. The window system puts
// its fatal-error box here as the program starts, so that no library below it needs a toolkit to
// end a program. Null gives back the default, standard error. Any thread may call it.
using FatalErrorDisplay = void (*)(std::string_view text);
void show_fatal_errors_with(FatalErrorDisplay display);
