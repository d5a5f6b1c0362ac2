#include "service/command_line.h"

#include <cstdlib>
#include <optional>

#include "http_server/decimal.h"
#include "service/audio_address.h"

namespace service {

using http_server::read_decimal;

namespace {

std::filesystem::path default_data_folder() {
  if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg != nullptr && *xdg != '\0') {
    return std::filesystem::path(xdg) / "tts-service";
  }
  if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0') {
    return std::filesystem::path(home) / ".local/share/tts-service";
  }
  return "tts-service-data";
}

std::optional<long> read_number(const std::string& text, long low, long high) {
  const std::optional<long> value = read_decimal<long>(text);
  if (!value || *value < low || *value > high) return std::nullopt;
  return value;
}

// The public host goes into every audio address: nothing that could change what the address means.
bool is_plain_host(const std::string& host) {
  return !host.empty() && host.size() <= 253 &&
         host.find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789.-:") == std::string::npos;
}

CommandLineExit error(const std::string& message) {
  return {"tts-service: " + message + "\n" + std::string(usage_text()), 2};
}

}  // namespace

std::string_view usage_text() {
  return "usage: tts-service [--address HOST] [--port N] [--audio-port N] [--public-host NAME] [--audio-base URL]\n"
         "                   [--data DIR]\n"
         "                   [--cert FILE --key FILE] [--store-limit MB] [--exit-when-idle SECONDS]\n"
         "                   [--connections-per-client N] [--workers N] [--queue N]\n"
         "  --address HOST     address to listen on (default localhost, that is 127.0.0.1)\n"
         "  --port N           HTTPS port of the synthesis endpoint (default 8443; 0: a free one)\n"
         "  --audio-port N     on loopback, plain HTTP port of the audio addresses (default: the\n"
         "                     HTTPS port + 1; 0: a free one); not used on other addresses\n"
         "  --public-host NAME host in the audio addresses (default: the address)\n"
         "  --audio-base URL   what the audio addresses start with, for an instance behind a load\n"
         "                     balancer (e.g. https://tts.example.net/audio/i1/); not with --public-host\n"
         "  --data DIR         audio store and generated certificate (default ~/.local/share/tts-service)\n"
         "  --cert, --key      PEM certificate and key (default: self-signed, made in DIR at first start)\n"
         "  --store-limit MB   audio kept; the least recently used goes first (default 256)\n"
         "  --exit-when-idle S stop after S seconds without connections (default: never)\n"
         "  --connections-per-client N  open connections per client address (default 64)\n"
         "  --workers N        syntheses at once (default 2)\n"
         "  --queue N          syntheses that may wait for a worker (default 256)\n"
         "Started by socket activation, the service listens on the sockets named \"https\" and \"audio\".\n";
}

std::variant<ServiceOptions, CommandLineExit> parse_command_line(const std::vector<std::string>& arguments) {
  ServiceOptions options;
  options.data_folder = default_data_folder();
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const std::string& flag = arguments[i];
    if (flag == "--help" || flag == "-h") return CommandLineExit{std::string(usage_text()), 0};
    if (i + 1 == arguments.size()) return error("unknown flag or missing value: " + flag);
    const std::string& value = arguments[++i];
    std::optional<long> number;
    if (flag == "--address") {
      options.address = value;
    } else if (flag == "--data") {
      options.data_folder = value;
    } else if (flag == "--cert") {
      options.certificate = value;
    } else if (flag == "--key") {
      options.private_key = value;
    } else if (flag == "--public-host" && is_plain_host(value)) {
      options.public_host = value;
    } else if (flag == "--audio-base" && is_audio_base(value)) {
      options.audio_base = value;
    } else if (flag == "--port" && (number = read_number(value, 0, 65535))) {
      options.port = static_cast<int>(*number);
    } else if (flag == "--audio-port" && (number = read_number(value, 0, 65535))) {
      options.audio_port = static_cast<int>(*number);
    } else if (flag == "--store-limit" && (number = read_number(value, 1, 1 << 20))) {
      options.store_cap = static_cast<std::uint64_t>(*number) << 20;
    } else if (flag == "--exit-when-idle" && (number = read_number(value, 1, 86400))) {
      options.http.exit_when_idle = std::chrono::seconds(*number);
    } else if (flag == "--connections-per-client" && (number = read_number(value, 1, 10000))) {
      options.http.connections_per_client = static_cast<std::size_t>(*number);
    } else if (flag == "--workers" && (number = read_number(value, 1, 64))) {
      options.synthesis.workers = static_cast<std::size_t>(*number);
    } else if (flag == "--queue" && (number = read_number(value, 0, 100000))) {
      options.synthesis.places = static_cast<std::size_t>(*number);
    } else {
      return error("unknown flag or bad value: " + flag + " " + value);
    }
  }
  if (options.address.empty() || options.data_folder.empty()) return error("empty address or data folder");
  if (!options.public_host.empty() && !options.audio_base.empty()) {
    return error("--public-host and --audio-base do not go together");
  }
  if (options.certificate.empty() != options.private_key.empty()) {
    return error("--cert and --key go together");
  }
  return options;
}

}  // namespace service
