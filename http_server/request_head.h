// The head of an HTTP/1.x request (request line and header fields up to the blank line): finding
// where it ends while its bytes arrive, within limits, and reading it.
//
//   HeadScanner scanner;
//   received += more;                                   // the same buffer, growing
//   if (scanner.scan(received) == HeadScanner::complete) {
//     auto parsed = parse_request_head(std::string_view(received).substr(0, scanner.size()));
//     if (auto* head = std::get_if<RequestHead>(&parsed)) head->field("transfer-encoding");
//   }
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace http_server {

// Browsers send 1-2 KB and about 15 fields; anything far beyond is not a client of ours.
inline constexpr std::size_t MAX_HEAD_BYTES = std::size_t{16} * 1024;
inline constexpr std::size_t MAX_HEAD_LINES = 64;

// Finds the end of a head across calls, looking at each byte once. Empty lines before the request
// line are skipped (a client may send CRLF after a body); lines may end in CRLF or a bare LF.
class HeadScanner {
 public:
  enum State { incomplete, complete, too_large };

  // `received` must extend what the previous call saw. too_large once the head passes
  // MAX_HEAD_BYTES or MAX_HEAD_LINES lines without ending.
  State scan(std::string_view received);
  // The head's size in bytes, blank line included; valid once complete.
  std::size_t size() const { return scanned_; }

 private:
  std::size_t scanned_ = 0;
  std::size_t lines_ = 0;
  bool started_ = false;    // a byte other than CR/LF has been seen
  bool line_empty_ = true;  // nothing but CR since the last LF
  bool done_ = false;
};

struct RequestHead {
  std::string method;
  std::string
      target;  // origin form, begins with '/'; an absolute form's authority is the Host field
  int minor_version;  // HTTP/1.<minor_version>
  std::vector<std::pair<std::string, std::string>>
      fields;  // in order; names lower-cased, values trimmed

  // Every line of that (lower-case) name, in order, combined into one value with ", " between
  // them, as the lines of a list field (Transfer-Encoding, Connection, Expect) combine; nothing
  // when no line has that name. A field that may appear only once is checked with lines_of.
  std::optional<std::string> field(std::string_view name) const;
  std::size_t lines_of(std::string_view name) const;
  // The target without its query string.
  std::string_view path() const;
  // True when the request lets the connection carry another request after it.
  bool keeps_alive() const;
};

// Why a head is refused, for the log.
struct MalformedHead {
  std::string_view reason;
};

// Only HTTP/1.0 and 1.1 are read, with a target in origin or absolute form (see
// request_target.h). Refused, as the standard asks of a server: field lines continued on the next
// line (obsolete folding), whitespace before a field's colon, control characters; an HTTP/1.1
// request without a Host field; two Host fields, or one whose value is not a host, in any
// version. A target in absolute form replaces the Host field's value with its authority.
std::variant<RequestHead, MalformedHead> parse_request_head(std::string_view head);

// A field line "name: value": its name (letter case kept) and its value without the blanks at
// its ends; nothing when the name is not a token or the value holds a control character.
std::optional<std::pair<std::string_view, std::string_view>> read_field_line(std::string_view line);

// `text` without the spaces and tabs at its ends (the whitespace a field value may carry).
std::string_view trim_blanks(std::string_view text);

// True when `list` (a comma-separated field value) holds `token`, compared without case.
bool has_token(std::string_view list, std::string_view token);

}  // namespace http_server
