/*
 * Scans the text left to right. Letters and digits always pass, other characters pass only if they
 * are in `allowed`, and each '%' needs two hexadecimal digits after it.
 */
#include "http_server/escaped_text.h"

#include <cctype>
#include <cstddef>

namespace http_server {

bool is_escaped_text(std::string_view text, std::string_view allowed) {
  const auto is_hex = [](char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; };
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '%') {
      // The escape needs two more characters. For "a%2", i is 1 and i + 2 is 3, which is not below
      // the size of 3, so the text fails.
      if (i + 2 >= text.size() || !is_hex(text[i + 1]) || !is_hex(text[i + 2])) return false;
      i += 2;
    } else if (std::isalnum(static_cast<unsigned char>(c)) == 0 &&
               allowed.find(c) == std::string_view::npos) {
      return false;
    }
  }
  return true;
}

}  // namespace http_server
