// The HTTP server in the test's own process, on a plain loopback port the system picks, with a
// handler of the test's and its event loop on a thread of its own until the test ends.
//
//   LoopServer server([](Request& request, Reply reply) { reply.send(text_response(200, "ok\n"));
//   },
//                     ServerSettings{.head = 500ms});
//   ASSERT_TRUE(server.ok()) << server.error();
//   RawConnection c(server.port(), {.tls = false});
#pragma once

#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "http_server/http_server.h"
#include "http_server/listening_socket.h"

namespace http_server_test {

class LoopServer {
 public:
  LoopServer(http_server::Handler handler, const http_server::ServerSettings& settings) {
    http_server::UniqueFd socket = http_server::listen_on("127.0.0.1", 0, error_);
    if (!socket) return;
    port_ = http_server::local_port(socket.get());
    std::vector<http_server::Listener> listeners;
    listeners.push_back({std::move(socket), nullptr, std::move(handler)});
    server_ = http_server::HttpServer::create(std::move(listeners), settings, error_);
    if (server_) loop_ = std::thread([this] { server_->run(); });
  }
  ~LoopServer() {
    if (server_) server_->stop();
    if (loop_.joinable()) loop_.join();
  }
  LoopServer(const LoopServer&) = delete;
  LoopServer& operator=(const LoopServer&) = delete;

  bool ok() const { return server_ != nullptr; }
  const std::string& error() const { return error_; }
  int port() const { return port_; }

 private:
  std::string error_;
  int port_ = 0;
  std::unique_ptr<http_server::HttpServer> server_;
  std::thread loop_;
};

}  // namespace http_server_test
