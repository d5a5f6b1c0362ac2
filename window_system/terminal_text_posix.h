// What the Qt front end writes to standard error where it has no display (the fatal-error text, a
// message box's text): the program's GBK text in the charset of the user's locale, so that the
// terminal shows it.
//
//   const Text shown = text_for_terminal("运行时出错!\r\n", locale_charset());
//   // "UTF-8" under a UTF-8 locale: the same characters in UTF-8
#pragma once

#include <string>
#include <string_view>

#include "runtime/text.h"

// The charset of the locale that the environment names for characters (LC_ALL, then LC_CTYPE,
// then LANG), spelt as the C library spells it: "UTF-8", "GB18030", "ANSI_X3.4-1968" for the C
// locale. A locale the system does not have still names its charset after the dot
// ("zh_CN.UTF-8" gives "UTF-8"); without a dot it counts as the C locale, as no locale named does.
std::string locale_charset();

// The GBK text as a terminal in `charset` shows it (names in any letter case, with or without
// "-"). Unchanged for the GBK charsets ("GBK", "GB18030", "GB2312", "CP936"), for the C locale's
// ASCII (the C locale says nothing about the terminal: the program's bytes are kept whole for a
// reader who converts them) and for a charset the system cannot convert to. Otherwise converted,
// line breaks included; a character the charset cannot hold becomes "?".
Text text_for_terminal(std::string_view gbk_text, std::string_view charset);
