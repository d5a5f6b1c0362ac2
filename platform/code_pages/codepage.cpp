/*
 * Both calls check their arguments, turn the source into a view, convert it with
 * code_page_to_utf16 or utf16_to_code_page, and then hand the result to deliver, which applies the
 * capacity rules. When the length is -1, the view stops before the zero and a zero is appended to
 * the result, so the terminator is counted and copied like any other unit. For example, "ab" with
 * -1 and capacity 8 gives u"ab\0": 3 units written and a result of 3.
 */
#include "platform/code_pages/codepage.h"

#include <algorithm>
#include <cstring>

#include "platform/code_pages/code_page_text.h"

namespace platform {
namespace {

bool is_known_code_page(unsigned code_page) {
  return code_page == CP_ANSI || code_page == CP_GBK || code_page == CP_UTF8;
}

// Copies the converted units out under the calls' capacity rules.
template <typename String>
int deliver(const String& converted, typename String::value_type* output, int capacity) {
  const int needed = static_cast<int>(converted.size());
  // A capacity of 0 is a size query: the output is not touched, and it may be null.
  if (capacity == 0) return needed;
  // The copy is all or nothing. With "ab" and -1 (3 units needed), a capacity of 2 writes nothing
  // and returns 0.
  if (output == nullptr || capacity < needed) return 0;
  std::copy(converted.begin(), converted.end(), output);
  return needed;
}

}  // namespace

int multi_byte_to_wide_char(unsigned code_page, const char* source, int source_length,
                            char16_t* output, int capacity) {
  if (!is_known_code_page(code_page) || source == nullptr || capacity < 0 || source_length < -1) {
    return 0;
  }
  // The zero is appended after conversion, so an empty text with -1 still gives a result of 1
  // (just the terminator).
  const bool with_terminator = source_length == -1;
  const std::string_view text(
      source, with_terminator ? std::strlen(source) : static_cast<size_t>(source_length));
  std::u16string converted = code_page_to_utf16(code_page, text);
  if (with_terminator) converted.push_back(u'\0');
  // An explicit length of 0, or a failed conversion without a terminator, ends here as 0.
  if (converted.empty()) return 0;
  return deliver(converted, output, capacity);
}

int wide_char_to_multi_byte(unsigned code_page, const char16_t* source, int source_length,
                            char* output, int capacity) {
  if (!is_known_code_page(code_page) || source == nullptr || capacity < 0 || source_length < -1) {
    return 0;
  }
  const bool with_terminator = source_length == -1;
  const std::u16string_view text =
      with_terminator ? std::u16string_view(source)
                      : std::u16string_view(source, static_cast<size_t>(source_length));
  std::string converted = utf16_to_code_page(code_page, text);
  if (with_terminator) converted.push_back('\0');
  if (converted.empty()) return 0;
  return deliver(converted, output, capacity);
}

std::u16string ansi_to_utf16(std::string_view ansi) { return code_page_to_utf16(CP_ANSI, ansi); }

std::string utf16_to_ansi(std::u16string_view wide) { return utf16_to_code_page(CP_ANSI, wide); }

}  // namespace platform
