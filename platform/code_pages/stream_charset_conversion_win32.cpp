// The stream's charsets on the system's code-page calls (system_text_win32.h). UTF-16 and ASCII are
// converted here: the system has no code-page call for UTF-16, and its ASCII code page (20127)
// reads a byte above 0x7F as another character instead of as an invalid one.
#include <string_view>
#include <utility>

#include "platform/code_pages/stream_charset.h"
#include "platform/code_pages/system_text_win32.h"

namespace platform {
namespace {

using Id = StreamCharset::Id;

// A leading FEFF is dropped only when decoding starts at the beginning of a stream.
constexpr char16_t byte_order_mark = 0xFEFF;
constexpr char16_t replacement = 0xFFFD;

// These are Windows code page numbers. The three charsets this file converts itself give 0, and
// every switch below sends those three to their own code before a system call is reached.
unsigned code_page_of(Id id) {
  switch (id) {
    case Id::utf8:
      return 65001;
    case Id::code_page_936:
      return 936;
    case Id::gb18030:
      return 54936;
    case Id::big5:
      return 950;
    case Id::latin1:
      return 28591;
    case Id::cp1252:
      return 1252;
    case Id::utf16le:
    case Id::utf16be:
    case Id::ascii:
      break;
  }
  return 0;
}

bool is_high_surrogate(char16_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool is_low_surrogate(char16_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

// A lone surrogate in UTF-16 bytes is no character: it reads as U+FFFD, as does an odd last byte.
std::u16string decode_utf16(std::string_view bytes, bool big_endian) {
  // The first pass joins byte pairs into units and leaves out an odd last byte. For example,
  // little-endian bytes 3D D8 00 DE give the units D83D and DE00.
  std::u16string units;
  for (size_t i = 0; i + 1 < bytes.size(); i += 2) {
    const auto first = static_cast<unsigned char>(bytes[i]);
    const auto second = static_cast<unsigned char>(bytes[i + 1]);
    units.push_back(static_cast<char16_t>(big_endian ? first << 8 | second : second << 8 | first));
  }
  std::u16string out;
  for (size_t i = 0; i < units.size(); ++i) {
    // A pair is kept only when a high surrogate comes directly before a low one. A low surrogate
    // that comes first, or either kind on its own, becomes U+FFFD.
    if (is_high_surrogate(units[i]) && i + 1 < units.size() && is_low_surrogate(units[i + 1])) {
      out.push_back(units[i]);
      out.push_back(units[++i]);
    } else {
      out.push_back(is_high_surrogate(units[i]) || is_low_surrogate(units[i]) ? replacement
                                                                              : units[i]);
    }
  }
  // The odd byte that the first pass left out shows up as one U+FFFD at the end.
  if (bytes.size() % 2 != 0) out.push_back(replacement);
  return out;
}

// The byte order decides which half comes first: U+4E2D is 4E 2D in big-endian and 2D 4E in
// little-endian.
void put_unit(std::string& out, char16_t unit, bool big_endian) {
  const auto high = static_cast<char>(unit >> 8);
  const auto low = static_cast<char>(unit & 0xFF);
  out.push_back(big_endian ? high : low);
  out.push_back(big_endian ? low : high);
}

// Valid pairs are written unchanged. A lone surrogate is written as the bytes of U+FFFD, so the
// output is always valid UTF-16.
std::string encode_utf16(std::u16string_view text, bool big_endian) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    const char16_t unit = text[i];
    if (is_high_surrogate(unit) && i + 1 < text.size() && is_low_surrogate(text[i + 1])) {
      put_unit(out, unit, big_endian);
      put_unit(out, text[++i], big_endian);
    } else {
      put_unit(out, is_high_surrogate(unit) || is_low_surrogate(unit) ? replacement : unit,
               big_endian);
    }
  }
  return out;
}

// Each byte gives exactly one unit, so the unit count equals the byte count.
std::u16string decode_ascii(std::string_view bytes) {
  std::u16string out;
  for (char byte : bytes) {
    const auto value = static_cast<unsigned char>(byte);
    out.push_back(value < 0x80 ? value : replacement);
  }
  return out;
}

std::string encode_ascii(std::u16string_view text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (is_high_surrogate(text[i]) && i + 1 < text.size() && is_low_surrogate(text[i + 1])) ++i;
    out.push_back(text[i] < 0x80 ? static_cast<char>(text[i]) : '?');
  }
  return out;
}

std::u16string decode_all(Id id, std::string_view bytes) {
  switch (id) {
    case Id::utf16le:
      return decode_utf16(bytes, false);
    case Id::utf16be:
      return decode_utf16(bytes, true);
    case Id::ascii:
      return decode_ascii(bytes);
    default:
      return system_decode(code_page_of(id), bytes);
  }
}

// The bytes of the character at the start of `bytes`.
size_t character_length(Id id, std::string_view bytes) {
  switch (id) {
    case Id::utf16le:
    case Id::utf16be: {
      if (bytes.size() < 4) return bytes.size() < 2 ? bytes.size() : 2;
      const std::u16string units = decode_utf16(bytes.substr(0, 4), id == Id::utf16be);
      return units.size() == 2 && is_high_surrogate(units[0]) ? 4 : 2;
    }
    case Id::ascii:
      return bytes.empty() ? 0 : 1;
    default:
      return system_character_length(code_page_of(id), bytes);
  }
}

// Whole characters until the count is reached; the mark does not count.
StreamCharset::Decoded decode_some(Id id, std::string_view bytes, size_t max_units, bool at_start) {
  StreamCharset::Decoded decoded;
  bool mark_possible = at_start;
  // The count is checked only before each character, so a surrogate pair can take the text one
  // unit past max_units. For example, with max_units 1, U+1F600 gives 2 units.
  while (decoded.text.size() < max_units && decoded.consumed < bytes.size()) {
    const std::string_view rest = bytes.substr(decoded.consumed);
    const size_t length = character_length(id, rest);
    // Only this character's bytes are decoded, which keeps consumed exact. A byte the charset
    // cannot read still moves consumed forward.
    std::u16string character = decode_all(id, rest.substr(0, length));
    decoded.consumed += length;
    // Only the first character can be a mark. A dropped mark still counts in consumed, so the
    // caller skips its bytes.
    if (std::exchange(mark_possible, false) && character == std::u16string(1, byte_order_mark)) {
      continue;
    }
    decoded.text += character;
  }
  return decoded;
}

}  // namespace

