/*
 * Moves bytes for one connection either through plain system calls, wrapped by plain_call, or
 * through OpenSSL calls, whose results tls_result maps to the same Io statuses. A failure's reason
 * is kept in failure_. handshake checks it first, so a transport left without a session by tls()
 * reports closed. For TLS, send_file reads file bytes into staged_ and keeps them across calls, so
 * a retry at the offset of their first byte offers the same bytes again.
 */
#include "http_server/transport.h"

#include <openssl/err.h>
#include <sys/sendfile.h>
#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "http_server/tls_context.h"

namespace http_server {
namespace {

// It caps each TLS read from the file: a length of 40000 is sent 16384 bytes at a time.
constexpr std::size_t FILE_STEP = std::size_t{16} * 1024;  // one TLS record

// Repeats a call on the plain socket (recv, send, sendfile) until it moves bytes, would block or
// fails; `at_zero` says what a call that moved nothing means.
template <typename Call>
Io plain_call(Call call, Io::Status when_blocked, const char* at_zero, std::string& failure) {
  for (;;) {
    const ssize_t n = call();
    if (n > 0) return {Io::progress, static_cast<std::size_t>(n)};
    // An interrupted call is repeated and never reported.
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return {when_blocked};
    // Zero means the peer closed for recv, and that nothing moved for send or sendfile; both are
    // reported as closed, with the caller's text as the reason.
    failure = n == 0 ? at_zero : std::strerror(errno);
    return {Io::closed};
  }
}

}  // namespace

Transport Transport::plain(UniqueFd socket) { return Transport(std::move(socket), nullptr); }

// If the session cannot be made, the socket still moves into the returned transport, so its
// descriptor is closed with it.
Transport Transport::tls(UniqueFd socket, SSL_CTX* context) {
  std::unique_ptr<SSL, SslFree> ssl(SSL_new(context));
  if (!ssl || SSL_set_fd(ssl.get(), socket.get()) != 1) {
    Transport broken(std::move(socket), nullptr);
    broken.failure_ = "cannot make a TLS session: " + take_openssl_error();
    return broken;
  }
  // Sets the server role, so the first handshake call waits for the client's hello.
  SSL_set_accept_state(ssl.get());
  return Transport(std::move(socket), std::move(ssl));
}

Io Transport::tls_result(int status, std::size_t bytes) {
  // The _ex calls and SSL_do_handshake return 1 on success; `bytes` is what moved, and 0 for a
  // handshake.
  if (status == 1) return {Io::progress, bytes};
  switch (SSL_get_error(tls_.get(), status)) {
    case SSL_ERROR_WANT_READ:
      return {Io::want_read};
    case SSL_ERROR_WANT_WRITE:
      return {Io::want_write};
    case SSL_ERROR_ZERO_RETURN:
      failure_ = "closed by the client";
      break;
    case SSL_ERROR_SYSCALL:
      // errno was zeroed before the call, so a non-zero value comes from the socket. Zero means
      // the stream ended without close_notify; the queue is cleared so a later reason does not
      // pick up this one.
      failure_ = errno != 0 ? std::strerror(errno) : "connection closed";
      ERR_clear_error();
      break;
    default:
      failure_ = take_openssl_error();
  }
  return {Io::closed};
}

Io Transport::handshake() {
  if (!failure_.empty()) return {Io::closed};
  if (!tls_) return {Io::progress};
  // Without this reset, a stale errno could be reported for a bare end of stream.
  errno = 0;
  return tls_result(SSL_do_handshake(tls_.get()), 0);
}

Io Transport::read(char* data, std::size_t size) {
  if (tls_) {
    std::size_t bytes = 0;
    errno = 0;
    const int status = SSL_read_ex(tls_.get(), data, size, &bytes);
    return tls_result(status, bytes);
  }
  return plain_call([&] { return ::recv(socket_.get(), data, size, 0); }, Io::want_read,
                    "closed by the client", failure_);
}

Io Transport::write(const char* data, std::size_t size) {
  if (tls_) {
    std::size_t bytes = 0;
    errno = 0;
    const int status = SSL_write_ex(tls_.get(), data, size, &bytes);
    return tls_result(status, bytes);
  }
  // MSG_NOSIGNAL makes a write to a closed peer fail with EPIPE, reported as closed, instead of
  // raising SIGPIPE.
  return plain_call([&] { return ::send(socket_.get(), data, size, MSG_NOSIGNAL); }, Io::want_write,
                    "nothing written", failure_);
}

Io Transport::send_file(int file, std::uint64_t offset, std::size_t length) {
  if (!tls_) {
    // sendfile advances only this local copy; the caller passes the next offset, worked out from
    // io.bytes.
    auto at = static_cast<off_t>(offset);
    return plain_call([&] { return ::sendfile(socket_.get(), file, &at, length); }, Io::want_write,
                      "the file ended early", failure_);
  }
  // A retried TLS write must offer the same bytes, so what was read stays staged until written.
  if (staged_.empty() || staged_offset_ != offset) {
    staged_.resize(std::min(length, FILE_STEP));
    const ssize_t n = ::pread(file, staged_.data(), staged_.size(), static_cast<off_t>(offset));
    // Zero bytes before `length` is reached means the file is shorter than promised.
    if (n <= 0) {
      failure_ = n == 0 ? "the file ended early" : std::strerror(errno);
      return {Io::closed};
    }
    staged_.resize(static_cast<std::size_t>(n));
    staged_offset_ = offset;
  }
  const Io io = write(staged_.data(), staged_.size());
  if (io.status == Io::progress) {
    // For example, 16384 bytes are staged and 10000 written: 6384 stay, staged_offset_ moves to
    // offset+10000, and the next call at that offset sends them without reading the file.
    staged_.erase(0, io.bytes);
    staged_offset_ += io.bytes;
    // The memory is released only when this call finished the whole requested length; otherwise
    // the emptied buffer keeps its capacity for the next chunk.
    if (staged_.empty() && io.bytes == length) std::string().swap(staged_);  // the part is done
  }
  return io;
}

Io Transport::discard() {
  // Raw recv even under TLS: the records are dropped without being decoded.
  char sink[16 * 1024];
  return plain_call([&] { return ::recv(socket_.get(), sink, sizeof sink, 0); }, Io::want_read,
                    "closed by the client", failure_);
}

void Transport::shut_down_writing() {
  // close_notify is sent only after a finished handshake; its result is ignored and the error
  // queue cleared. The socket's sending side is shut down in both cases.
  if (tls_ && SSL_is_init_finished(tls_.get())) {
    SSL_shutdown(tls_.get());
    ERR_clear_error();
  }
  ::shutdown(socket_.get(), SHUT_WR);
}

}  // namespace http_server
