/*
 * A blocking test client over loopback TCP, optionally wrapped in OpenSSL TLS. The constructor
 * binds the chosen source address, connects and runs the handshake; any failure leaves fd_ at -1,
 * so sends fail and reads report closed. Every read goes through receive, which resets SO_RCVTIMEO
 * per call to bound each wait. Bytes read beyond one answer stay in pending_, which read_some and
 * readable consult before the socket.
 */
#include "tests/http_server/raw_connection.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <openssl/err.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>

namespace http_server_test {
namespace {

// A zero timeval means no timeout at all, so limits are rounded up to 1 ms. For example, 1500 ms
// becomes {1 s, 500000 µs}.
void set_timeout(int fd, int option, std::chrono::milliseconds limit) {
  const auto ms = std::max<long long>(limit.count(), 1);
  timeval tv{static_cast<time_t>(ms / 1000), static_cast<suseconds_t>((ms % 1000) * 1000)};
  ::setsockopt(fd, SOL_SOCKET, option, &tv, sizeof tv);
}

std::string lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

}  // namespace

// Searching for CRLF, then the name and a colon, skips the status line and names that merely end
// with the wanted one. tolower keeps lengths, so offsets found in the lower-case copy index head
// directly. The head keeps the last field's CRLF, so the value's end is always found. Only spaces
// are skipped.
std::string HttpAnswer::field(std::string_view name) const {
  const std::string lower_head = lower(head);
  const std::string wanted = "\r\n" + lower(name) + ":";
  const std::size_t at = lower_head.find(wanted);
  if (at == std::string::npos) return "";
  std::size_t start = at + wanted.size();
  while (start < head.size() && head[start] == ' ') ++start;
  return head.substr(start, head.find("\r\n", start) - start);
}

RawConnection::RawConnection(int port, const Options& options) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return;
  // Set before connecting, while it can still shape the receive window offered.
  if (options.receive_buffer > 0) {
    ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &options.receive_buffer, sizeof options.receive_buffer);
  }
  sockaddr_in local{};
  local.sin_family = AF_INET;
  ::inet_pton(AF_INET, options.from.c_str(), &local.sin_addr);
  sockaddr_in server{};
  server.sin_family = AF_INET;
  server.sin_port = htons(static_cast<std::uint16_t>(port));
  ::inet_pton(AF_INET, "127.0.0.1", &server.sin_addr);
  // These 10 s limits bound the connect, the handshake and each send; receive replaces the read
  // limit per call.
  set_timeout(fd, SO_SNDTIMEO, std::chrono::seconds(10));
  set_timeout(fd, SO_RCVTIMEO, std::chrono::seconds(10));
  if (::bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0 ||
      ::connect(fd, reinterpret_cast<sockaddr*>(&server), sizeof server) != 0) {
    ::close(fd);
    return;
  }
  fd_ = fd;
  if (!options.tls) return;
  context_ = SSL_CTX_new(TLS_client_method());
  tls_ = context_ != nullptr ? SSL_new(context_) : nullptr;
  // On any handshake failure the socket is closed and ok() turns false. The TLS objects are freed
  // by the destructor.
  if (tls_ == nullptr || SSL_set_fd(tls_, fd_) != 1 || SSL_connect(tls_) != 1) {
    ERR_clear_error();
    ::close(fd_);
    fd_ = -1;
  }
}

RawConnection::~RawConnection() {
  if (tls_ != nullptr) SSL_free(tls_);
  if (context_ != nullptr) SSL_CTX_free(context_);
  if (fd_ >= 0) ::close(fd_);
}

// Loops over partial writes and retries EINTR. MSG_NOSIGNAL turns a peer's close into an error
// instead of SIGPIPE, and a send stalled past SO_SNDTIMEO also returns false.
bool RawConnection::send(std::string_view bytes) {
  while (fd_ >= 0 && !bytes.empty()) {
    std::size_t sent = 0;
    if (tls_ != nullptr) {
      if (SSL_write_ex(tls_, bytes.data(), bytes.size(), &sent) != 1) {
        ERR_clear_error();
        return false;
      }
    } else {
      const ssize_t n = ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return false;
      sent = static_cast<std::size_t>(n);
    }
    bytes.remove_prefix(sent);
  }
  return fd_ >= 0;
}

