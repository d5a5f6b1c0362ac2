// A client for tests that play a misbehaving client (or a plain one): it connects from a chosen
// loopback address (all of 127.0.0.0/8 is this machine), with TLS or without, sends exactly the
// bytes it is given at whatever pace the test keeps, and reads what comes back within a limit.
//
//   RawConnection c(port, {.from = "127.0.0.2"});
//   c.send("GET /audio/x.mp3 HTTP/1.1\r\nHost: localhost\r\n\r\n");
//   std::optional<HttpAnswer> answer = c.read_answer(std::chrono::seconds(2));
//   answer->status == 404;
#pragma once

#include <openssl/ssl.h>

#include <chrono>
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace http_server_test {

struct HttpAnswer {
  int status = 0;
  std::string head;  // status line and fields, up to the blank line
  std::string body;  // as long as Content-Length says
  // The first field of that name (any letter case), or "".
  std::string field(std::string_view name) const;
};

class RawConnection {
 public:
  struct Options {
    bool tls = true;  // false: plain bytes (also for sending a handshake by hand)
    std::string from = "127.0.0.1";
    int receive_buffer = 0;  // bytes; 0: the system's default
  };
  RawConnection(int port, const Options& options);
  ~RawConnection();
  RawConnection(const RawConnection&) = delete;
  RawConnection& operator=(const RawConnection&) = delete;

  // Connected (and, with TLS, through the handshake).
  bool ok() const { return fd_ >= 0; }
  // Sends all bytes within 10 s; false when the server closed the connection or took too long.
  bool send(std::string_view bytes);
  // One answer with its Content-Length body; nothing when none is whole within `limit`.
  std::optional<HttpAnswer> read_answer(std::chrono::milliseconds limit);
  // Up to `size` bytes of the stream; empty at its end or after `limit` without a byte.
  std::string read_some(std::size_t size, std::chrono::milliseconds limit);
  // True when the server closes the connection within `limit` (what arrives first is dropped).
  bool closed_within(std::chrono::milliseconds limit);
  // True when bytes wait to be read (or the server has closed), without waiting.
  bool readable() const;

 private:
  enum class Got { bytes, closed, timed_out };
  Got receive(std::string& into, std::size_t size, std::chrono::milliseconds limit);

  int fd_ = -1;
  SSL_CTX* context_ = nullptr;
  SSL* tls_ = nullptr;
  std::string pending_;  // received beyond the last answer
};

}  // namespace http_server_test
