// Listening TCP sockets and what a server needs to know about them: the port (also when the
// system picked it), whether they are bound to this machine only, and a client's address as text.
//
//   std::string error;
//   UniqueFd https = listen_on("localhost", 0, error);   // "localhost" listens on 127.0.0.1
//   int port = local_port(https.get());                  // the port the system picked
//   is_loopback(https.get()) == true;
#pragma once

#include <sys/socket.h>

#include <string>

#include "http_server/unique_fd.h"

namespace http_server {

// A non-blocking listening socket on the first address the name resolves to ("localhost" is
// 127.0.0.1, never ::1, so that the address a browser tries first is the one listening). Port 0
// lets the system pick. An empty descriptor with the reason in `error` when nothing could be bound.
UniqueFd listen_on(const std::string& address, int port, std::string& error);

// The local port of a socket, or -1 when it has none.
int local_port(int fd);

// True when the socket's local address is 127.0.0.0/8, ::1 or ::ffff:127.0.0.0/104.
bool is_loopback(int fd);

// True for a TCP socket in the listening state (what the service manager must hand over).
bool is_listening_stream(int fd);

// "127.0.0.1" or "::1" for the peer of an accepted connection, "?" for anything else.
std::string address_text(const sockaddr_storage& address);

}  // namespace http_server
