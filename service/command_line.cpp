/*
 * Turns the program's arguments into ServiceOptions or into a text and an exit status to leave
 * with. Each value flag is an entry of VALUE_FLAGS whose function checks and stores its value;
 * parse_command_line walks the arguments in pairs, looks each flag up there, and checks
 * combinations only after the last pair. Help gives the usage text with status 0, each refusal a
 * message and the usage with status 2.
 */
#include "service/command_line.h"

#include <algorithm>
#include <cstdlib>
#include <iterator>
#include <optional>

#include "http_server/decimal.h"
#include "service/audio_address.h"

namespace service {

using http_server::read_decimal;

namespace {

std::filesystem::path default_data_folder() {
  // Follows XDG_DATA_HOME, then HOME/.local/share, and otherwise a folder relative to the working
  // directory; an empty variable counts as unset.
  if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg != nullptr && *xdg != '\0') {
    return std::filesystem::path(xdg) / "tts-service";
  }
  if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0') {
    return std::filesystem::path(home) / ".local/share/tts-service";
  }
  return "tts-service-data";
}

// `field` = the number in `text`, when it is a plain decimal in [low, high]; false otherwise.
template <typename Field>
bool set_number(Field& field, const std::string& text, long low, long high) {
  // The range is checked on the long before the cast, so a narrower field never takes a value
  // outside it; e.g. --port 70000 is refused rather than wrapped.
  const std::optional<long> number = read_decimal<long>(text);
  if (!number || *number < low || *number > high) return false;
  field = static_cast<Field>(*number);
  return true;
}

// The public host goes into every audio address: nothing that could change what the address means.
bool is_plain_host(const std::string& host) {
  // 253 characters is the longest DNS name; the colon lets IPv6 addresses through.
  return !host.empty() && host.size() <= 253 &&
         host.find_first_not_of(
             "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789.-:") ==
             std::string::npos;
}

// A flag that takes a value: how the value sets the options; false for a value it refuses.
struct ValueFlag {
  std::string_view name;
  // A plain function pointer, so captureless lambdas can fill a constexpr table.
  bool (*set)(ServiceOptions& options, const std::string& value);
};

// Every flag that takes a value.
constexpr ValueFlag VALUE_FLAGS[] = {
    {"--address",
     [](ServiceOptions& o, const std::string& v) {
       // These four flags take any value; an empty --address or --data is refused after the loop.
       o.address = v;
       return true;
     }},
    {"--data",
     [](ServiceOptions& o, const std::string& v) {
       o.data_folder = v;
       return true;
     }},
    {"--cert",
     [](ServiceOptions& o, const std::string& v) {
       o.certificate = v;
       return true;
     }},
    {"--key",
     [](ServiceOptions& o, const std::string& v) {
       o.private_key = v;
       return true;
     }},
    {"--public-host",
     [](ServiceOptions& o, const std::string& v) {
       if (!is_plain_host(v)) return false;
       o.public_host = v;
       return true;
     }},
    {"--audio-base",
     [](ServiceOptions& o, const std::string& v) {
       if (!is_audio_base(v)) return false;
       o.audio_base = v;
       return true;
     }},
    {"--port",
     [](ServiceOptions& o, const std::string& v) { return set_number(o.port, v, 0, 65535); }},
    {"--audio-port",
     [](ServiceOptions& o, const std::string& v) { return set_number(o.audio_port, v, 0, 65535); }},
    {"--store-limit",
     [](ServiceOptions& o, const std::string& v) {
       std::uint64_t megabytes = 0;
       // Megabytes from 1 to 2^20, shifted into bytes: 256 gives 268435456, and the top of the
       // range, one tebibyte, fits in 64 bits.
       if (!set_number(megabytes, v, 1, 1 << 20)) return false;
       o.store_cap = megabytes << 20;
       return true;
     }},
    {"--exit-when-idle",
     [](ServiceOptions& o, const std::string& v) {
       std::chrono::seconds idle{};
       // From one second to one day.
       if (!set_number(idle, v, 1, 86400)) return false;
       o.http.exit_when_idle = idle;
       return true;
     }},
    {"--connections-per-client",
     [](ServiceOptions& o, const std::string& v) {
       return set_number(o.http.connections_per_client, v, 1, 10000);
     }},
    {"--workers", [](ServiceOptions& o,
                     const std::string& v) { return set_number(o.synthesis.workers, v, 1, 64); }},
    {"--queue", [](ServiceOptions& o,
                   const std::string& v) { return set_number(o.synthesis.places, v, 0, 100000); }},
};

