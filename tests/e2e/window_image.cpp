/*
 * Reads a window's pixels straight from the X server over a private xcb connection and writes them
 * out as a PNG built by hand with zlib. capture_window asks for the window's geometry, then for a
 * Z-pixmap image of the whole window, and turns each 4-byte pixel into an Rgb in row order.
 * save_png lays those rows out, deflates them in one piece and wraps the result in IHDR, IDAT and
 * IEND chunks, each closed by append_chunk's CRC.
 */
#include "window_image.h"

#include <xcb/xcb.h>
#include <zlib.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <string_view>

namespace tts_e2e {
namespace {

// xcb hands back each reply in memory the caller must release with free, so replies are held here
// to be freed on every return.
template <typename Reply>
using Owned = std::unique_ptr<Reply, decltype(&std::free)>;

void append_big_endian(std::string& bytes, std::uint32_t value) {
  // Most significant byte first: 300 (0x0000012C) appends 00 00 01 2C.
  for (int shift = 24; shift >= 0; shift -= 8) bytes.push_back(static_cast<char>(value >> shift));
}

// A PNG chunk: length, type, data, and the CRC of type and data.
void append_chunk(std::string& png, std::string_view type, std::string_view data) {
  append_big_endian(png, static_cast<std::uint32_t>(data.size()));
  // The CRC covers the type and the data but not the length written just before, so it starts
  // here.
  const std::size_t start = png.size();
  png.append(type).append(data);
  append_big_endian(
      png, static_cast<std::uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(png.data() + start),
                                            static_cast<uInt>(png.size() - start))));
}

}  // namespace

int WindowImage::count(const std::function<bool(Rgb)>& wanted) const {
  return static_cast<int>(std::count_if(pixels.begin(), pixels.end(), wanted));
}

std::optional<WindowImage> capture_window(const XDisplay& display, const WindowId& window) {
  const std::unique_ptr<xcb_connection_t, decltype(&xcb_disconnect)> connection(
      xcb_connect(display.name().c_str(), nullptr), xcb_disconnect);
  // xcb_connect returns a connection object even when it fails, so the error flag is what shows
  // failure.
  if (xcb_connection_has_error(connection.get())) return std::nullopt;
  // The id is read as a decimal number; text that is not one throws rather than giving nothing.
  const auto id = static_cast<xcb_window_t>(std::stoul(window));
  const Owned<xcb_get_geometry_reply_t> geometry(
      xcb_get_geometry_reply(connection.get(), xcb_get_geometry(connection.get(), id), nullptr),
      std::free);
  // Only depth 24 is read, because the 4-bytes-a-pixel layout checked below holds for it.
  if (!geometry || geometry->depth != 24) return std::nullopt;
  const Owned<xcb_get_image_reply_t> image(
      xcb_get_image_reply(connection.get(),
                          xcb_get_image(connection.get(), XCB_IMAGE_FORMAT_Z_PIXMAP, id, 0, 0,
                                        geometry->width, geometry->height, ~0u),
                          nullptr),
      std::free);
  // The width is widened before multiplying, so large sizes cannot overflow int.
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

bool save_png(const WindowImage& image, const std::filesystem::path& path) {
  // Each row starts with its filter type, 0 (none).
  std::string rows;
  // Three bytes a pixel plus one filter byte a row: 475 by 314 reserves 447,450 + 314 = 447,764.
  rows.reserve(image.pixels.size() * 3 + static_cast<size_t>(image.height));
  for (int y = 0; y < image.height; ++y) {
    rows.push_back('\0');
    for (int x = 0; x < image.width; ++x) {
      const Rgb& p = image.pixels[static_cast<size_t>(y) * static_cast<size_t>(image.width) +
                                  static_cast<size_t>(x)];
      rows.append(
          {static_cast<char>(p.red), static_cast<char>(p.green), static_cast<char>(p.blue)});
    }
  }
  // compress needs room for its worst case and writes the size it really used back into
  // packed_size, which the resize below keeps.
  uLongf packed_size = compressBound(static_cast<uLong>(rows.size()));
  std::string packed(packed_size, '\0');
  if (compress(reinterpret_cast<Bytef*>(packed.data()), &packed_size,
               reinterpret_cast<const Bytef*>(rows.data()),
               static_cast<uLong>(rows.size())) != Z_OK) {
    return false;
  }
  packed.resize(packed_size);

  std::string header;
  append_big_endian(header, static_cast<std::uint32_t>(image.width));
  append_big_endian(header, static_cast<std::uint32_t>(image.height));
  header.append({8, 2, 0, 0, 0});  // 8 bits a sample, RGB, deflate, no filter choice, no interlace
  std::string png = "\x89PNG\r\n\x1a\n";
  append_chunk(png, "IHDR", header);
  append_chunk(png, "IDAT", packed);
  append_chunk(png, "IEND", "");
  std::ofstream file(path, std::ios::binary);
  file << png;
  // A file that could not be opened leaves the stream failed, so the flush reports it as false.
  return static_cast<bool>(file.flush());
}

}  // namespace tts_e2e