StreamCharset::Decoded StreamCharset::decode(std::span<const std::uint8_t> bytes,
                                             std::optional<std::size_t> max_units,
                                             bool at_start) const {
  const std::string_view all(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  // Whole-buffer decoding reports every byte as consumed, including a trailing partial sequence
  // that the system turned into substitutes.
  if (max_units) return decode_some(id_, all, *max_units, at_start);
  Decoded decoded{decode_all(id_, all), all.size()};
  // The mark is checked after decoding, so it is recognised in whatever charset the bytes are in.
  if (at_start && !decoded.text.empty() && decoded.text.front() == byte_order_mark) {
    decoded.text.erase(0, 1);
  }
  return decoded;
}

// Every branch builds a std::string, and those bytes are copied into the byte vector that callers
// expect.
std::vector<std::uint8_t> StreamCharset::encode(std::u16string_view text) const {
  std::string bytes;
  switch (id_) {
    case Id::utf16le:
      bytes = encode_utf16(text, false);
      break;
    case Id::utf16be:
      bytes = encode_utf16(text, true);
      break;
    case Id::ascii:
      bytes = encode_ascii(text);
      break;
    default:
      bytes = system_encode(code_page_of(id_), text);
      break;
  }
  return {bytes.begin(), bytes.end()};
}

}  // namespace platform
