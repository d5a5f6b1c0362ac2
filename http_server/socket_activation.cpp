/*
 * Reads a socket hand-over from the service manager out of the environment and returns it as
 * owned, listening descriptors. The PID check comes first, and the count and names are read before
 * all three variables are removed, so a hand-over that is then refused is still gone from the
 * environment. Each descriptor from 3 upward must be a listening TCP socket, and it is made
 * close-on-exec and non-blocking as it is taken.
 */
#include "http_server/socket_activation.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <string_view>

#include "http_server/decimal.h"
#include "http_server/listening_socket.h"

namespace http_server {
namespace {

constexpr int FIRST_DESCRIPTOR = 3;  // after standard input, output and error
constexpr long MOST_SOCKETS = 64;

// A variable that is missing, or that read_decimal refuses, gives nothing.
std::optional<long> read_number(const char* text) {
  return text == nullptr ? std::nullopt : read_decimal<long>(text);
}

// Splits at every colon and keeps empty pieces: "https:audio" gives two names, "a::b" three, and
// "" one empty name; a null text gives none.
std::vector<std::string> split_names(const char* text) {
  std::vector<std::string> names;
  if (text == nullptr) return names;
  std::string_view rest(text);
  for (;;) {
    const std::size_t colon = rest.find(':');
    names.emplace_back(rest.substr(0, colon));
    if (colon == std::string_view::npos) return names;
    rest.remove_prefix(colon + 1);
  }
}

}  // namespace

std::optional<std::vector<ActivatedSocket>> take_activated_sockets(std::string& error) {
  const std::optional<long> pid = read_number(std::getenv("LISTEN_PID"));
  // A missing or foreign PID is not an error: the process simply was not socket-activated.
  if (!pid || *pid != static_cast<long>(::getpid())) return std::vector<ActivatedSocket>{};
  const std::optional<long> count = read_number(std::getenv("LISTEN_FDS"));
  const char* names_text = std::getenv("LISTEN_FDNAMES");
  // The names are copied out before the variables are unset; after that, names_text is only tested
  // for null.
  std::vector<std::string> names = split_names(names_text);
  ::unsetenv("LISTEN_PID");
  ::unsetenv("LISTEN_FDS");
  ::unsetenv("LISTEN_FDNAMES");
  if (!count || *count < 1 || *count > MOST_SOCKETS) {
    error = "socket activation: LISTEN_FDS is not a number from 1 to 64";
    return std::nullopt;
  }
  // Without LISTEN_FDNAMES each socket gets an empty name, so the size check passes. A set but
  // empty variable gives one empty name, which fits only a count of 1.
  if (names_text == nullptr) names.assign(static_cast<std::size_t>(*count), "");
  if (names.size() != static_cast<std::size_t>(*count)) {
    error = "socket activation: LISTEN_FDNAMES names " + std::to_string(names.size()) +
            " sockets, LISTEN_FDS " + std::to_string(*count);
    return std::nullopt;
  }
  std::vector<ActivatedSocket> sockets;
  for (int i = 0; i < *count; ++i) {
    // Ownership starts here: on a failed check, this descriptor and those already in `sockets` are
    // closed when the function returns.
    UniqueFd fd(FIRST_DESCRIPTOR + i);
    const std::string& name = names[static_cast<std::size_t>(i)];
    if (!is_listening_stream(fd.get())) {
      error = "socket activation: descriptor " + std::to_string(fd.get()) + " (" + name +
              ") is not a listening TCP socket";
      return std::nullopt;
    }
    ::fcntl(fd.get(), F_SETFD, FD_CLOEXEC);
    ::fcntl(fd.get(), F_SETFL, ::fcntl(fd.get(), F_GETFL) | O_NONBLOCK);
    sockets.push_back({name, std::move(fd)});
  }
  return sockets;
}

}  // namespace http_server
