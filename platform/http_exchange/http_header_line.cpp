// The header lines the request component hands to the exchange, and those the exchange hands
// back (http_exchange.h), alike on every platform.
#include <algorithm>
#include <utility>

#include "platform/http_exchange/http_exchange.h"

namespace platform {
namespace {

// A byte of an HTTP token: a digit, a letter, or one of the listed marks. Or-ing 0x20 folds upper
// case onto lower, so 'A' (0x41) is tested as 'a' (0x61).
bool is_token_char(unsigned char c) {
  if (c >= '0' && c <= '9') return true;
  if ((c | 0x20) >= 'a' && (c | 0x20) <= 'z') return true;
  return std::string_view("!#$%&'*+-.^_`|~").find(static_cast<char>(c)) != std::string_view::npos;
}

}  // namespace

bool is_valid_header(std::string_view name, std::string_view value) {
  if (name.empty()) return false;
  if (!std::all_of(name.begin(), name.end(), [](char c) { return is_token_char(c); })) {
    return false;
  }
  // The explicit length 3 keeps the NUL inside the set, so a value holding CR, LF or NUL is
  // refused.
  return value.find_first_of(std::string_view("\r\n\0", 3)) == std::string_view::npos;
}

std::string header_wire_line(std::string_view name, std::string_view value) {
  std::string line(name);
  // An empty value becomes "Name;", which the WinHTTP exchange turns back into "Name:".
  if (value.empty()) return line.append(";");
  return line.append(": ").append(value);
}

std::string_view trim_header_blanks(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() &&
         (s.back() == ' ' || s.back() == '\t' || s.back() == '\r' || s.back() == '\n')) {
    s.remove_suffix(1);
  }
  return s;
}

void add_received_header_line(std::vector<std::string>& lines, std::string_view line) {
  // A line starting with a blank continues the last header and is appended after one space. With
  // no earlier line, it is handled like any other line.
  if ((line.starts_with(' ') || line.starts_with('\t')) && !lines.empty()) {
    const std::string_view folded = trim_header_blanks(line);
    if (!folded.empty()) lines.back().append(" ").append(folded);
    return;
  }
  const size_t colon = line.find(':');
  // Lines with no colon, or with an empty name, are dropped. "Host:  a " becomes "Host: a".
  if (colon == std::string_view::npos || colon == 0) return;
  std::string normalised(line.substr(0, colon));
  normalised.append(": ").append(trim_header_blanks(line.substr(colon + 1)));
  lines.push_back(std::move(normalised));
}

}  // namespace platform
