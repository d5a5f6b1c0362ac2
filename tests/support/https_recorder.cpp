/*
 * Runs a test HTTPS server on a loopback socket. The constructor builds a TLS context around a
 * fresh self-signed certificate, then an acceptor thread takes connections and starts a worker
 * thread for each one. A worker completes the handshake and reads requests in turn from one
 * buffer. It records each request, looks up the canned answer by path, and either writes that
 * answer or misbehaves and drops the connection. The mutex guards the answers, recorded requests,
 * observer, open sockets and workers. The destructor sets stopping_ and shuts down the listener
 * and every open socket to wake the blocked threads, then joins them.
 */
#include "https_recorder.h"

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <openssl/ec.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>
#include <poll.h>
#include <strings.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <chrono>
#include <csignal>
#include <stdexcept>

#include "loopback_listener.h"

namespace tts_test {
namespace {

// Lets a unique_ptr release an OpenSSL object with that object's own free function, so a throw
// part way through make_context frees whatever had already been made.
template <typename T, void (*Free)(T*)>
struct Freer {
  void operator()(T* p) const { Free(p); }
};
using Key = std::unique_ptr<EVP_PKEY, Freer<EVP_PKEY, EVP_PKEY_free>>;
using Certificate = std::unique_ptr<X509, Freer<X509, X509_free>>;
using Context = std::unique_ptr<SSL_CTX, Freer<SSL_CTX, SSL_CTX_free>>;
using Connection = std::unique_ptr<SSL, Freer<SSL, SSL_free>>;
using Extension = std::unique_ptr<X509_EXTENSION, Freer<X509_EXTENSION, X509_EXTENSION_free>>;

// A self-signed certificate for 127.0.0.1 and localhost, valid from an hour ago for a day.
Context make_context() {
  Key key(EVP_EC_gen("P-256"));
  Certificate cert(X509_new());
  Context context(SSL_CTX_new(TLS_server_method()));
  if (!key || !cert || !context) throw std::runtime_error("TLS set-up failed");
  // The value 2 means X.509 version 3, because the field counts from zero. Version 3 is required
  // for the subjectAltName extension added below.
  X509_set_version(cert.get(), 2);
  ASN1_INTEGER_set(X509_get_serialNumber(cert.get()), 1);
  X509_gmtime_adj(X509_getm_notBefore(cert.get()), -3600);
  X509_gmtime_adj(X509_getm_notAfter(cert.get()), 86400);
  X509_set_pubkey(cert.get(), key.get());
  X509_NAME* name = X509_get_subject_name(cert.get());
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                             reinterpret_cast<const unsigned char*>("127.0.0.1"), -1, -1, 0);
  // The issuer is the same name as the subject, and the certificate is signed below with its own
  // key. This makes it self-signed.
  X509_set_issuer_name(cert.get(), name);
  X509V3_CTX v3;
  X509V3_set_ctx_nodb(&v3);
  X509V3_set_ctx(&v3, cert.get(), cert.get(), nullptr, nullptr, 0);
  Extension alt_names(
      X509V3_EXT_conf_nid(nullptr, &v3, NID_subject_alt_name, "IP:127.0.0.1,DNS:localhost"));
  if (!alt_names || !X509_add_ext(cert.get(), alt_names.get(), -1) ||
      !X509_sign(cert.get(), key.get(), EVP_sha256()) ||
      SSL_CTX_use_certificate(context.get(), cert.get()) != 1 ||
      SSL_CTX_use_PrivateKey(context.get(), key.get()) != 1) {
    throw std::runtime_error("certificate set-up failed");
  }
  return context;
}

// Reads from the connection into `buffer` until it holds at least `size` bytes; false at the end
// of the stream or on an error.
bool read_at_least(SSL* ssl, std::string& buffer, size_t size) {
  // Reads up to 16 KiB at a time, so the buffer can end up holding more than `size` bytes. Those
  // extra bytes stay in the buffer for the next request.
  char chunk[16384];
  while (buffer.size() < size) {
    int n = SSL_read(ssl, chunk, sizeof chunk);
    if (n <= 0) return false;
    buffer.append(chunk, static_cast<size_t>(n));
  }
  return true;
}

bool write_all(SSL* ssl, std::string_view data) {
  while (!data.empty()) {
    int n = SSL_write(ssl, data.data(), static_cast<int>(data.size()));
    if (n <= 0) return false;
    data.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}

// Reads one request (head, then a Content-Length body) from the front of `buffer`, reading more
// from the connection as needed; the bytes of later requests stay in `buffer`.
bool read_request(SSL* ssl, std::string& buffer, RecordedRequest& request) {
  size_t head_end;
  // Asking for size()+1 bytes makes read_at_least return after any single successful SSL_read. The
  // blank line is then searched for again.
  while ((head_end = buffer.find("\r\n\r\n")) == std::string::npos) {
    if (!read_at_least(ssl, buffer, buffer.size() + 1)) return false;
  }
  std::string_view head(buffer.data(), head_end);
  size_t line_end = head.find("\r\n");
  std::string_view request_line = head.substr(0, line_end);
  // The method is the text before the first space and the target the text up to the second space.
  // For example, "GET /a?b HTTP/1.1" gives "GET" and "/a?b".
  size_t first_space = request_line.find(' ');
  size_t second_space = request_line.find(' ', first_space + 1);
  request.method = std::string(request_line.substr(0, first_space));
  request.target =
      std::string(request_line.substr(first_space + 1, second_space - first_space - 1));
  // Each header line runs from after one CR LF to the next CR LF. For the last line, find returns
  // npos, so substr takes the rest of the head, and the npos then ends the loop.
  while (line_end != std::string_view::npos && line_end < head.size()) {
    size_t start = line_end + 2;
    line_end = head.find("\r\n", start);
    request.header_lines.emplace_back(head.substr(start, line_end - start));
  }
  std::string length_text = request.header("Content-Length");
  size_t body_length = 0;
  // If Content-Length is absent or not a number, from_chars writes nothing and body_length stays
  // 0.
  std::from_chars(length_text.data(), length_text.data() + length_text.size(), body_length);
  // The total counts the four bytes of the blank line. A head ending at 100 with a body of 5 bytes
  // gives 109 bytes. Erasing them leaves any pipelined request at the front of the buffer.
  size_t total = head_end + 4 + body_length;
  if (!read_at_least(ssl, buffer, total)) return false;
  request.body = buffer.substr(head_end + 4, body_length);
  request.raw = buffer.substr(0, total);
  buffer.erase(0, total);
  return true;
}

std::string status_line(const CannedAnswer& answer) {
  return "HTTP/1.1 " + std::to_string(answer.status) + " " + answer.reason + "\r\n";
}

std::string answer_head(const CannedAnswer& answer) {
  std::string head = status_line(answer);
  for (const std::string& line : answer.header_lines) head += line + "\r\n";
  // A flood_body answer carries no Content-Length, so the client cannot tell where the body ends.
  if (answer.misbehaviour != Misbehaviour::flood_body) {
    head += "Content-Length: " + std::to_string(answer.body.size()) + "\r\n";
  }
  return head + "\r\n";
}

// The same text written over and over, in large writes, until a write fails.
void write_endlessly(SSL* ssl, std::string_view piece) {
  std::string chunk;
  while (chunk.size() < 65536) chunk.append(piece.empty() ? std::string_view("x") : piece);
  // Returns only once a write fails, that is, when the client hangs up or the destructor shuts the
  // socket down.
  while (write_all(ssl, chunk)) {
  }
}

}  // namespace

// Holds the one TLS context that every connection of this recorder uses.
struct HttpsRecorder::Tls {
  Context context = make_context();
};

HttpsRecorder::HttpsRecorder(int port) : tls_(std::make_unique<Tls>()) {
  std::signal(SIGPIPE, SIG_IGN);  // a client that hangs up must not end the test process
  const LoopbackListener listener = listen_on_loopback(port);
  listener_ = listener.fd;
  port_ = listener.port;
  // The thread is started last because accept_loop reads listener_ and uses tls_.
  acceptor_ = std::thread([this] { accept_loop(); });
}

HttpsRecorder::~HttpsRecorder() {
  // stopping_ is set before the shutdown, so accept_loop sees it as soon as accept wakes. The
  // listener is closed only after the join, so accept never runs on a closed descriptor.
  stopping_ = true;
  shutdown(listener_, SHUT_RDWR);  // wakes the blocked accept
  acceptor_.join();
  close(listener_);
  {
    std::lock_guard lock(mutex_);
    for (int fd : open_sockets_) shutdown(fd, SHUT_RDWR);  // wakes blocked reads and writes
  }
  // The workers are joined without holding the mutex because each worker locks it to remove its
  // socket before returning; joining under the lock would deadlock.
  for (Worker& worker : workers_) worker.thread.join();
}

// Called with the mutex held. A worker that has flagged itself done is about to return.
void HttpsRecorder::reap_finished_workers() {
  // A worker whose flag is set is joined before it is erased, because destroying a joinable
  // std::thread ends the process. Its flag is set only after serve has returned, so the join
  // finishes quickly.
  std::erase_if(workers_, [](Worker& worker) {
    if (!*worker.done) return false;
    worker.thread.join();
    return true;
  });
}

int HttpsRecorder::connection_count() const { return connections_accepted_; }

void HttpsRecorder::set_answer(std::string_view path, CannedAnswer answer) {
  std::lock_guard lock(mutex_);
  answers_[std::string(path)] = std::move(answer);
}

void HttpsRecorder::set_default_answer(CannedAnswer answer) {
  std::lock_guard lock(mutex_);
  default_answer_ = std::move(answer);
}

void HttpsRecorder::set_observer(std::function<void(const RecordedRequest&)> observer) {
  std::lock_guard lock(mutex_);
  observer_ = std::move(observer);
}

std::vector<RecordedRequest> HttpsRecorder::requests() const {
  std::lock_guard lock(mutex_);
  return requests_;
}

CannedAnswer HttpsRecorder::answer_for(std::string_view target) const {
  std::lock_guard lock(mutex_);
  // The lookup drops the query, so "/a?x=1" finds the answer set for "/a". A copy is returned so
  // the caller can use it after the lock is released.
  auto found = answers_.find(target.substr(0, target.find('?')));
  return found == answers_.end() ? default_answer_ : found->second;
}

// The observer is copied under the lock and called outside it. This way an observer can call
// set_answer or requests() without deadlocking, and a concurrent set_observer cannot destroy it
// mid-call.
void HttpsRecorder::record(const RecordedRequest& request) {
  std::function<void(const RecordedRequest&)> observer;
  {
    std::lock_guard lock(mutex_);
    requests_.push_back(request);
    observer = observer_;
  }
  if (observer) observer(request);
}

void HttpsRecorder::accept_loop() {
  for (;;) {
    int fd = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
    // The destructor's shutdown makes accept return, so stopping_ is checked first. A connection
    // accepted during that race is closed.
    if (stopping_) {
      if (fd >= 0) close(fd);
      return;
    }
    if (fd < 0) continue;
    int on = 1;  // answers go out at once, not after the client's delayed acknowledgement
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    ++connections_accepted_;
    // The lock is held for the rest of this pass. Finished workers are reaped before a new one is
    // added, which keeps workers_ from growing with dead threads.
    std::lock_guard lock(mutex_);
    reap_finished_workers();
    open_sockets_.push_back(fd);
    // The flag is shared between the thread and its Worker entry. It therefore stays at one
    // address even when workers_ reallocates and moves the entry.
    auto done = std::make_shared<std::atomic<bool>>(false);
    workers_.push_back({std::thread([this, fd, done] {
                          serve(fd);
                          *done = true;
                        }),
                        done});
  }
}

// Waits while the client keeps the connection open, up to `milliseconds` (-1: as long as it
// does). False once the client has gone or the server is stopping.
bool HttpsRecorder::wait_while_running(int fd, int milliseconds) const {
  // Polls in 10 ms steps and counts each step as 10 ms, so the wait is approximate. A limit of
  // 1000 means about 100 polls.
  for (int waited = 0; milliseconds < 0 || waited < milliseconds; waited += 10) {
    if (stopping_) return false;
    pollfd watch{.fd = fd, .events = POLLIN, .revents = 0};
    if (poll(&watch, 1, 10) > 0) {
      char byte;
      // A peek returning 0 means the client closed the connection. Any pending byte stays unread.
      // The sleep is needed because poll returns at once while bytes are pending.
      if (recv(fd, &byte, 1, MSG_PEEK | MSG_DONTWAIT) <= 0) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));  // bytes pending: do not spin
    }
  }
  return !stopping_;
}

