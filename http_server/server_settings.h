// What the HTTP server allows each client, and when it gives up on one. A slow client cannot hold
// a connection longer than its phase's deadline, whatever the pace of its bytes.
//
//   ServerSettings settings{.head = std::chrono::seconds(2)};   // shorter, for a test
#pragma once

#include <chrono>
#include <cstddef>

namespace http_server {

struct ServerSettings {
  using Duration = std::chrono::milliseconds;
  Duration handshake{5000};  // from accepting the connection to the end of the TLS handshake
  Duration head{5000};   // from being ready for a request to the end of its head (idle included)
  Duration body{10000};  // from the end of the head to the end of the body
  Duration handling{120000};    // for the handler's answer (slow work handed elsewhere included)
  Duration write_stall{10000};  // for the client to take more of the answer
  Duration linger{2000};  // after an answer that closes the connection, for the client to close
  Duration exit_when_idle{0};  // stop after this long without connections; 0: never
  // A body over the cap is not kept: it reaches the handler flagged and empty.
  std::size_t body_cap = std::size_t{64} * 1024;
  std::size_t connections_per_client = 64;  // per client address
  std::size_t max_connections = 1000;
  std::size_t requests_per_connection = 1000;
};

}  // namespace http_server
