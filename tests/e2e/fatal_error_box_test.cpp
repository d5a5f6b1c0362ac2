// The fatal-error box on a real display: a program that ends through the fatal-error path shows
// it, and ends with exit code -1 once the user has closed it.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "scratch_folder.h"
#include "tool_window.h"
#include "window_image.h"

namespace {

using tts_e2e::PATIENCE;

constexpr int FATAL_EXIT_CODE = 255;  // exit code -1 as the parent sees it

// The error icon is a red disc; the box has no other red (its text is black, its button grey).
bool error_red(tts_e2e::Rgb pixel) {
  return pixel.red >= 160 && pixel.green <= 100 && pixel.blue <= 100;
}

TEST(FatalErrorBox, ShowsTheTextTitledWithTheErrorIconAndOneButtonThenEndsWithMinusOne) {
  tts_test::ScratchFolder folder("tts-e2e", tts_test::ScratchFolder::made);
  tts_e2e::XDisplay display(folder.path());
  ASSERT_FALSE(display.name().empty()) << "Xvfb did not start";
  tts_e2e::ChildProcess program({TTS_FATAL_ERROR_PROGRAM},
                                {.environment = {display.display_variable(), "QT_QPA_PLATFORM",
                                                 "WAYLAND_DISPLAY", "LC_ALL=C.UTF-8"},
                                 .log = folder.path() / "program.log"});

  const std::optional<tts_e2e::WindowId> box = display.wait_for_window("错误", PATIENCE);
  ASSERT_TRUE(box) << "no box came";
  std::optional<tts_e2e::WindowImage> image;
  // The box is drawn a moment after it is mapped.
  tts_e2e::wait_until(
      [&] { return (image = capture_window(display, *box)) && image->count(error_red) >= 100; },
      PATIENCE);
  ASSERT_TRUE(image) << "the box could not be read";
  EXPECT_GE(image->count(error_red), 100) << "no error icon";

  const std::optional<tts_e2e::ShownBox> shown = tts_e2e::read_box(display, "错误");
  ASSERT_TRUE(shown);
  EXPECT_EQ(shown->title, "错误");
  const std::string head =
      "运行时出错!\n\n错误代码：4\n\n错误信息：数组成员引用下标必须大于等于1\n\n"
      "出错位置：fatal_error_program.cpp 第 5 行 第 ";
  EXPECT_TRUE(shown->text.starts_with(head) && shown->text.ends_with(" 列\n")) << shown->text;
  EXPECT_EQ(shown->buttons, "确定");

  EXPECT_EQ(program.wait_for_exit(PATIENCE), FATAL_EXIT_CODE);
}

}  // namespace
