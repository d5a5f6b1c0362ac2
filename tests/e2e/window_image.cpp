#include "window_image.h"

#include <xcb/xcb.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string>

namespace tts_e2e {
namespace {

template <typename Reply>
using Owned = std::unique_ptr<Reply, decltype(&std::free)>;

}  // namespace

int WindowImage::count(const std::function<bool(Rgb)>& wanted) const {
  return static_cast<int>(std::count_if(pixels.begin(), pixels.end(), wanted));
}

std::optional<WindowImage> capture_window(const XDisplay& display, const WindowId& window) {
  const std::unique_ptr<xcb_connection_t, decltype(&xcb_disconnect)> connection(
      xcb_connect(display.name().c_str(), nullptr), xcb_disconnect);
  if (xcb_connection_has_error(connection.get())) return std::nullopt;
  const auto id = static_cast<xcb_window_t>(std::stoul(window));
  const Owned<xcb_get_geometry_reply_t> geometry(
      xcb_get_geometry_reply(connection.get(), xcb_get_geometry(connection.get(), id), nullptr),
      std::free);
  if (!geometry || geometry->depth != 24) return std::nullopt;
  const Owned<xcb_get_image_reply_t> image(
      xcb_get_image_reply(connection.get(),
                          xcb_get_image(connection.get(), XCB_IMAGE_FORMAT_Z_PIXMAP, id, 0, 0,
                                        geometry->width, geometry->height, ~0u),
                          nullptr),
      std::free);
  const size_t count = size_t{geometry->width} * geometry->height;
  // 24-bit true colour travels as 32 bits a pixel: blue, green, red, unused.
  if (!image || static_cast<size_t>(xcb_get_image_data_length(image.get())) != count * 4) {
    return std::nullopt;
  }
  const std::uint8_t* data = xcb_get_image_data(image.get());
  WindowImage captured{.width = geometry->width, .height = geometry->height, .pixels = {}};
  captured.pixels.reserve(count);
  for (size_t i = 0; i < count; ++i) {
    captured.pixels.push_back({data[4 * i + 2], data[4 * i + 1], data[4 * i]});
  }
  return captured;
}

}  // namespace tts_e2e
