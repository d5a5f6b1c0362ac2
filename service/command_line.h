// The service's command line.
//
//   tts-service [--address HOST] [--port N] [--audio-port N] [--public-host NAME] [--audio-base
//   URL] [--data DIR]
//               [--cert FILE --key FILE] [--store-limit MB] [--exit-when-idle SECONDS]
//               [--connections-per-client N] [--workers N] [--queue N]
//
//   auto parsed = parse_command_line({"--port", "0", "--data", "/tmp/tts"});
//   std::get<ServiceOptions>(parsed).port == 0;
#pragma once

#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "service/tts_server.h"

namespace service {

// What to say and how to end instead of serving: the usage text for --help (exit 0), or an
// error followed by the usage (exit 2).
struct CommandLineExit {
  std::string message;
  int exit_code;
};

std::string_view usage_text();

// Every flag parse_command_line accepts, as written on the command line.
std::vector<std::string_view> command_line_flags();

// The data folder defaults to $XDG_DATA_HOME/tts-service, else ~/.local/share/tts-service, else
// ./tts-service-data. Numbers must be plain decimals in range (ports 0..65535, store limit
// 1..1048576 MB, idle seconds 1..86400, connections per client 1..10000, workers 1..64, queue
// 0..100000). The public host may hold only what a host name or an IP address holds, the audio
// base only what is_audio_base() takes, and the two do not go together. An unknown flag, a flag
// without its value, or only one of --cert and --key is an error.
std::variant<ServiceOptions, CommandLineExit> parse_command_line(
    const std::vector<std::string>& arguments);

}  // namespace service
