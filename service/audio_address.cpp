/*
 * Builds and checks the addresses that audio is handed out under. audio_address_prefix composes a
 * prefix from the service's own endpoint, is_audio_base vets an operator's prefix by splitting it
 * into scheme, authority and path, and default_public_host puts the machine's name in place of a
 * wildcard listening address.
 */
#include "service/audio_address.h"

#include <unistd.h>

#include <algorithm>

namespace service {

std::string audio_address_prefix(const AudioEndpoint& endpoint) {
  // A colon marks a bare IPv6 address, which needs brackets before a port may follow: "::1"
  // becomes "[::1]", while an already bracketed host is kept as it is.
  const bool ipv6 = endpoint.host.find(':') != std::string::npos && !endpoint.host.starts_with('[');
  const std::string host = ipv6 ? "[" + endpoint.host + "]" : endpoint.host;
  if (endpoint.loopback)
    return "http://" + host + ":" + std::to_string(endpoint.audio_port) + "/audio/";
  const std::string port =
      endpoint.https_port == 443 ? "" : ":" + std::to_string(endpoint.https_port);
  return "https://" + host + port + "/audio/";
}

bool is_audio_base(std::string_view url) {
  const auto only = [](std::string_view text, std::string_view allowed) {
    return std::all_of(text.begin(), text.end(), [&](char c) {
      return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
             allowed.find(c) != std::string_view::npos;
    });
  };
  const std::size_t scheme_end = url.find("://");
  if (scheme_end == std::string_view::npos) return false;
  const std::string_view scheme = url.substr(0, scheme_end);
  if (scheme != "http" && scheme != "https") return false;
  const std::string_view rest = url.substr(scheme_end + 3);
  const std::size_t path_start = rest.find('/');
  if (path_start == std::string_view::npos || path_start == 0) return false;
  const std::string_view authority = rest.substr(0, path_start);
  const std::string_view path = rest.substr(path_start);
  const bool bracketed = authority.starts_with('[');
  // Without a closing bracket find gives npos and the added one wraps to 0, so the host is empty
  // and is refused below.
  const std::size_t host_end = bracketed ? authority.find(']') + 1 : authority.find(':');
  const std::string_view host = authority.substr(0, host_end);
  const std::string_view port = host_end >= authority.size() ? "" : authority.substr(host_end);
  const bool host_ok = bracketed ? host.size() > 2 && host.ends_with(']') &&
                                       only(host.substr(1, host.size() - 2), ":.")
                                 : !host.empty() && only(host, ".-");
  const bool port_ok =
      port.empty() || (port.size() > 1 && port.size() <= 6 && port.front() == ':' &&
                       port.find_first_not_of("0123456789", 1) == std::string_view::npos);
  return host_ok && port_ok && path.ends_with('/') && only(path, "/-._~") &&
         path.find("//") == std::string_view::npos && path.find("/../") == std::string_view::npos &&
         path.find("/./") == std::string_view::npos;
}

std::string default_public_host(const std::string& listening_address) {
  if (listening_address != "0.0.0.0" && listening_address != "::" && !listening_address.empty())
    return listening_address;
  char name[256] = {};
  // One byte less than the buffer is passed and the buffer starts zeroed, so the name stays
  // terminated even when it is cut short.
  if (::gethostname(name, sizeof name - 1) != 0 || name[0] == '\0') return "localhost";
  return name;
}

}  // namespace service
