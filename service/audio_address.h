// Where the answers' audio addresses point. The host is the one the service was started for (a
// public name given on the command line, else the address it listens on), never a request's
// Host field, which any client can make up.
//
// A service on loopback hands out plain HTTP on its audio port: browsers and media players refuse
// the service's self-signed certificate, and plain HTTP on loopback never leaves the machine.
// A service on any other address hands out HTTPS on its own port.
//
//   audio_address_prefix({.host = "localhost", .loopback = true, .https_port = 8443, .audio_port =
//   8444})
//       == "http://localhost:8444/audio/"
//   audio_address_prefix({.host = "tts.example", .loopback = false, .https_port = 443})
//       == "https://tts.example/audio/"
//
// Behind a load balancer, the operator gives each instance the public address its own audio is
// reached at (--audio-base), and the balancer routes that path to the instance.
//
//   is_audio_base("https://tts.example/audio/i1/")   // true
#pragma once

#include <string>
#include <string_view>

namespace service {

struct AudioEndpoint {
  std::string host;  // a name, an IPv4 address or a bare IPv6 address (bracketed here)
  bool loopback;
  int https_port;
  int audio_port = 0;  // used on loopback only
};

std::string audio_address_prefix(const AudioEndpoint& endpoint);

// An address under which audio may be handed out: http or https, a host of letters, digits, dots,
// dashes (or a bracketed IPv6 address), an optional port, and a path of the same characters plus
// '_' and '~' that begins and ends with '/'. Nothing that could change what an address means
// (user information, a query, escapes) is taken.
bool is_audio_base(std::string_view url);

// The host for addresses when none was given: the listening address, or this machine's name for
// a wildcard address (0.0.0.0, ::), which no client could reach.
std::string default_public_host(const std::string& listening_address);

}  // namespace service