// Answers badly; the connection is closed afterwards.
void HttpsRecorder::misbehave(SSL* ssl, int fd, const CannedAnswer& answer) const {
  const std::string head = answer_head(answer);
  // Half the body rounds down: a 9-byte body gives its first 4 bytes.
  const std::string_view half = std::string_view(answer.body).substr(0, answer.body.size() / 2);
  switch (answer.misbehaviour) {
    case Misbehaviour::none:
      return;
    case Misbehaviour::silent:
      // No answer is ever written. The wait ends only when the client hangs up or the recorder
      // stops.
      wait_while_running(fd, -1);
      return;
    case Misbehaviour::stall_mid_body:
      if (write_all(ssl, head) && write_all(ssl, half)) wait_while_running(fd, -1);
      return;
    case Misbehaviour::close_mid_body:
      if (write_all(ssl, head)) write_all(ssl, half);
      return;
    case Misbehaviour::drip: {
      const std::string whole = head + answer.body;
      // Every byte is followed by a wait of drip_interval_ms. The drip stops early if the client
      // leaves or the server stops.
      for (char byte : whole) {
        if (!write_all(ssl, std::string_view(&byte, 1)) ||
            !wait_while_running(fd, answer.drip_interval_ms)) {
          return;
        }
      }
      return;
    }
    case Misbehaviour::flood_body:
      if (write_all(ssl, head)) write_endlessly(ssl, answer.body);
      return;
    case Misbehaviour::flood_head:
      // Only the status line goes out before the flood, so the head never reaches its closing
      // blank line.
      if (write_all(ssl, status_line(answer))) {
        write_endlessly(ssl, "X-Flood: " + answer.body + "\r\n");
      }
      return;
  }
}

