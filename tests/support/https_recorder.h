// A small HTTPS server for tests: it records every request byte for byte and answers as the test
// tells it, including misbehaving (a delay, silence, a body cut short, an answer dripped a byte at
// a time, an endless head or body). Redirects are canned answers with a Location header.
//
// It listens on 127.0.0.1 on a port the system picks (or on a given one, for a program whose
// server address is compiled in), with a throwaway self-signed certificate
// for 127.0.0.1 made when it starts (clients must be told to accept an unknown authority). Each
// connection runs on its own thread; requests on one connection are served in turn.
//
//   tts_test::HttpsRecorder server;
//   server.set_answer("/redirect", {.status = 302, .header_lines = {"Location: /final"}});
//   server.set_answer("/final", {.body = "done"});
//   ... request server.url("/redirect") ...
//   EXPECT_EQ(server.requests().back().target, "/final");
#pragma once

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

struct ssl_st;  // OpenSSL's connection, SSL

namespace tts_test {

struct RecordedRequest {
  std::string method;
  std::string target;
  std::vector<std::string> header_lines;  // as received, in order, without CR LF
  std::string body;
  std::string raw;                   // the request exactly as it arrived: head and body
  bool resumed_tls_session = false;  // the connection resumed an earlier TLS session

  // The value of the first header of that name (any letter case), blanks trimmed; "" if none.
  std::string header(std::string_view name) const;
  // The names of the header lines, in order.
  std::vector<std::string> header_names() const;
};

enum class Misbehaviour {
  none,
  silent,          // read the request, then never answer (until the client gives up)
  stall_mid_body,  // send the head and half the body, then fall silent
  close_mid_body,  // send the head and half the body, then close the connection
  drip,            // send head and body one byte at a time, drip_interval_ms apart
  flood_body,      // send the head, then the body over and over until the client hangs up
  flood_head,      // send the status line, then header lines "X-Flood: <body>" without end
};

struct CannedAnswer {
  int status = 200;
  std::string reason = "OK";
  // "Name: value"; Content-Length is added, except to a flood (which sends only these).
  std::vector<std::string> header_lines{};
  std::string body{};
  int delay_ms = 0;  // before answering
  Misbehaviour misbehaviour = Misbehaviour::none;
  int drip_interval_ms = 1000;
};

class HttpsRecorder {
 public:
  // Port 0 lets the system pick a free port; any other port must be free (throws otherwise).
  explicit HttpsRecorder(int port = 0);
  ~HttpsRecorder();
  HttpsRecorder(const HttpsRecorder&) = delete;
  HttpsRecorder& operator=(const HttpsRecorder&) = delete;

  int port() const { return port_; }
  // "https://127.0.0.1:<port>" followed by the target.
  std::string url(std::string_view target = "/") const {
    return "https://127.0.0.1:" + std::to_string(port_) + std::string(target);
  }

  // The answer for requests whose path (the target without its query) is `path`; requests to any
  // other path get the default answer (200, empty body, until changed).
  void set_answer(std::string_view path, CannedAnswer answer);
  void set_default_answer(CannedAnswer answer);
  // Called on the connection's thread with each request once it has been read in full (not in
  // Windows test programs, whose server runs in another process).
  void set_observer(std::function<void(const RecordedRequest&)> observer);

  std::vector<RecordedRequest> requests() const;
  int connection_count() const;

 private:
#ifdef _WIN32
  // In a Windows test program the server runs on the Linux side of the test run, in
  // tts-test-servers (test_server_protocol.h); this is its id there.
  int id_ = 0;
  int port_ = 0;
#else
  void accept_loop();
  void serve(int fd);
  CannedAnswer answer_for(std::string_view target) const;
  void record(const RecordedRequest& request);
  bool wait_while_running(int fd, int milliseconds) const;
  void misbehave(ssl_st* ssl, int fd, const CannedAnswer& answer) const;

  struct Tls;
  std::unique_ptr<Tls> tls_;
  int listener_ = -1;
  int port_ = 0;
  std::atomic<bool> stopping_{false};
  std::atomic<int> connections_accepted_{0};
  mutable std::mutex mutex_;
  std::map<std::string, CannedAnswer, std::less<> > answers_;
  CannedAnswer default_answer_;
  std::function<void(const RecordedRequest&)> observer_;
  std::vector<RecordedRequest> requests_;
  std::vector<int> open_sockets_;
  struct Worker {
    std::thread thread;
    std::shared_ptr<std::atomic<bool> > done;
  };
  void reap_finished_workers();
  std::vector<Worker> workers_;
  std::thread acceptor_;
#endif
};

}  // namespace tts_test
