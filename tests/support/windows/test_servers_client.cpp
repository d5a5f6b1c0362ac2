// The test servers in a Windows test program under Wine: each object asks tts-test-servers, which
// the test run started on the Linux side and whose control port it names in TTS_TEST_SERVERS_PORT,
// to run the server for it there (test_server_protocol.h). A server that cannot be had throws, as
// one that cannot listen does on Linux.
#include <winsock2.h>
#include <ws2tcpip.h>

#include <cstdlib>
#include <mutex>
#include <stdexcept>
#include <string>

#include "https_recorder.h"
#include "local_proxy.h"
#include "mute_listener.h"
#include "test_server_protocol.h"

namespace tts_test {
namespace {

// One connection for the whole program, taken in turns.
class Control {
 public:
  static Control& instance() {
    static Control* const control = new Control;  // never destroyed: servers close at exit
    return *control;
  }

  // The reply's results (the fields after "ok"); throws on an error reply or a lost connection.
  Message call(const Message& request) {
    std::lock_guard lock(mutex_);
    const std::string bytes = frame(request);
    if (!send_all(bytes)) throw std::runtime_error("tts-test-servers cannot be reached");
    std::optional<Message> reply = read_message(
        [this](char* buffer, std::size_t size) { return receive_exactly(buffer, size); });
    if (!reply || reply->empty()) throw std::runtime_error("tts-test-servers did not answer");
    if ((*reply)[0] != "ok") {
      throw std::runtime_error("tts-test-servers: " + (reply->size() > 1 ? (*reply)[1] : ""));
    }
    reply->erase(reply->begin());
    return *reply;
  }

 private:
  Control() {
    WSADATA data;
    const char* port = std::getenv("TTS_TEST_SERVERS_PORT");
    if (port == nullptr || WSAStartup(MAKEWORD(2, 2), &data) != 0) return;
    socket_ = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<u_short>(std::atoi(port)));
    if (socket_ != INVALID_SOCKET &&
        connect(socket_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
      closesocket(socket_);
      socket_ = INVALID_SOCKET;
    }
  }

  bool send_all(const std::string& bytes) {
    std::size_t sent = 0;
    while (socket_ != INVALID_SOCKET && sent < bytes.size()) {
      const int put = send(socket_, bytes.data() + sent, static_cast<int>(bytes.size() - sent), 0);
      if (put <= 0) return false;
      sent += static_cast<std::size_t>(put);
    }
    return socket_ != INVALID_SOCKET;
  }

  bool receive_exactly(char* buffer, std::size_t size) {
    while (size > 0) {
      const int got = recv(socket_, buffer, static_cast<int>(size), 0);
      if (got <= 0) return false;
      buffer += got;
      size -= static_cast<std::size_t>(got);
    }
    return true;
  }

  std::mutex mutex_;
  SOCKET socket_ = INVALID_SOCKET;
};

Message call(const Message& request) { return Control::instance().call(request); }

// The id and port of a server just opened.
std::pair<int, int> opened(const Message& results) {
  if (results.size() < 2) throw std::runtime_error("tts-test-servers: no id and port");
  return {std::atoi(results[0].c_str()), std::atoi(results[1].c_str())};
}

// Closing may fail only when the servers' program is gone, which the next call reports.
void close_quietly(int id) {
  try {
    call({"close", std::to_string(id)});
  } catch (const std::exception&) {
  }
}

}  // namespace

HttpsRecorder::HttpsRecorder(int port) {
  std::tie(id_, port_) = opened(call({"open", std::to_string(port)}));
}

HttpsRecorder::~HttpsRecorder() { close_quietly(id_); }

void HttpsRecorder::set_answer(std::string_view path, CannedAnswer answer) {
  Message request{"answer", std::to_string(id_), std::string(path)};
  append_answer(request, answer);
  call(request);
}

void HttpsRecorder::set_default_answer(CannedAnswer answer) {
  Message request{"default", std::to_string(id_)};
  append_answer(request, answer);
  call(request);
}

std::vector<RecordedRequest> HttpsRecorder::requests() const {
  const Message results = call({"requests", std::to_string(id_)});
  std::vector<RecordedRequest> requests;
  std::size_t at = 0;
  while (at < results.size()) {
    std::optional<RecordedRequest> request = take_request(results, at);
    if (!request) throw std::runtime_error("tts-test-servers: a malformed request");
    requests.push_back(std::move(*request));
  }
  return requests;
}

int HttpsRecorder::connection_count() const {
  const Message results = call({"connections", std::to_string(id_)});
  return results.empty() ? 0 : std::atoi(results[0].c_str());
}

LocalProxy::LocalProxy(const std::string& user, const std::string& password) {
  std::tie(id_, port_) = opened(call({"proxy", user, password}));
}

LocalProxy::~LocalProxy() { close_quietly(id_); }

std::string LocalProxy::log() const {
  const Message results = call({"log", std::to_string(id_)});
  return results.empty() ? "" : results[0];
}

MuteListener::MuteListener() { std::tie(id_, port_) = opened(call({"mute"})); }

MuteListener::~MuteListener() { close_quietly(id_); }

bool MuteListener::was_reached() {
  const Message results = call({"reached", std::to_string(id_)});
  return !results.empty() && results[0] == "1";
}

int free_loopback_port() {
  const Message results = call({"free-port"});
  if (results.empty()) throw std::runtime_error("tts-test-servers: no port");
  return std::atoi(results[0].c_str());
}

}  // namespace tts_test
