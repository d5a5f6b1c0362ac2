// The bytes of one accepted connection, plain or inside TLS, on a non-blocking socket. No call
// waits: each moves what it can at once, or says what the socket must become ready for before
// the same call is worth making again.
//
//   Transport t = Transport::tls(std::move(socket), context);
//   Io io = t.handshake();                      // Io::want_read: wait for readable, call again
//   io = t.read(buffer, sizeof buffer);         // Io::progress with io.bytes > 0
#pragma once

#include <openssl/ssl.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "http_server/unique_fd.h"

namespace http_server {

struct Io {
  enum Status { progress, want_read, want_write, closed };
  Status status;
  std::size_t bytes = 0;  // moved, with `progress`
};

class Transport {
 public:
  static Transport plain(UniqueFd socket);
  // TLS as the server of `context`; a plain transport that reports `closed` when OpenSSL cannot
  // make a session.
  static Transport tls(UniqueFd socket, SSL_CTX* context);

  int fd() const { return socket_.get(); }

  // `progress` once the connection can carry requests (at once for plain). `closed` when the
  // client failed or gave up the handshake; failure_reason() says why.
  Io handshake();
  // `closed` at the end of the stream or on an error; never a progress of 0 bytes.
  Io read(char* data, std::size_t size);
  Io write(const char* data, std::size_t size);
  // Up to `length` bytes of the open file from `offset` on (sendfile for plain connections).
  Io send_file(int file, std::uint64_t offset, std::size_t length);
  // Reads and drops raw bytes, for a connection that is being closed after its answer.
  Io discard();
  // Says goodbye (TLS close_notify) and closes the sending direction; reading stays possible.
  void shut_down_writing();

  std::string failure_reason() const { return failure_; }

 private:
  struct SslFree {
    void operator()(SSL* ssl) const { SSL_free(ssl); }
  };
  Transport(UniqueFd socket, std::unique_ptr<SSL, SslFree> tls)
      : socket_(std::move(socket)), tls_(std::move(tls)) {}
  Io tls_result(int status, std::size_t bytes);

  UniqueFd socket_;
  std::unique_ptr<SSL, SslFree> tls_;
  std::string failure_;
  std::string staged_;               // file bytes read for TLS, not yet all written
  std::uint64_t staged_offset_ = 0;  // the file offset of staged_'s first byte
};

}  // namespace http_server
