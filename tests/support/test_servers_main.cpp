// tts-test-servers: runs the test servers (recording HTTPS servers, proxies, mute ports) for a
// Windows test program under Wine, which reaches this program's control port on the loopback they
// share and speaks the protocol of test_server_protocol.h.
//
// Prints "port <n>" on its first line once it listens on 127.0.0.1, then serves every control
// connection on a thread of its own until SIGTERM or SIGINT, when it stops the servers its clients
// left open.
//
//   tts-test-servers     # port 40123
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <iostream>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <variant>

#include "https_recorder.h"
#include "local_proxy.h"
#include "loopback_listener.h"
#include "mute_listener.h"
#include "test_server_protocol.h"

namespace {

using tts_test::Message;

using Server =
    std::variant<std::unique_ptr<tts_test::HttpsRecorder>, std::unique_ptr<tts_test::LocalProxy>,
                 std::unique_ptr<tts_test::MuteListener>>;

// Every server any connection opened, by the id its opener was given.
class Servers {
 public:
  template <typename Kind, typename... Arguments>
  Message open(const Arguments&... arguments) {
    auto server = std::make_unique<Kind>(arguments...);
    const int port = server->port();
    std::lock_guard lock(mutex_);
    const int id = ++last_id_;
    servers_.emplace(id, std::move(server));
    return {"ok", std::to_string(id), std::to_string(port)};
  }

  // Runs `use` on the server of that id when it is of that kind; an error reply otherwise.
  template <typename Kind, typename Use>
  Message with(const std::string& id, Use use) {
    std::lock_guard lock(mutex_);
    const auto found = servers_.find(std::atoi(id.c_str()));
    if (found == servers_.end()) return {"error", "no server " + id};
    auto* server = std::get_if<std::unique_ptr<Kind>>(&found->second);
    if (server == nullptr) return {"error", "server " + id + " is of another kind"};
    return use(**server);
  }

  Message close(const std::string& id) {
    Server closed;
    std::lock_guard lock(mutex_);
    const auto found = servers_.find(std::atoi(id.c_str()));
    if (found == servers_.end()) return {"error", "no server " + id};
    closed = std::move(found->second);
    servers_.erase(found);
    return {"ok"};
  }

  // Stops every server still open (a proxy is a process of its own, which must not outlive this).
  void close_all() {
    std::map<int, Server> closed;
    std::lock_guard lock(mutex_);
    closed.swap(servers_);
  }

 private:
  std::mutex mutex_;
  int last_id_ = 0;
  std::map<int, Server> servers_;
};

Message answer(Servers& servers, const Message& request) {
  using tts_test::HttpsRecorder;
  const std::string& command = request[0];
  const auto argument = [&](std::size_t i) { return i < request.size() ? request[i] : ""; };
  if (command == "open") return servers.open<HttpsRecorder>(std::atoi(argument(1).c_str()));
  if (command == "answer" || command == "default") {
    std::size_t at = command == "answer" ? 3 : 2;
    const std::optional<tts_test::CannedAnswer> canned = tts_test::take_answer(request, at);
    if (!canned) return {"error", "malformed answer"};
    return servers.with<HttpsRecorder>(argument(1), [&](HttpsRecorder& recorder) {
      if (command == "answer") {
        recorder.set_answer(argument(2), *canned);
      } else {
        recorder.set_default_answer(*canned);
      }
      return Message{"ok"};
    });
  }
  if (command == "requests") {
    return servers.with<HttpsRecorder>(argument(1), [](HttpsRecorder& recorder) {
      Message reply{"ok"};
      for (const tts_test::RecordedRequest& recorded : recorder.requests()) {
        tts_test::append_request(reply, recorded);
      }
      return reply;
    });
  }
  if (command == "connections") {
    return servers.with<HttpsRecorder>(argument(1), [](HttpsRecorder& recorder) {
      return Message{"ok", std::to_string(recorder.connection_count())};
    });
  }
  if (command == "proxy") return servers.open<tts_test::LocalProxy>(argument(1), argument(2));
  if (command == "log") {
    return servers.with<tts_test::LocalProxy>(argument(1), [](tts_test::LocalProxy& proxy) {
      return Message{"ok", proxy.log()};
    });
  }
  if (command == "mute") return servers.open<tts_test::MuteListener>();
  if (command == "reached") {
    return servers.with<tts_test::MuteListener>(argument(1), [](tts_test::MuteListener& mute) {
      return Message{"ok", mute.was_reached() ? "1" : "0"};
    });
  }
  if (command == "close") return servers.close(argument(1));
  if (command == "free-port") return {"ok", std::to_string(tts_test::free_loopback_port())};
  return {"error", "unknown command " + command};
}

bool read_exactly(int fd, char* buffer, std::size_t size) {
  while (size > 0) {
    const ssize_t got = read(fd, buffer, size);
    if (got <= 0) return false;
    buffer += got;
    size -= static_cast<std::size_t>(got);
  }
  return true;
}

bool write_all(int fd, const std::string& bytes) {
  std::size_t written = 0;
  while (written < bytes.size()) {
    const ssize_t put = send(fd, bytes.data() + written, bytes.size() - written, MSG_NOSIGNAL);
    if (put <= 0) return false;
    written += static_cast<std::size_t>(put);
  }
  return true;
}

// One control connection: requests in turn until the client hangs up.
void serve(Servers& servers, int fd) {
  for (;;) {
    const std::optional<Message> request = tts_test::read_message(
        [fd](char* buffer, std::size_t size) { return read_exactly(fd, buffer, size); });
    if (!request || request->empty()) break;
    Message reply;
    try {
      reply = answer(servers, *request);
    } catch (const std::exception& failure) {
      reply = {"error", failure.what()};
    }
    if (!write_all(fd, tts_test::frame(reply))) break;
  }
  close(fd);
}

}  // namespace

int main() {
  sigset_t stop_signals;
  sigemptyset(&stop_signals);
  sigaddset(&stop_signals, SIGTERM);
  sigaddset(&stop_signals, SIGINT);
  pthread_sigmask(SIG_BLOCK, &stop_signals, nullptr);  // the threads inherit the mask

  int listener = -1;
  try {
    const tts_test::LoopbackListener control = tts_test::listen_on_loopback();
    listener = control.fd;
    std::cout << "port " << control.port << std::endl;
  } catch (const std::exception& failure) {
    std::cerr << "tts-test-servers: " << failure.what() << "\n";
    return 1;
  }

  // Never destroyed: connection threads may still use it while the process ends.
  auto* servers = new Servers;
  std::thread([listener, servers] {
    for (;;) {
      const int connection = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
      if (connection >= 0) std::thread(serve, std::ref(*servers), connection).detach();
    }
  }).detach();

  int received = 0;
  sigwait(&stop_signals, &received);
  servers->close_all();
  std::_Exit(0);  // the connection threads may still be reading: nothing is torn down under them
}