void HttpsRecorder::serve(int fd) {
  Connection ssl(SSL_new(tls_->context.get()));
  // When the handshake fails, the request loop is skipped, but the socket is still cleaned up
  // below.
  if (ssl && SSL_set_fd(ssl.get(), fd) == 1 && SSL_accept(ssl.get()) == 1) {
    std::string buffer;
    RecordedRequest request;
    while (read_request(ssl.get(), buffer, request)) {
      request.resumed_tls_session = SSL_session_reused(ssl.get()) == 1;
      record(request);
      CannedAnswer answer = answer_for(request.target);
      // The delay is waited out with wait_while_running, so a client hanging up or the destructor
      // ends it early, along with the connection.
      if (answer.delay_ms > 0 && !wait_while_running(fd, answer.delay_ms)) break;
      if (answer.misbehaviour != Misbehaviour::none) {
        misbehave(ssl.get(), fd, answer);
        break;
      }
      bool keep = write_all(ssl.get(), answer_head(answer)) &&
                  (request.method == "HEAD" || write_all(ssl.get(), answer.body));
      // header() returns "" when the header is absent, so only an explicit "close" ends a
      // connection that is still working.
      if (!keep || strcasecmp(request.header("Connection").c_str(), "close") == 0) break;
      // The request is reset because read_request appends header lines and would otherwise keep
      // those of earlier requests.
      request = {};
    }
    SSL_shutdown(ssl.get());
  }
  // Clears this thread's OpenSSL error queue, which may hold entries left by a failed handshake or
  // read.
  ERR_clear_error();
  std::lock_guard lock(mutex_);
  // The descriptor is removed from the list before it is closed. This keeps the destructor from
  // shutting down a number the system may already have reused for another socket.
  open_sockets_.erase(std::find(open_sockets_.begin(), open_sockets_.end(), fd));
  close(fd);
}

}  // namespace tts_test
