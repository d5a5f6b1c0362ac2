/*
 * Finds where an HTTP/1.x request head ends and reads it. HeadScanner::scan walks the growing
 * receive buffer once, keeping its position and line state between calls, until an empty line
 * follows a non-empty one. parse_request_head then reads the first scanner.size() bytes into a
 * RequestHead, or refuses them with a reason. read_field_line also checks the body reader's
 * trailer lines, so trailer fields obey the header's rules.
 */
#include "http_server/request_head.h"

#include <algorithm>
#include <cctype>

#include "http_server/request_target.h"

namespace http_server {
namespace {

bool is_token_character(char c) {
  return std::isalnum(static_cast<unsigned char>(c)) != 0 ||
         std::string_view("!#$%&'*+-.^_`|~").find(c) != std::string_view::npos;
}

bool is_token(std::string_view text) {
  return !text.empty() && std::all_of(text.begin(), text.end(), is_token_character);
}

// Tab and every byte from 0x20 up except DEL pass, so bytes of 0x80 and above are accepted, while
// CR, LF and NUL are not.
bool is_field_value(std::string_view text) {
  return std::all_of(text.begin(), text.end(), [](char c) {
    const auto byte = static_cast<unsigned char>(c);
    return byte == '\t' || (byte >= 0x20 && byte != 0x7F);
  });
}

std::string lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

bool equal_ignoring_case(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) ==
                  std::tolower(static_cast<unsigned char>(y));
         });
}

// Takes the next line off `rest`, without its line end.
std::string_view next_line(std::string_view& rest) {
  const std::size_t end = rest.find('\n');
  std::string_view line = rest.substr(0, end);
  rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  return line;
}

std::optional<int> read_version(std::string_view version) {
  // Matched exactly, letter case included: "http/1.1" or "HTTP/2.0" give nothing, and the request
  // line is refused.
  if (version == "HTTP/1.1") return 1;
  if (version == "HTTP/1.0") return 0;
  return std::nullopt;
}

}  // namespace

HeadScanner::State HeadScanner::scan(std::string_view received) {
  if (done_) return complete;
  for (; scanned_ < received.size(); ++scanned_) {
    // Checked before the byte is read, so the head's last LF may sit at offset MAX_HEAD_BYTES - 1
    // at most: a 16384-byte head completes, one byte longer is too_large.
    if (scanned_ >= MAX_HEAD_BYTES) return too_large;
    const char c = received[scanned_];
    if (c == '\n') {
      // LFs before any other byte are skipped but still counted in scanned_, so size() includes
      // them and parse_request_head strips them.
      if (!started_) continue;
      if (line_empty_) {
        // Counts the final LF into size(); done_ makes later calls answer complete without
        // looking.
        ++scanned_;
        done_ = true;
        return complete;
      }
      // Each non-empty line counts, the request line included, so a 65th line is too_large.
      if (++lines_ > MAX_HEAD_LINES) return too_large;
      line_empty_ = true;
    } else if (c != '\r') {
      started_ = true;
      line_empty_ = false;
    }
  }
  return incomplete;
}

std::optional<std::pair<std::string_view, std::string_view>> read_field_line(
    std::string_view line) {
  const std::size_t colon = line.find(':');
  if (colon == std::string_view::npos || !is_token(line.substr(0, colon))) return std::nullopt;
  const std::string_view value = trim_blanks(line.substr(colon + 1));
  if (!is_field_value(value)) return std::nullopt;
  return std::pair(line.substr(0, colon), value);
}

std::variant<RequestHead, MalformedHead> parse_request_head(std::string_view head) {
  while (!head.empty() && (head.front() == '\r' || head.front() == '\n')) head.remove_prefix(1);
  std::string_view rest = head;
  const std::string_view request_line = next_line(rest);
  const std::size_t first_space = request_line.find(' ');
  const std::size_t last_space = request_line.rfind(' ');
  // Fewer than two spaces. The target is everything between the first and last space, so a space
  // inside it reaches read_request_target, whose visible-ASCII check refuses it.
  if (first_space == std::string_view::npos || first_space == last_space)
    return MalformedHead{"malformed request line"};
  const std::string_view method = request_line.substr(0, first_space);
  const std::optional<RequestTarget> target =
      read_request_target(request_line.substr(first_space + 1, last_space - first_space - 1));
  const std::optional<int> minor_version = read_version(request_line.substr(last_space + 1));
  if (!is_token(method) || !target || !minor_version)
    return MalformedHead{"malformed request line"};
  RequestHead parsed{std::string(method), target->origin, *minor_version, {}};
  while (!rest.empty()) {
    const std::string_view line = next_line(rest);
    if (line.empty()) break;
    const auto field = read_field_line(line);
    if (!field) return MalformedHead{"malformed field line"};
    // Names are lower-cased here, so field() and lines_of() must be asked with lower-case names.
    parsed.fields.emplace_back(lower(field->first), std::string(field->second));
  }
  // Dereferenced only when exactly one Host line exists.
  const auto host = std::find_if(parsed.fields.begin(), parsed.fields.end(),
                                 [](const auto& f) { return f.first == "host"; });
  const std::size_t hosts = parsed.lines_of("host");
  if (hosts == 0 && parsed.minor_version >= 1)
    return MalformedHead{"an HTTP/1.1 request without a Host field"};
  if (hosts > 1) return MalformedHead{"more than one Host field"};
  if (hosts == 1 && !is_host_value(host->second))
    return MalformedHead{"a Host field that names no host"};
  // The absolute form's authority wins over the Host value, and an HTTP/1.0 request without Host
  // gets one from it.
  if (target->authority && hosts == 1) host->second = *target->authority;
  if (target->authority && hosts == 0) parsed.fields.emplace_back("host", *target->authority);
  return parsed;
}

std::optional<std::string> RequestHead::field(std::string_view name) const {
  std::optional<std::string> combined;
  for (const auto& [field_name, value] : fields) {
    if (field_name != name) continue;
    // Lines "Connection: close" and "Connection: Upgrade" give "close, Upgrade".
    combined = combined ? *combined + ", " + value : value;
  }
  return combined;
}

std::size_t RequestHead::lines_of(std::string_view name) const {
  return static_cast<std::size_t>(std::count_if(
      fields.begin(), fields.end(), [&](const auto& field) { return field.first == name; }));
}

std::string_view RequestHead::path() const {
  return std::string_view(target).substr(0, target.find('?'));
}

bool RequestHead::keeps_alive() const {
  const std::string connection = field("connection").value_or("");
  // close wins; otherwise HTTP/1.1 keeps the connection by default and HTTP/1.0 only with a
  // keep-alive token, in any letter case.
  if (has_token(connection, "close")) return false;
  return minor_version >= 1 || has_token(connection, "keep-alive");
}

std::string_view trim_blanks(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

bool has_token(std::string_view list, std::string_view token) {
  while (!list.empty()) {
    const std::size_t comma = list.find(',');
    // Each element is trimmed and compared whole, so "keep-alive-x" does not match keep-alive.
    if (equal_ignoring_case(trim_blanks(list.substr(0, comma)), token)) return true;
    if (comma == std::string_view::npos) break;
    list.remove_prefix(comma + 1);
  }
  return false;
}

}  // namespace http_server
