// Bytes from outside in every charset the program reads. The code-page calls honour their sizing
// contract (the size they ask for is exactly what they write, a smaller buffer is refused and
// never written past); a stream charset decodes the same text whole or in two reads cut after any
// number of units, as ReadText(count) followed by ReadText() does; CESU-8 gives any UTF-16 back;
// a body decodes in whatever charset name its server sends.
//
// Input: a byte for the cut, then a charset name, a zero byte, and the bytes. Without a zero byte
// the whole input after the first byte is the bytes and the name is empty.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/support/fuzz_check.h"
#include "platform/code_pages/cesu8.h"
#include "platform/code_pages/codepage.h"
#include "platform/code_pages/stream_charset.h"
#include "platform/code_pages/unicode_text.h"

namespace {

using fuzz::require;

// Converts with a buffer of exactly the size asked for, then with one unit less.
template <typename Unit, typename Convert>
std::basic_string<Unit> convert_exactly(Convert convert) {
  const int needed = convert(nullptr, 0);
  require(needed >= 0);
  std::vector<Unit> output(static_cast<std::size_t>(needed));
  require(convert(output.data(), needed) == needed);
  if (needed > 1) {  // a capacity of 0 asks for the size again
    std::vector<Unit> short_output(static_cast<std::size_t>(needed - 1));
    require(convert(short_output.data(), needed - 1) == 0);
  }
  return {output.begin(), output.end()};
}

void check_code_page_calls(std::string_view bytes) {
  const std::string text(bytes);
  for (const unsigned code_page : {platform::CP_ANSI, platform::CP_GBK, platform::CP_UTF8}) {
    for (const int length : {static_cast<int>(text.size()), -1}) {
      const std::u16string wide = convert_exactly<char16_t>([&](char16_t* output, int capacity) {
        return platform::multi_byte_to_wide_char(code_page, text.c_str(), length, output, capacity);
      });
      convert_exactly<char>([&](char* output, int capacity) {
        return platform::wide_char_to_multi_byte(code_page, wide.c_str(),
                                                 static_cast<int>(wide.size()), output, capacity);
      });
    }
  }
}

void check_stream_charsets(std::span<const std::uint8_t> bytes, std::size_t cut) {
  for (const char* name : {"UTF-8", "GBK", "GB18030", "Big5", "Unicode", "UTF-16BE", "ASCII",
                           "ISO-8859-1", "windows-1252"}) {
    const std::optional<platform::StreamCharset> charset = platform::StreamCharset::find(name);
    require(charset.has_value());
    const platform::StreamCharset::Decoded whole = charset->decode(bytes, std::nullopt, true);
    require(whole.consumed == bytes.size());
    const platform::StreamCharset::Decoded first = charset->decode(bytes, cut, true);
    require(first.consumed <= bytes.size() && first.text.size() <= cut + 1);
    // The stream drops a byte-order mark at position 0 only: still there after a read of nothing.
    const platform::StreamCharset::Decoded rest =
        charset->decode(bytes.subspan(first.consumed), std::nullopt, first.consumed == 0);
    require(first.text + rest.text == whole.text);
    charset->encode(whole.text);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::size_t cut = data[0];
  std::string_view input(reinterpret_cast<const char*>(data) + 1, size - 1);
  std::string_view charset_name;
  if (const std::size_t zero = input.find('\0'); zero != std::string_view::npos) {
    charset_name = input.substr(0, zero);
    input.remove_prefix(zero + 1);
  }
  const std::span<const std::uint8_t> bytes(reinterpret_cast<const std::uint8_t*>(input.data()),
                                            input.size());

  check_code_page_calls(input);
  check_stream_charsets(bytes, cut);
  platform::decode_text(input, charset_name);

  std::u16string units;
  for (std::size_t i = 0; i + 1 < input.size(); i += 2) {
    units.push_back(static_cast<char16_t>(bytes[i] | bytes[i + 1] << 8));
  }
  require(platform::cesu8_to_utf16(platform::utf16_to_cesu8(units)) == units);
  return 0;
}
