// Where the program posts its texts: "https://" + the service host + "/functions/tts/text".
//
// The service host is an installation setting. The installed program reads it once, at start-up,
// from its setting file (on Linux <sysconfdir>/tts-tool/service-host, a path compiled in, which
// the package makes /etc/tts-tool/service-host; on Windows service-host.txt in the program's own
// folder); where no such file exists, the host the program was built with (the CMake variable
// TTS_SERVICE_HOST) stands. Test builds are compiled without a setting
// file, so no file on the machine can redirect them. Nothing of the user's (environment, command
// line, home folder) is consulted.
//
//   load_service_endpoint();                 // at start-up: a bad setting file ends the program
//   http_request(synth_endpoint(), options); // "https://localhost:8443/functions/tts/text"
#pragma once

#include <filesystem>
#include <string_view>
#include <variant>

#include "runtime/text.h"

// Reads the setting file, when the build names one and it exists, and fixes the endpoint. A file
// that cannot be read or holds no valid host ends the program through fatal_error, with a message
// naming the file and its fault. Call once, at start-up, before the first synthesis.
void load_service_endpoint();

// The endpoint fixed by load_service_endpoint; the compiled-in host's until that has run.
const Text& synth_endpoint();

// Why a setting's content is no service host, in words for the person who wrote it.
struct ServiceHostFault {
  std::string_view reason;
};

// The content of a setting file read as one service host: a host name, an IPv4 address or an
// IPv6 address in brackets, optionally followed by ":port" (1 to 65535). White space around it
// (a final line break) is ignored. Anything else is a fault: nothing at all, white space or a
// control character inside, a character outside ASCII, a scheme ("https://"), a path, a query,
// a user name, a bad port, a host name label that is empty, longer than 63 characters or holds
// other than letters, digits and inner hyphens, or a host longer than 253 characters.
//
//   parse_service_host("tts.example.net:8443\n")  -> Text "tts.example.net:8443"
//   parse_service_host("https://tts.example.net") -> ServiceHostFault
std::variant<Text, ServiceHostFault> parse_service_host(std::string_view content);

// The service host that the file at `path` sets, or `fallback` when there is no file there (or
// `path` is empty). A file that exists but is no regular file, cannot be read, is longer than
// 4 KiB or fails parse_service_host ends the program through fatal_error naming the file.
Text service_host_from_file(const std::filesystem::path& path, std::string_view fallback);

// Where the build's setting file is: the path it was given, and a bare name (the Windows build's)
// in the program's own folder. Empty for a build given none.
std::filesystem::path service_host_file();
