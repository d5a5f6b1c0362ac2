// The conversions between GBK, UTF-16 and UTF-8, fed any bytes. A valid GBK text (one that
// decodes without a substitute) comes back byte for byte from UTF-16 and from UTF-8; a valid
// UTF-8 text comes back from UTF-16; what to_utf8 writes is always valid UTF-8; an unknown code
// page gives nothing; any bytes read as UTF-16 convert without reading past the buffer.
//
// Input: the text (read, as the calls read it, up to its first zero byte).
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "encoding/codepage_conversion.h"
#include "fuzz/support/fuzz_check.h"
#include "service/utf8.h"

namespace {

using fuzz::require;

constexpr int GBK = 936;
constexpr int UTF8 = 65001;
constexpr int UNKNOWN_CODE_PAGE = 1252;

bool holds_substitute(const Bytes& wide) {
  for (std::size_t i = 0; i + 1 < wide.size(); i += 2) {
    if (wide[i] == 0xFD && wide[i + 1] == 0xFF) return true;
  }
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const Text input(reinterpret_cast<const char*>(data), size);
  const Text text = input.substr(0, input.find('\0'));

  const Bytes wide = multibyte_to_utf16(input, GBK);
  require(wide.size() >= 2 && wide.size() % 2 == 0 && wide[wide.size() - 2] == 0 &&
          wide.back() == 0);
  const Text utf8 = to_utf8(input);
  require(service::utf8_length(utf8).has_value());
  if (!holds_substitute(wide)) {
    require(utf16_to_multibyte(wide, GBK) == text);
    require(utf16_to_multibyte(multibyte_to_utf16(utf8, UTF8), GBK) == text);
  }
  if (service::utf8_length(text)) {
    require(utf16_to_multibyte(multibyte_to_utf16(text, UTF8), UTF8) == text);
  }

  require(multibyte_to_utf16(input, UNKNOWN_CODE_PAGE).empty());
  const Bytes raw(input.begin(), input.end());
  require(utf16_to_multibyte(raw, UNKNOWN_CODE_PAGE).empty());
  for (const int code_page : {0, GBK, UTF8}) utf16_to_multibyte(raw, code_page);
  return 0;
}
