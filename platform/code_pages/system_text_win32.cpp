#include "platform/code_pages/system_text_win32.h"

#include <windows.h>

namespace platform {
namespace {

constexpr UINT gb18030 = 54936;

wchar_t* wide(char16_t* text) { return reinterpret_cast<wchar_t*>(text); }
const wchar_t* wide(const char16_t* text) { return reinterpret_cast<const wchar_t*>(text); }

bool is_double_byte(UINT code_page) {
  CPINFO info{};
  return GetCPInfo(code_page, &info) && info.MaxCharSize == 2;
}

// Appends the decoded text; false (and nothing appended) when the bytes hold a sequence the
// code page does not map, or with flags 0 when the call fails.
bool append_decoded(UINT code_page, DWORD flags, std::string_view bytes, std::u16string& out) {
  const int length = static_cast<int>(bytes.size());
  const int needed = MultiByteToWideChar(code_page, flags, bytes.data(), length, nullptr, 0);
  if (needed <= 0) return false;
  const size_t start = out.size();
  out.resize(start + static_cast<size_t>(needed));
  MultiByteToWideChar(code_page, flags, bytes.data(), length, wide(out.data() + start), needed);
  return true;
}

// One character at a time: a lead byte whose pair is no character becomes U+FFFD and the byte
// after it is read on its own. A high byte that is no lead byte (936's 0x80 and 0xFF) is one of
// the code page's single-byte characters.
std::u16string decode_double_byte(UINT code_page, std::string_view bytes) {
  std::u16string out;
  for (size_t i = 0; i < bytes.size();) {
    const auto byte = static_cast<unsigned char>(bytes[i]);
    const bool lead = byte >= 0x80 && IsDBCSLeadByteEx(code_page, byte);
    if (lead && i + 1 < bytes.size() &&
        append_decoded(code_page, MB_ERR_INVALID_CHARS, bytes.substr(i, 2), out)) {
      i += 2;
      continue;
    }
    if (lead || !append_decoded(code_page, 0, bytes.substr(i, 1), out)) out.push_back(u'\uFFFD');
    ++i;
  }
  return out;
}

// One lone surrogate in place of each surrogate pair: the system then writes one "?" for the
// character instead of one per surrogate.
std::u16string pairs_as_lone_surrogates(std::u16string_view text) {
  std::u16string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    out.push_back(text[i]);
    const bool pair = text[i] >= 0xD800 && text[i] <= 0xDBFF && i + 1 < text.size() &&
                      text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF;
    if (pair) ++i;
  }
  return out;
}

std::size_t utf8_sequence_length(std::string_view bytes) {
  const auto lead = static_cast<unsigned char>(bytes[0]);
  const std::size_t wanted = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
  std::size_t length = 1;
  while (length < wanted && length < bytes.size() &&
         (static_cast<unsigned char>(bytes[length]) & 0xC0) == 0x80) {
    ++length;
  }
  return length;
}

}  // namespace

std::u16string system_decode(unsigned code_page, std::string_view bytes) {
  std::u16string out;
  if (bytes.empty() || append_decoded(code_page, MB_ERR_INVALID_CHARS, bytes, out)) return out;
  if (is_double_byte(code_page)) return decode_double_byte(code_page, bytes);
  append_decoded(code_page, 0, bytes, out);
  return out;
}

std::string system_encode(unsigned code_page, std::u16string_view text) {
  if (text.empty()) return {};
  std::u16string collapsed;
  if (code_page != CP_UTF8 && code_page != gb18030) {
    collapsed = pairs_as_lone_surrogates(text);
    text = collapsed;
  }
  // Best fit can only be turned off where the code page allows flags at all.
  const DWORD flags = code_page == CP_UTF8 || code_page == gb18030 ? 0 : WC_NO_BEST_FIT_CHARS;
  const int length = static_cast<int>(text.size());
  const int needed = WideCharToMultiByte(code_page, flags, wide(text.data()), length, nullptr, 0,
                                         nullptr, nullptr);
  if (needed <= 0) return {};
  std::string out(static_cast<size_t>(needed), '\0');
  WideCharToMultiByte(code_page, flags, wide(text.data()), length, out.data(), needed, nullptr,
                      nullptr);
  return out;
}

std::size_t system_character_length(unsigned code_page, std::string_view bytes) {
  if (bytes.empty()) return 0;
  const auto lead = static_cast<unsigned char>(bytes[0]);
  if (lead < 0x80 || bytes.size() == 1) return 1;
  if (code_page == CP_UTF8) return utf8_sequence_length(bytes);
  if (code_page == gb18030) {
    const auto second = static_cast<unsigned char>(bytes[1]);
    if (lead == 0x80 || lead == 0xFF) return 1;
    return second >= 0x30 && second <= 0x39 && bytes.size() >= 4 ? 4 : 2;
  }
  return IsDBCSLeadByteEx(code_page, lead) ? 2 : 1;
}

}  // namespace platform
