#include "service/audio_address.h"

#include <unistd.h>

namespace service {

std::string audio_address_prefix(const AudioEndpoint& endpoint) {
  const bool ipv6 = endpoint.host.find(':') != std::string::npos && !endpoint.host.starts_with('[');
  const std::string host = ipv6 ? "[" + endpoint.host + "]" : endpoint.host;
  if (endpoint.loopback) return "http://" + host + ":" + std::to_string(endpoint.audio_port) + "/audio/";
  const std::string port = endpoint.https_port == 443 ? "" : ":" + std::to_string(endpoint.https_port);
  return "https://" + host + port + "/audio/";
}

std::string default_public_host(const std::string& listening_address) {
  if (listening_address != "0.0.0.0" && listening_address != "::" && !listening_address.empty()) return listening_address;
  char name[256] = {};
  if (::gethostname(name, sizeof name - 1) != 0 || name[0] == '\0') return "localhost";
  return name;
}

}  // namespace service
