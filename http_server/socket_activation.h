// Listening sockets handed over by the service manager (socket activation as systemd does it):
// when LISTEN_PID is this process, LISTEN_FDS sockets start at descriptor 3, named in order by the
// colon-separated LISTEN_FDNAMES (a unit's FileDescriptorName=, e.g. "https:audio"). The three
// variables are removed so that no child process takes the sockets for its own.
//
//   std::string error;
//   auto sockets = take_activated_sockets(error);   // nothing: bad hand-over, see `error`
//   for (ActivatedSocket& s : *sockets) if (s.name == "https") ...
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "http_server/unique_fd.h"

namespace http_server {

struct ActivatedSocket {
  std::string name;  // empty when the manager gave no names
  UniqueFd fd;       // non-blocking, closed on exec
};

// An empty list when the process was not started by socket activation (no LISTEN_PID, or another
// process's). Nothing, with the reason in `error`, for a hand-over that cannot be used: a count
// that is not a number from 1 to 64, as many names as sockets missing, or a descriptor that is
// not a listening TCP socket.
std::optional<std::vector<ActivatedSocket>> take_activated_sockets(std::string& error);

}  // namespace http_server
