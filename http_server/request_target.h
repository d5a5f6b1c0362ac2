// The target of a request line in the two forms a server of resources must take (RFC 9112 3.2):
// the origin form ("/audio/x.mp3?y") that clients send, and the absolute form
// ("http://host:8444/audio/x.mp3") that clients talking through a proxy send, whose authority
// stands in for the Host field. The authority form (CONNECT) and the asterisk form (OPTIONS *)
// are for proxies and are refused.
//
//   read_request_target("/audio/x.mp3")                   // {"/audio/x.mp3", nothing}
//   read_request_target("HTTP://h:8444")                  // {"/", "h:8444"}
//   read_request_target("http://user@h/"), ("ftp://h/")   // nothing
//   is_host_value("[::1]:8443"), is_host_value("")        // true (a Host field may be empty)
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace http_server {

struct RequestTarget {
  std::string origin;                    // begins with '/': the path and the query, if any
  std::optional<std::string> authority;  // host[:port] of the absolute form
};

// Nothing for anything but visible ASCII in one of the two forms, a scheme other than http or
// https, an empty host or one with user information.
std::optional<RequestTarget> read_request_target(std::string_view target);

// A Host field's value: a host name (letters, digits and the characters RFC 3986 allows in a
// registered name, percent-escapes included), an IPv4 address or a bracketed IP literal, and a
// port of digits after a colon; or nothing at all.
bool is_host_value(std::string_view value);

}  // namespace http_server