// A single read of at most 64 KiB, never a loop to fill `size`. errno is zeroed first so that a
// timeout, seen as WANT_READ or SYSCALL with EAGAIN, is not confused with a stale value. Every
// other outcome counts as closed.
RawConnection::Got RawConnection::receive(std::string& into, std::size_t size,
                                          std::chrono::milliseconds limit) {
  if (fd_ < 0) return Got::closed;
  set_timeout(fd_, SO_RCVTIMEO, limit);
  char buffer[64 * 1024];
  const std::size_t wanted = std::min(size, sizeof buffer);
  if (tls_ != nullptr) {
    std::size_t got = 0;
    errno = 0;
    if (SSL_read_ex(tls_, buffer, wanted, &got) == 1) {
      into.append(buffer, got);
      return Got::bytes;
    }
    const int error = SSL_get_error(tls_, 0);
    ERR_clear_error();
    const bool timed_out =
        (error == SSL_ERROR_WANT_READ) ||
        (error == SSL_ERROR_SYSCALL && (errno == EAGAIN || errno == EWOULDBLOCK));
    return timed_out ? Got::timed_out : Got::closed;
  }
  for (;;) {
    const ssize_t n = ::recv(fd_, buffer, wanted, 0);
    if (n > 0) {
      into.append(buffer, static_cast<std::size_t>(n));
      return Got::bytes;
    }
    if (n < 0 && errno == EINTR) continue;
    return n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK) ? Got::timed_out : Got::closed;
  }
}

// One deadline spans every read. The status starts at offset 9, just after "HTTP/1.x ". Once the
// head is in, reads ask only for the missing body bytes; anything read past the answer stays in
// pending_ for the next call. For example, a head ending at 30 with length 5 waits for 39 bytes.
std::optional<HttpAnswer> RawConnection::read_answer(std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  const auto left = [&] {
    return std::chrono::duration_cast<std::chrono::milliseconds>(deadline -
                                                                 std::chrono::steady_clock::now());
  };
  std::size_t head_end = std::string::npos;
  while ((head_end = pending_.find("\r\n\r\n")) == std::string::npos) {
    if (left().count() <= 0 || receive(pending_, std::size_t{64} * 1024, left()) != Got::bytes)
      return std::nullopt;
  }
  HttpAnswer answer;
  answer.head = pending_.substr(0, head_end + 2);
  answer.status = pending_.starts_with("HTTP/1.") ? std::atoi(pending_.c_str() + 9) : 0;
  const std::string length_text = answer.field("content-length");
  const std::size_t length =
      length_text.empty() ? 0 : std::strtoull(length_text.c_str(), nullptr, 10);
  const std::size_t body_start = head_end + 4;
  while (pending_.size() < body_start + length) {
    if (left().count() <= 0 ||
        receive(pending_, body_start + length - pending_.size(), left()) != Got::bytes) {
      return std::nullopt;
    }
  }
  answer.body = pending_.substr(body_start, length);
  pending_.erase(0, body_start + length);
  return answer;
}

// Pending bytes come first, split at `size`. Only when none are pending does it wait for one read,
// so an end of stream and a timeout both give "".
std::string RawConnection::read_some(std::size_t size, std::chrono::milliseconds limit) {
  std::string out = std::move(pending_);
  pending_.clear();
  if (out.size() > size) {
    pending_ = out.substr(size);
    out.resize(size);
  }
  if (out.empty()) receive(out, size, limit);
  return out;
}

// A closed connection counts as readable so that dripping loops stop. SSL_pending covers decrypted
// bytes that poll cannot see, and a poll timeout of 0 never waits.
bool RawConnection::readable() const {
  if (fd_ < 0) return true;
  if (!pending_.empty() || (tls_ != nullptr && SSL_pending(tls_) > 0)) return true;
  pollfd p{fd_, POLLIN, 0};
  return ::poll(&p, 1, 0) > 0;
}

// Reads and discards until the end of stream. A read that times out first means the server held
// the connection open.
bool RawConnection::closed_within(std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  std::string dropped;
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return false;
    const Got got = receive(dropped, std::size_t{64} * 1024, left);
    if (got == Got::closed) return true;
    if (got == Got::timed_out) return false;
    dropped.clear();
  }
}

}  // namespace http_server_test
