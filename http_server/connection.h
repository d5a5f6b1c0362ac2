// One client connection of the HTTP server, driven by the server's event loop: TLS handshake,
// request head, body, the handler's answer, writing it, and the same again for the next request
// on the connection. Each phase has its own deadline (ServerSettings); the loop asks overdue()
// and closes what is late, so a client's pace never holds a connection open.
//
// Requests the server refuses on its own are answered here and the connection closed: a head
// that is malformed (400) or too large (431), body framing that cannot be read (400, or 501 for a
// coding the server does not decode). A body over the cap still reaches the handler (flagged,
// empty), and the connection closes after its answer.
// A connection closed after an answer lingers for a moment (ServerSettings::linger, at most 4 MiB),
// reading what the client still sends, so that the client reads the answer instead of a reset.
//
//   Connection c(Transport::plain(std::move(socket)), "127.0.0.1", settings, dispatch, now);
//   Connection::Wait w = c.advance(now);   // on every readiness of the socket
//   w = c.answer(std::move(response), now);   // when the handler's Reply arrives
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "http_server/request_body.h"
#include "http_server/request_head.h"
#include "http_server/server_exchange.h"
#include "http_server/server_settings.h"
#include "http_server/transport.h"

namespace http_server {

class Connection {
 public:
  using Clock = std::chrono::steady_clock;
  enum class Wait { readable, writable, answer, closed };
  // Called with each request read whole: returns the answer when the handler gave it at once,
  // else nothing, and the answer comes back through answer() later.
  using Dispatch = std::function<std::optional<Response>(Request& request)>;

  Connection(Transport transport, std::string client, const ServerSettings& settings,
             Dispatch dispatch, Clock::time_point now);

  // Moves on as far as the socket allows, and says what to wait for next.
  Wait advance(Clock::time_point now);
  // The handler's answer to the request dispatched last.
  Wait answer(Response response, Clock::time_point now);
  // The client hung up while its answer was being made: says so in the log, in place of the
  // exchange's line.
  void log_departure(Clock::time_point now) const;
  // When the current phase is past its deadline: why, for the log ("" for a connection idle
  // after its requests, which is closed without a word).
  std::optional<std::string> overdue(Clock::time_point now) const;

  int fd() const { return transport_.fd(); }
  const std::string& client() const { return client_; }

 private:
  enum class Phase { handshake, head, body, handling, writing, lingering };
  using Step = std::optional<Wait>;  // nothing: the phase changed, keep going

  Step handshake(Clock::time_point now);
  Step read_head(Clock::time_point now);
  Step read_body(Clock::time_point now);
  Step write_answer(Clock::time_point now);
  Step linger();
  Step read_more();
  Step wait_for(const Io& io);
  void dispatch(bool over_cap, Clock::time_point now);
  void refuse(int status, std::string_view reason, Clock::time_point now);
  void prepare(Response response, Clock::time_point now);
  void enter(Phase phase, Clock::time_point now);
  void log_exchange(Clock::time_point now, std::string_view note) const;

  Transport transport_;
  std::string client_;
  const ServerSettings& settings_;
  Dispatch dispatch_;
  Phase phase_ = Phase::handshake;
  Clock::time_point deadline_;
  std::string in_;  // received and not yet taken
  HeadScanner scanner_;
  std::optional<RequestHead> head_;
  std::optional<BodyReader> body_;
  std::string interim_;  // "100 Continue", sent before the body is read
  std::size_t requests_ = 0;
  // The answer being written, and what the log line says about the exchange.
  std::string out_;
  std::size_t out_sent_ = 0;
  std::optional<FileBody> file_;
  bool keep_alive_ = false;
  bool head_only_ = false;
  std::string request_line_;
  int status_ = 0;
  std::uint64_t body_bytes_ = 0;
  Clock::time_point started_;
  std::uint64_t discarded_ = 0;  // while lingering
};

}  // namespace http_server
