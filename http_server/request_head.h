// The head of an HTTP/1.x request (request line and header fields up to the blank line): finding
// where it ends while its bytes arrive, within limits, and reading it.
//
//   HeadScanner scanner;
//   received += more;                                   // the same buffer, growing
//   if (scanner.scan(received) == HeadScanner::complete) {
//     std::optional<RequestHead> head = parse_request_head(std::string_view(received).substr(0, scanner.size()));
//     if (head) head->field("content-length");
//   }
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace http_server {

// Browsers send 1-2 KB and about 15 fields; anything far beyond is not a client of ours.
inline constexpr std::size_t kMaxHeadBytes = 16 * 1024;
inline constexpr std::size_t kMaxHeadLines = 64;

// Finds the end of a head across calls, looking at each byte once. Empty lines before the request
// line are skipped (a client may send CRLF after a body); lines may end in CRLF or a bare LF.
class HeadScanner {
 public:
  enum State { incomplete, complete, too_large };

  // `received` must extend what the previous call saw. too_large once the head passes
  // kMaxHeadBytes or kMaxHeadLines lines without ending.
  State scan(std::string_view received);
  // The head's size in bytes, blank line included; valid once complete.
  std::size_t size() const { return scanned_; }

 private:
  std::size_t scanned_ = 0;
  std::size_t lines_ = 0;
  bool started_ = false;      // a byte other than CR/LF has been seen
  bool line_empty_ = true;    // nothing but CR since the last LF
  bool done_ = false;
};

struct RequestHead {
  std::string method;
  std::string target;  // origin form: begins with '/'
  int minor_version;   // HTTP/1.<minor_version>
  std::vector<std::pair<std::string, std::string>> fields;  // names lower-cased, values trimmed

  // The first field of that (lower-case) name.
  std::optional<std::string_view> field(std::string_view name) const;
  // The target without its query string.
  std::string_view path() const;
  // True when the request lets the connection carry another request after it.
  bool keeps_alive() const;
};

// Only HTTP/1.0 and 1.1 with a target in origin form are accepted; field lines continued on the
// next line (obsolete folding), whitespace before a field's colon and control characters are
// malformed, as the standard asks of a server.
std::optional<RequestHead> parse_request_head(std::string_view head);

// `text` without the spaces and tabs at its ends (the whitespace a field value may carry).
std::string_view trim_blanks(std::string_view text);

// True when `list` (a comma-separated field value) holds `token`, compared without case.
bool has_token(std::string_view list, std::string_view token);

}  // namespace http_server
