// The pixels of a window as the X server holds them, for what a person checks by eye, such as
// whether an icon of some colour shows.
//
//   std::optional<WindowImage> image = capture_window(display, box);
//   int red = image->count([](Rgb p) { return p.red > 160 && p.green < 100; });
//   save_png(*image, folder / "box.png");           // a screenshot for people to look at
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <vector>

#include "x_display.h"

namespace tts_e2e {

struct Rgb {
  std::uint8_t red;
  std::uint8_t green;
  std::uint8_t blue;
};

struct WindowImage {
  int width = 0;
  int height = 0;
  std::vector<Rgb> pixels;  // row by row from the top left

  int count(const std::function<bool(Rgb)>& wanted) const;
};

// The window's contents, frame-less, as shown now; nothing when it cannot be read (the window is
// gone or unmapped, or the display's pixels are not 24-bit true colour).
std::optional<WindowImage> capture_window(const XDisplay& display, const WindowId& window);

// Writes the image as a PNG file (8-bit RGB); false when the file cannot be written.
bool save_png(const WindowImage& image, const std::filesystem::path& path);

}  // namespace tts_e2e
