// Charset conversion through the stream component, as the program converts a response body. A
// start position cuts the converted output exactly there (a negative one is refused and the whole
// output comes back, one at or past the end gives nothing), and a valid GBK text without a zero
// byte survives GBK -> UTF-8 -> GBK.
//
// Input: a byte choosing the source charset, one the target charset, one the start position
// (signed), then the bytes.
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <string_view>

#include "encoding/codepage_conversion.h"
#include "encoding/convert_charset.h"
#include "fuzz/support/fuzz_check.h"

namespace {

using fuzz::require;

// "" is the default of each side; the last is no charset at all, which the stream refuses.
constexpr std::string_view CHARSETS[] = {"",        "UTF-8",      "GBK",          "gb2312",
                                         "GB18030", "Big5",       "Unicode",      "UTF-16BE",
                                         "ASCII",   "ISO-8859-1", "windows-1252", "no-such"};

std::string_view charset(std::uint8_t choice) { return CHARSETS[choice % std::size(CHARSETS)]; }

bool is_valid_gbk_without_zero(const Bytes& bytes) {
  const Text text(bytes.begin(), bytes.end());
  if (text.find('\0') != Text::npos) return false;
  const Bytes wide = multibyte_to_utf16(text, 936);
  for (std::size_t i = 0; i + 1 < wide.size(); i += 2) {
    if (wide[i] == 0xFD && wide[i + 1] == 0xFF) return false;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 3) return 0;
  const std::string_view from = charset(data[0]);
  const std::string_view to = charset(data[1]);
  const int start = static_cast<std::int8_t>(data[2]);
  const Bytes source(data + 3, data + size);

  const Bytes whole = convert_charset(source, from, to);
  const Bytes part = convert_charset(source, from, to, start);
  if (start < 0) {
    require(part == whole);
  } else if (static_cast<std::size_t>(start) >= whole.size()) {
    require(part.empty());
  } else {
    require(part == Bytes(whole.begin() + start, whole.end()));
  }

  if (is_valid_gbk_without_zero(source)) {
    require(convert_charset(convert_charset(source, "GBK", "UTF-8"), "UTF-8", "GBK") == source);
  }
  return 0;
}
