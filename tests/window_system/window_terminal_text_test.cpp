// What reaches standard error where there is no display: the program's GBK text in the charset of
// the user's locale, and which charset the environment names.
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

#include "window_system/window_system.h"
#include "window_system/terminal_text_posix.h"

namespace {

TEST(TerminalText, ConvertedToTheLocalesCharsetOrKeptAsGbk) {
  const Text gbk = "运行时出错!\r\n日本语 \x80";  // GBK bytes; 0x80 is the euro sign
  struct Case {
    const char* charset;
    std::string shown;
  };
  const Case cases[] = {
      {"UTF-8", reinterpret_cast<const char*>(u8"运行时出错!\r\n日本语 €")},
      {"utf8", reinterpret_cast<const char*>(u8"运行时出错!\r\n日本语 €")},
      {"GBK", gbk},
      {"gb18030", gbk},
      {"GB2312", gbk},
      {"CP936", gbk},
      {"ANSI_X3.4-1968", gbk},  // the C locale
      {"", gbk},
      {"no-such-charset", gbk},
      // Each character the charset lacks is one "?"; what it holds is converted.
      {"ISO-8859-1",
       "?????"
       "!\r\n??? ?"},
      {"ISO-8859-15",
       "?????"
       "!\r\n??? \xA4"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.charset);
    EXPECT_EQ(text_for_terminal(gbk, c.charset), c.shown);
  }
  EXPECT_EQ(text_for_terminal("日本语", "EUC-JP"), "\xC6\xFC\xCB\xDC?");  // 语 is simplified
  EXPECT_EQ(text_for_terminal("", "UTF-8"), "");
  // A lead byte without its trail byte is one replacement character.
  EXPECT_EQ(text_for_terminal("a\xB0", "UTF-8"), "a\xEF\xBF\xBD");
}

// Sets the locale variables for one case and puts back what the test process had.
class LocaleVariables {
 public:
  LocaleVariables(const char* lc_all, const char* lc_ctype, const char* lang) {
    set("LC_ALL", lc_all);
    set("LC_CTYPE", lc_ctype);
    set("LANG", lang);
  }
  ~LocaleVariables() {
    for (const Saved& s : saved_) s.value ? setenv(s.name, s.value->c_str(), 1) : unsetenv(s.name);
  }
  LocaleVariables(const LocaleVariables&) = delete;
  LocaleVariables& operator=(const LocaleVariables&) = delete;

 private:
  struct Saved {
    const char* name;
    std::optional<std::string> value;
  };
  void set(const char* name, const char* value) {
    const char* old = std::getenv(name);
    saved_[count_++] = {name, old ? std::optional<std::string>(old) : std::nullopt};
    value ? setenv(name, value, 1) : unsetenv(name);
  }
  Saved saved_[3];
  int count_ = 0;
};

TEST(TerminalText, TheCharsetIsTheOneTheEnvironmentNamesForCharacters) {
  struct Case {
    const char* name;
    const char* lc_all;
    const char* lc_ctype;
    const char* lang;
    std::string charset;
  };
  const Case cases[] = {
      {"nothing named", nullptr, nullptr, nullptr, "ANSI_X3.4-1968"},
      {"the C locale", "C", nullptr, "C.UTF-8", "ANSI_X3.4-1968"},
      {"a UTF-8 locale", nullptr, nullptr, "C.UTF-8", "UTF-8"},
      {"LC_CTYPE over LANG", nullptr, "C.UTF-8", "C", "UTF-8"},
      {"an empty LC_ALL counts as none", "", nullptr, "C.UTF-8", "UTF-8"},
      {"a locale the system lacks names its charset", "xx_XX.GB18030@euro", nullptr, "C",
       "GB18030"},
      {"a locale the system lacks, without a charset", "xx_XX", nullptr, "C.UTF-8",
       "ANSI_X3.4-1968"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LocaleVariables locale(c.lc_all, c.lc_ctype, c.lang);
    EXPECT_EQ(locale_charset(), c.charset);
  }
}

// No window system was started in this program: a message box goes to standard error.
TEST(TerminalText, AMessageBoxWithoutAWindowSystemIsWrittenInTheLocalesCharset) {
  struct Case {
    const char* locale;
    std::string written;
  };
  const Case cases[] = {
      {"C.UTF-8", reinterpret_cast<const char*>(u8"信息：复制成功\r\n")},
      {"C", "信息：复制成功\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.locale);
    LocaleVariables locale(c.locale, nullptr, nullptr);
    testing::internal::CaptureStderr();
    message_box("复制成功");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), c.written);
  }
}

}  // namespace
