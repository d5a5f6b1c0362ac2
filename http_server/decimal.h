// A whole string read as a decimal number: digits only (a '-' first for signed types), nothing
// before or after, and within the type's range; anything else is nothing.
//
//   read_decimal<std::uint64_t>("1024")   // 1024
//   read_decimal<int>(" 12"), read_decimal<int>("12a"), read_decimal<int>("")   // nothing
#pragma once

#include <charconv>
#include <optional>
#include <string_view>

namespace http_server {

template <typename Number>
std::optional<Number> read_decimal(std::string_view text) {
  Number value{};
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

}  // namespace http_server
