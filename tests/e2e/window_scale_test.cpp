// The real program's window under Xvfb at the scales of high-density screens (QT_SCALE_FACTOR):
// the window grows by the scale, and each bordered control keeps its border on all four sides,
// where at some scales a rounding had shaved one off. Screenshots for people to look at go to
// output/, one per scale, and stay.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <iostream>
#include <string>

#include "scratch_folder.h"
#include "tool_window.h"
#include "window_image.h"

namespace {

using tts_e2e::PATIENCE;

struct Box {
  const char* name;
  int left, top, width, height;  // client coordinates at 96 dots per inch
};

// The controls drawn with a sunken border of their own.
constexpr Box BORDERED[] = {
    {"编辑框1", 38, 56, 232, 88},
    {"编辑框2", 40, 233, 288, 23},
};

bool darker_than_the_window(tts_e2e::Rgb pixel) {
  return pixel.red + pixel.green + pixel.blue < 3 * 200;
}

// Whether the window has drawn itself: a picture taken before that is black, and black would pass
// every border check below. The drawn window is mostly its light background.
bool drawn(const tts_e2e::WindowImage& image) {
  const int light = image.count([](tts_e2e::Rgb pixel) { return !darker_than_the_window(pixel); });
  return static_cast<std::size_t>(light) * 2 > image.pixels.size();
}

// Whether one of the lines of pixels within `reach` of the scaled edge is a border: dark along
// the middle four fifths of the edge, which no letter or background is.
bool has_border(const tts_e2e::WindowImage& image, const Box& box, double scale, char side) {
  const int left = static_cast<int>(std::lround(box.left * scale));
  const int top = static_cast<int>(std::lround(box.top * scale));
  const int right = static_cast<int>(std::lround((box.left + box.width) * scale)) - 1;
  const int bottom = static_cast<int>(std::lround((box.top + box.height) * scale)) - 1;
  const bool vertical = side == 'l' || side == 'r';
  const int edge = side == 'l' ? left : side == 'r' ? right : side == 't' ? top : bottom;
  const int from = vertical ? top : left;
  const int length = (vertical ? bottom : right) - from + 1;
  const int reach = static_cast<int>(std::ceil(scale)) + 1;
  for (int line = edge - reach; line <= edge + reach; ++line) {
    int dark = 0;
    for (int at = from + length / 10; at < from + length - length / 10; ++at) {
      const int x = vertical ? line : at, y = vertical ? at : line;
      if (x < 0 || y < 0 || x >= image.width || y >= image.height) continue;
      dark += darker_than_the_window(
          image.pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(image.width) +
                       static_cast<std::size_t>(x)]);
    }
    if (dark >= length * 8 / 10 - 1) return true;
  }
  return false;
}

class WindowAtScale : public testing::TestWithParam<double> {
 protected:
  tts_test::ScratchFolder folder_{"tts-e2e", tts_test::ScratchFolder::made};
  tts_e2e::XDisplay display_{folder_.path()};
};

TEST_P(WindowAtScale, GrowsByTheScaleAndKeepsEveryBorder) {
  const double scale = GetParam();
  ASSERT_FALSE(display_.name().empty()) << "Xvfb did not start";
  tts_e2e::ChildProcess program({TTS_E2E_PROGRAM},
                                {.environment = {display_.display_variable(), "QT_QPA_PLATFORM",
                                                 "QT_SCALE_FACTOR=" + std::to_string(scale)},
                                 .log = folder_.path() / "tts-tool.log"});
  const std::optional<tts_e2e::WindowId> window =
      display_.wait_for_window("语音合成工具", PATIENCE);
  ASSERT_TRUE(window);
  std::optional<tts_e2e::WindowImage> image;
  // The first picture may come before the window has drawn itself.
  tts_e2e::wait_until(
      [&] {
        image = tts_e2e::capture_window(display_, *window);
        return image && drawn(*image) && has_border(*image, BORDERED[0], scale, 'l');
      },
      PATIENCE);
  ASSERT_TRUE(image && drawn(*image)) << "the window did not draw itself";

  const std::filesystem::path folder = TTS_E2E_OUTPUT_DIR;
  std::filesystem::create_directories(folder);
  const std::filesystem::path shot =
      folder / ("linux-scale-" + std::to_string(scale).substr(0, 4) + ".png");
  ASSERT_TRUE(tts_e2e::save_png(*image, shot));
  std::cout << "screenshot: " << shot.string() << std::endl;

  EXPECT_NEAR(image->width, 475 * scale, 1);
  EXPECT_NEAR(image->height, 314 * scale, 1);
  for (const Box& box : BORDERED) {
    for (const char side : {'l', 't', 'r', 'b'}) {
      EXPECT_TRUE(has_border(*image, box, scale, side)) << box.name << " side " << side;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(HighDensityScreens, WindowAtScale,
                         testing::Values(1.0, 1.25, 1.5, 1.75, 2.0),
                         [](const testing::TestParamInfo<double>& info) {
                           return "Times" + std::to_string(static_cast<int>(info.param * 100));
                         });

}  // namespace
