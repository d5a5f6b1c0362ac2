/*
 * Turns a Range field's value into a single byte range to send, the whole file, or an
 * unsatisfiable answer. choose_range splits the value at commas, and read_part reads each part
 * against the file size and clips it to the file. The ranges that remain are sorted by their start
 * and merged. A malformed part, too many parts or a gap between parts falls back to the whole
 * file.
 */
#include "http_server/byte_range.h"

#include <algorithm>
#include <optional>
#include <vector>

#include "http_server/decimal.h"
#include "http_server/request_head.h"

namespace http_server {
namespace {

// One "first-last", "first-" or "-suffix" part: the range it covers, nothing when it covers no
// byte of the file, false when it is malformed.
bool read_part(std::string_view part, std::uint64_t size, std::optional<ByteRange>& range) {
  // With size 1000: "-500" gives 500-999, "-2000" gives 0-999, "10-" gives 10-999, "2000-" gives
  // no range, and "5-3" or a part without a dash is malformed.
  const std::size_t dash = part.find('-');
  if (dash == std::string_view::npos) return false;
  const std::string_view first_text = part.substr(0, dash);
  const std::string_view last_text = part.substr(dash + 1);
  // Cleared first, so a part that covers no byte always returns with no range.
  range.reset();
  if (first_text.empty()) {
    const std::optional<std::uint64_t> suffix = read_decimal<std::uint64_t>(last_text);
    if (!suffix) return false;
    // A suffix of 0, or an empty file, covers nothing but is not malformed.
    if (*suffix > 0 && size > 0) range = ByteRange{size - std::min(*suffix, size), size - 1};
    return true;
  }
  const std::optional<std::uint64_t> first = read_decimal<std::uint64_t>(first_text);
  // An open end stands for the largest value and is then cut at size - 1.
  const std::optional<std::uint64_t> last = last_text.empty()
                                                ? std::optional<std::uint64_t>(UINT64_MAX)
                                                : read_decimal<std::uint64_t>(last_text);
  if (!first || !last || *last < *first) return false;
  if (*first < size) range = ByteRange{*first, std::min(*last, size - 1)};
  return true;
}

}  // namespace

std::variant<WholeFile, ByteRange, Unsatisfiable> choose_range(std::string_view header,
                                                               std::uint64_t file_size) {
  header = trim_blanks(header);
  // The unit prefix is matched exactly, so any other unit or letter case is served as the whole
  // file; 6 is the length of "bytes=".
  if (!header.starts_with("bytes=")) return WholeFile{};
  header.remove_prefix(6);
  std::vector<ByteRange> ranges;
  std::size_t parts = 0;
  while (!header.empty()) {
    const std::size_t comma = header.find(',');
    const std::string_view part = trim_blanks(header.substr(0, comma));
    header = comma == std::string_view::npos ? std::string_view() : header.substr(comma + 1);
    // Empty parts, as in "bytes=0-9,,10-19", are skipped and not counted.
    if (part.empty()) continue;
    std::optional<ByteRange> range;
    // Every non-empty part is counted, including parts outside the file, so nine parts fall back
    // to the whole file even when few of them are satisfiable.
    if (++parts > MAX_RANGE_PARTS || !read_part(part, file_size, range)) return WholeFile{};
    if (range) ranges.push_back(*range);
  }
  if (parts == 0) return WholeFile{};
  // Parts were given but none starts inside the file, for example "bytes=2000-" with size 1000.
  if (ranges.empty()) return Unsatisfiable{};
  std::sort(ranges.begin(), ranges.end(),
            [](const ByteRange& a, const ByteRange& b) { return a.first < b.first; });
  ByteRange merged = ranges.front();
  for (const ByteRange& range : ranges) {
    // A range that starts right after the merged end still joins: 0-9 then 10-19 gives 0-19, while
    // 0-0 then 500-500 leaves a gap. On the first pass the front range is compared with itself.
    if (range.first > merged.last + 1) return WholeFile{};  // a gap: the parts stay apart
    merged.last = std::max(merged.last, range.last);
  }
  return merged;
}

}  // namespace http_server
