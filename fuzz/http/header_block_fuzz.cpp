// A header block as a caller might hand it over. Normalising keeps only lines with a colon and
// changes only the letter case of names, so a second pass changes nothing and nothing grows;
// a block of ASCII lines that all have a colon comes back the same but for letter case. The
// defaults are added once: after one pass every probe is found and a second pass adds nothing.
//
// Input: a byte for the method index (even: GET, odd: POST), then the block.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz/support/fuzz_check.h"
#include "http/header_block.h"

namespace {

using fuzz::require;

std::string ascii_lower(std::string_view text) {
  std::string lower(text);
  std::transform(lower.begin(), lower.end(), lower.begin(),
                 [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; });
  return lower;
}

// Every line, cut at each CR LF byte for byte, holds a colon, and no byte is beyond ASCII.
bool plain_lines_with_colons(std::string_view block) {
  if (std::any_of(block.begin(), block.end(), [](char c) { return c < 0 || c == 0; })) return false;
  for (;;) {
    const std::size_t end = block.find("\r\n");
    if (block.substr(0, end).find(':') == std::string_view::npos) return false;
    if (end == std::string_view::npos) return true;
    block.remove_prefix(end + 2);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const int method_index = data[0] % 2;
  const std::string_view block(reinterpret_cast<const char*>(data) + 1, size - 1);

  const Text normalized = normalize_header_block(block);
  require(normalized.size() <= block.size());
  require(normalize_header_block(normalized) == normalized);
  if (plain_lines_with_colons(block)) require(ascii_lower(normalized) == ascii_lower(block));
  for (std::string_view line : {block, std::string_view(normalized)}) {
    header_line_name(line);
    header_line_value(line);
  }

  Text completed(block);
  add_default_headers(completed, "https://h/x", method_index);
  require(completed.starts_with(block));
  Text again = completed;
  add_default_headers(again, "https://h/x", method_index);
  require(again == completed);
  return 0;
}
