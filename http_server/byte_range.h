// The part of a file that a GET with a Range header asks for, as common static file servers
// answer it: one range, or a few that merge into one. Several parts that stay apart, more than
// MAX_RANGE_PARTS parts, units other than bytes or a malformed header are ignored, and the whole
// file is sent: a client never makes the server build a many-part answer.
//
//   choose_range("bytes=0-99", 1000)           // ByteRange{0, 99}
//   choose_range("bytes=0-9,10-19", 1000)      // ByteRange{0, 19}: merged
//   choose_range("bytes=0-0,500-500", 1000)    // WholeFile
//   choose_range("bytes=2000-", 1000)          // Unsatisfiable: 416
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <variant>

namespace http_server {

inline constexpr std::size_t MAX_RANGE_PARTS = 8;

struct WholeFile {
  bool operator==(const WholeFile&) const = default;
};
struct Unsatisfiable {
  bool operator==(const Unsatisfiable&) const = default;
};
struct ByteRange {
  std::uint64_t first;
  std::uint64_t last;  // inclusive
  bool operator==(const ByteRange&) const = default;
};

// `header` is the Range field's value. A range reaching past the end is cut at the end;
// "bytes=-N" is the last N bytes. Unsatisfiable when no part starts inside the file.
std::variant<WholeFile, ByteRange, Unsatisfiable> choose_range(std::string_view header,
                                                               std::uint64_t file_size);

}  // namespace http_server
