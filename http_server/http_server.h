// An HTTP/1.1 server: one event-loop thread serves every connection of its listening sockets
// (plain or TLS), so a slow or idle client costs a descriptor and a few kilobytes, never a thread.
// Handlers run on the loop and must not block: work that takes long goes elsewhere with the Reply;
// a handler that throws is logged and its request answered 500. Connections are limited per client
// address and in all; each refusal is logged.
//
//   std::vector<Listener> listeners;
//   listeners.push_back({std::move(https_socket), tls->get(), handler});
//   std::string error;
//   auto server = HttpServer::create(std::move(listeners), ServerSettings{}, error);
//   std::thread loop([&] { server->run(); });
//   server->stop(); loop.join();
#pragma once

#include <openssl/ssl.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "http_server/connection.h"
#include "http_server/server_exchange.h"
#include "http_server/server_settings.h"
#include "http_server/unique_fd.h"

namespace http_server {

struct Listener {
  UniqueFd socket;         // listening, non-blocking
  SSL_CTX* tls = nullptr;  // nullptr: plain HTTP
  Handler handler;
};

class HttpServer {
 public:
  // Nothing, with the reason in `error`, when the loop's descriptors cannot be made.
  static std::unique_ptr<HttpServer> create(std::vector<Listener> listeners,
                                            const ServerSettings& settings, std::string& error);
  ~HttpServer();
  HttpServer(const HttpServer&) = delete;
  HttpServer& operator=(const HttpServer&) = delete;

  // Serves until stop(), or until no connection has been open for settings.exit_when_idle.
  // Connections still open then are closed.
  void run();
  // Safe from any thread, also before run().
  void stop();

 private:
  using Clock = std::chrono::steady_clock;
  HttpServer(std::vector<Listener> listeners, const ServerSettings& settings, UniqueFd epoll);
  void accept_from(std::size_t listener, Clock::time_point now);
  void admit(UniqueFd socket, const std::string& client, std::size_t listener,
             Clock::time_point now);
  void update(std::uint64_t id, Connection::Wait wait);
  void close(std::uint64_t id);
  void deliver_answers(Clock::time_point now);
  void sweep(Clock::time_point now);
  void watch(int fd, std::uint64_t tag, std::uint32_t events, int operation);
  // Adds the listening sockets to the loop, or takes them off while accepting is paused.
  void watch_listeners(int operation);

  std::vector<Listener> listeners_;
  const ServerSettings settings_;
  UniqueFd epoll_;
  std::shared_ptr<ReplyMailbox> mailbox_;
  std::atomic<bool> stopping_{false};
  struct Open {
    std::unique_ptr<Connection> connection;
    std::uint32_t events;  // what the loop watches the socket for
  };
  std::unordered_map<std::uint64_t, Open> connections_;
  std::unordered_map<std::string, std::size_t> per_client_;
  std::uint64_t next_id_;
  bool accepting_paused_ = false;  // out of descriptors: accept again at the next sweep
  Clock::time_point idle_since_;
};

}  // namespace http_server