// Recognised wherever a flag is expected, even after other flags.
constexpr std::string_view HELP_FLAGS[] = {"--help", "-h"};

CommandLineExit error(const std::string& message) {
  // Each refusal ends with status 2 and repeats the usage text after the message.
  return {"tts-service: " + message + "\n" + std::string(usage_text()), 2};
}

}  // namespace

std::string_view usage_text() {
  return "usage: tts-service [--address HOST] [--port N] [--audio-port N] [--public-host NAME] "
         "[--audio-base URL]\n"
         "                   [--data DIR]\n"
         "                   [--cert FILE --key FILE] [--store-limit MB] [--exit-when-idle "
         "SECONDS]\n"
         "                   [--connections-per-client N] [--workers N] [--queue N]\n"
         "  --address HOST     address to listen on (default localhost, that is 127.0.0.1)\n"
         "  --port N           HTTPS port of the synthesis endpoint (default 8443; 0: a free one)\n"
         "  --audio-port N     on loopback, plain HTTP port of the audio addresses (default: the\n"
         "                     HTTPS port + 1; 0: a free one); not used on other addresses\n"
         "  --public-host NAME host in the audio addresses (default: the address)\n"
         "  --audio-base URL   what the audio addresses start with, for an instance behind a load\n"
         "                     balancer (e.g. https://tts.example.net/audio/i1/); not with "
         "--public-host\n"
         "  --data DIR         audio store and generated certificate (default "
         "~/.local/share/tts-service)\n"
         "  --cert, --key      PEM certificate and key (default: self-signed, made in DIR at first "
         "start)\n"
         "  --store-limit MB   audio kept; the least recently used goes first (default 256)\n"
         "  --exit-when-idle S stop after S seconds without connections (default: never)\n"
         "  --connections-per-client N  open connections per client address (default 64)\n"
         "  --workers N        syntheses at once (default 2)\n"
         "  --queue N          syntheses that may wait for a worker (default 256)\n"
         "  -h, --help         this text\n"
         "Started by socket activation, the service listens on the sockets named \"https\" and "
         "\"audio\".\n";
}

std::vector<std::string_view> command_line_flags() {
  // The help flags first, then the value flags in table order.
  std::vector<std::string_view> flags(std::begin(HELP_FLAGS), std::end(HELP_FLAGS));
  for (const ValueFlag& flag : VALUE_FLAGS) flags.push_back(flag.name);
  return flags;
}

std::variant<ServiceOptions, CommandLineExit> parse_command_line(
    const std::vector<std::string>& arguments) {
  ServiceOptions options;
  // Set before the flags, so --data overrides it; the environment is read even then.
  options.data_folder = default_data_folder();
  // Each flag but help consumes the next argument as its value, and a later flag overrides an
  // earlier one; e.g. in "--foo --help" the --help is taken as the value of the unknown --foo,
  // giving an error rather than help.
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const std::string& flag = arguments[i];
    if (std::ranges::find(HELP_FLAGS, flag) != std::end(HELP_FLAGS)) {
      return CommandLineExit{std::string(usage_text()), 0};
    }
    // A flag in the last position has no value, whatever it is.
    if (i + 1 == arguments.size()) return error("unknown flag or missing value: " + flag);
    const std::string& value = arguments[++i];
    const auto known = std::ranges::find(VALUE_FLAGS, flag, &ValueFlag::name);
    if (known == std::end(VALUE_FLAGS) || !known->set(options, value)) {
      // NOLINTNEXTLINE(performance-inefficient-string-concatenation): once, leaving the loop
      return error("unknown flag or bad value: " + flag + " " + value);
    }
  }
  // Combinations are checked only once every flag is read, so their order on the line does not
  // matter.
  if (options.address.empty() || options.data_folder.empty())
    return error("empty address or data folder");
  if (!options.public_host.empty() && !options.audio_base.empty()) {
    return error("--public-host and --audio-base do not go together");
  }
  // Either both paths are given or neither.
  if (options.certificate.empty() != options.private_key.empty()) {
    return error("--cert and --key go together");
  }
  return options;
}

}  // namespace service
