// Where a program that draws no window shows its fatal errors: on standard error, the program's own
// GBK bytes whatever the locale, unless it chose a display of its own. Each end runs in a child.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <source_location>
#include <string>
#include <string_view>

#include "runtime/fatal_error.h"
#include "tests/support/fatal_exit_code.h"

namespace {

using ::testing::Eq;
using ::testing::ExitedWithCode;

void show_marked(std::string_view text) {
  std::fprintf(stderr, "shown: %.*s", static_cast<int>(text.size()), text.data());
}

TEST(FatalErrorDisplay, WithoutAWindowSystemTheTextGoesToStandardErrorUnconverted) {
  // A UTF-8 locale changes nothing: only the window system converts for the terminal.
  static char utf8_locale[] = "LC_ALL=C.UTF-8";
  putenv(utf8_locale);
  const std::source_location where = std::source_location::current();
  EXPECT_EXIT(fatal_error(4, "数组成员引用下标必须大于等于1", where),
              ExitedWithCode(FATAL_EXIT_CODE),
              Eq(fatal_error_text(4, "数组成员引用下标必须大于等于1", where)));
}

TEST(FatalErrorDisplay, AChosenDisplayGetsTheWholeTextAndNullGivesBackStandardError) {
  const std::source_location where = std::source_location::current();
  const std::string text = fatal_error_text(0, "x", where);
  EXPECT_EXIT(
      {
        show_fatal_errors_with(show_marked);
        fatal_error(0, "x", where);
      },
      ExitedWithCode(FATAL_EXIT_CODE), Eq("shown: " + text));
  EXPECT_EXIT(
      {
        show_fatal_errors_with(show_marked);
        show_fatal_errors_with(nullptr);
        fatal_error(0, "x", where);
      },
      ExitedWithCode(FATAL_EXIT_CODE), Eq(text));
}

}  // namespace
