// A Range header as a client might send it, against a file of any size: a range that is chosen
// lies inside the file, and blanks around the header or around its parts change nothing (the
// field's value reaches the server trimmed or not, depending on how the client wrote it).
//
// Input: eight bytes of the file's size (little-endian; a byte of 0x80 or more in the first
// keeps the size below 256, where most ranges decide something), then the header.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <variant>

#include "fuzz/support/fuzz_check.h"
#include "http_server/byte_range.h"

namespace {

using fuzz::require;
using http_server::ByteRange;

std::uint64_t file_size_of(const std::uint8_t* data) {
  if (data[0] >= 0x80) return data[1];
  std::uint64_t size = 0;
  for (int i = 7; i >= 0; --i) size = size << 8 | data[i];
  return size;
}

// The header with a blank after every comma and around the whole.
std::string spaced_out(std::string_view header) {
  std::string out = " \t";
  for (const char c : header) {
    out.push_back(c);
    if (c == ',') out += " \t";
  }
  return out + "\t ";
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 8) return 0;
  const std::uint64_t file_size = file_size_of(data);
  const std::string_view header(reinterpret_cast<const char*>(data) + 8, size - 8);
  const auto chosen = http_server::choose_range(header, file_size);
  if (const auto* range = std::get_if<ByteRange>(&chosen)) {
    require(range->first <= range->last && range->last < file_size);
  }
  require(http_server::choose_range(spaced_out(header), file_size) == chosen);
  return 0;
}
