/*
 * Checks request-line targets and Host values. read_request_target takes the origin form as it is,
 * or splits an http or https absolute form into an origin-form path and an authority that must
 * pass is_host_value; host_of separates a host from its port for both.
 */
#include "http_server/request_target.h"

#include <algorithm>
#include <cctype>

#include "http_server/escaped_text.h"

namespace http_server {
namespace {

bool is_visible(std::string_view text) {
  // Space, control bytes, DEL and every byte above 0x7E fail, whether char is signed or not.
  return std::all_of(text.begin(), text.end(), [](char c) { return c > 0x20 && c < 0x7F; });
}

bool is_hex(char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; }

bool is_digits(std::string_view text) {
  return std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// A registered name or an IPv4 address: unreserved characters, sub-delimiters and escapes.
bool is_registered_name(std::string_view name) { return is_escaped_text(name, "-._~!$&'()*+,;="); }

bool is_ip_literal(std::string_view literal) {
  // Only hex digits, ':' and '.' may stand between the brackets, and "[]" is refused; the address
  // is not checked further.
  return literal.size() > 2 && literal.front() == '[' && literal.back() == ']' &&
         std::all_of(literal.begin() + 1, literal.end() - 1,
                     [](char c) { return is_hex(c) || c == ':' || c == '.'; });
}

// Splits "host[:port]" into its host, checking the port; nothing when the port is not digits.
std::optional<std::string_view> host_of(std::string_view value) {
  const std::size_t colon = value.rfind(':');
  // A ']' after the last colon puts that colon inside an IP literal: "[::1]" has no port,
  // "[::1]:8443" has host "[::1]". An empty port ("h:") passes.
  const bool has_port =
      colon != std::string_view::npos && value.find(']', colon) == std::string_view::npos;
  if (!has_port) return value;
  if (!is_digits(value.substr(colon + 1))) return std::nullopt;
  return value.substr(0, colon);
}

bool starts_with_ignoring_case(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() &&
         std::equal(prefix.begin(), prefix.end(), text.begin(), [](char p, char t) {
           // Only `text` is lowered, so `prefix` must be written in lower case.
           return p == std::tolower(static_cast<unsigned char>(t));
         });
}

}  // namespace

bool is_host_value(std::string_view value) {
  const std::optional<std::string_view> host = host_of(value);
  if (!host) return false;
  return host->starts_with('[') ? is_ip_literal(*host) : is_registered_name(*host);
}

std::optional<RequestTarget> read_request_target(std::string_view target) {
  if (target.empty() || !is_visible(target)) return std::nullopt;
  if (target.front() == '/') return RequestTarget{std::string(target), std::nullopt};
  std::size_t scheme_end = 0;
  if (starts_with_ignoring_case(target, "http://")) {
    scheme_end = 7;
  } else if (starts_with_ignoring_case(target, "https://")) {
    scheme_end = 8;
  } else {
    return std::nullopt;
  }
  const std::string_view rest = target.substr(scheme_end);
  const std::size_t authority_end = std::min(rest.find('/'), rest.find('?'));
  const std::string_view authority = rest.substr(0, authority_end);
  const std::optional<std::string_view> host = host_of(authority);
  // An http URI with no host is invalid, and user information has no place in one.
  if (!host || host->empty() || !is_host_value(authority)) return std::nullopt;
  const std::string_view path =
      authority_end == std::string_view::npos ? std::string_view() : rest.substr(authority_end);
  return RequestTarget{path.starts_with('/') ? std::string(path) : "/" + std::string(path),
                       std::string(authority)};
}

}  // namespace http_server
