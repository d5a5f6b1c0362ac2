// The stream's charsets on ICU.
#include "platform/code_pages/stream_charset.h"

#include <unicode/ucnv.h>
#include <unicode/utf16.h>

#include <memory>
#include <utility>

#include "platform/code_pages/transcode_icu.h"

namespace platform {
namespace {

// ICU's converter for each charset, and the table-driven path that goes with it.
struct Converted {
  const char* converter_name;
  FastPath fast = FastPath::none;
};

Converted converted(StreamCharset::Id id) {
  using Id = StreamCharset::Id;
  switch (id) {
    case Id::utf8:
      return {"UTF-8", FastPath::utf8};
    case Id::code_page_936:
      return {"windows-936", FastPath::code_page_936};
    case Id::gb18030:
      return {"gb18030"};
    case Id::big5:
      return {"windows-950"};
    case Id::utf16le:
      return {"UTF-16LE"};
    case Id::utf16be:
      return {"UTF-16BE"};
    case Id::ascii:
      return {"US-ASCII"};
    case Id::latin1:
      return {"ISO-8859-1"};
    case Id::cp1252:
      return {"windows-1252"};
  }
  return {"UTF-8", FastPath::utf8};
}

// A fresh converter per call: converters carry state and a stream may be used from any thread.
// Best-fit mappings are off, so a character the charset lacks becomes the substitute rather than
// a look-alike.
Converter open_converter(const char* name) {
  UErrorCode status = U_ZERO_ERROR;
  Converter converter(ucnv_open(name, &status));
  if (U_FAILURE(status)) return nullptr;
  status = U_ZERO_ERROR;
  ucnv_setSubstChars(converter.get(), "?", 1, &status);  // refused by UTF-16, which lacks nothing
  ucnv_setFallback(converter.get(), false);
  return converter;
}

constexpr char16_t byte_order_mark = 0xFEFF;

// Character by character, so that the bytes taken are known exactly.
StreamCharset::Decoded decode_some(UConverter* converter, std::span<const std::uint8_t> bytes,
                                   size_t max_units, bool at_start) {
  StreamCharset::Decoded decoded;
  const char* const begin = reinterpret_cast<const char*>(bytes.data());
  const char* const end = begin + bytes.size();
  const char* source = begin;
  bool mark_possible = at_start;
  while (decoded.text.size() < max_units && source < end) {
    UErrorCode status = U_ZERO_ERROR;
    const UChar32 c = ucnv_getNextUChar(converter, &source, end, &status);
    if (U_FAILURE(status)) break;
    if (std::exchange(mark_possible, false) && c == byte_order_mark) continue;
    if (U_IS_BMP(c)) {
      decoded.text.push_back(static_cast<char16_t>(c));
    } else {
      decoded.text.push_back(U16_LEAD(c));
      decoded.text.push_back(U16_TRAIL(c));
    }
  }
  decoded.consumed = static_cast<size_t>(source - begin);
  return decoded;
}

}  // namespace

StreamCharset::Decoded StreamCharset::decode(std::span<const std::uint8_t> bytes,
                                             std::optional<std::size_t> max_units,
                                             bool at_start) const {
  const Converted charset = converted(id_);
  Converter converter = open_converter(charset.converter_name);
  if (!converter || bytes.empty()) return {};
  if (max_units) return decode_some(converter.get(), bytes, *max_units, at_start);
  std::u16string text =
      decode_text(converter.get(), charset.fast,
                  std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
  if (at_start && !text.empty() && text.front() == byte_order_mark) text.erase(0, 1);
  return {std::move(text), bytes.size()};
}

std::vector<std::uint8_t> StreamCharset::encode(std::u16string_view text) const {
  const Converted charset = converted(id_);
  Converter converter = open_converter(charset.converter_name);
  if (!converter || text.empty()) return {};
  return encode_text<std::vector<std::uint8_t>>(converter.get(), charset.fast, text);
}

}  // namespace platform
