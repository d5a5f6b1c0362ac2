// The request header lines the request component hands to the exchange (http_exchange.h).
#include <algorithm>

#include "platform/http_exchange.h"

namespace platform {
namespace {

// Accepts digits, ASCII letters and the listed punctuation, the characters a header name may hold.
bool is_token_char(unsigned char c) {
  if (c >= '0' && c <= '9') return true;
  // Setting bit 0x20 folds upper case onto lower, e.g. 'A' (0x41) becomes 'a' (0x61), so one range
  // test covers both cases.
  if ((c | 0x20) >= 'a' && (c | 0x20) <= 'z') return true;
  return std::string_view("!#$%&'*+-.^_`|~").find(static_cast<char>(c)) != std::string_view::npos;
}

}  // namespace

bool is_valid_header(std::string_view name, std::string_view value) {
  if (name.empty()) return false;
  if (!std::all_of(name.begin(), name.end(), [](char c) { return is_token_char(c); })) {
    return false;
  }
  // The explicit length 3 keeps the NUL in the set; a value holding CR, LF or NUL is refused.
  return value.find_first_of(std::string_view("\r\n\0", 3)) == std::string_view::npos;
}

std::string header_wire_line(std::string_view name, std::string_view value) {
  std::string line(name);
  // libcurl sends "Name;" as a header with an empty value.
  if (value.empty()) return line.append(";");
  return line.append(": ").append(value);
}

}  // namespace platform
