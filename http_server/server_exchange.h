// What the HTTP server hands a request handler: the request, read whole, and a Reply to answer it
// with, at once or later from any thread. A Reply that goes unanswered answers 500 when it is
// destroyed, so no client waits for an answer that no one will give.
//
//   server handler: [](Request& request, Reply reply) {
//     if (request.head.path() == "/slow") return pool.run([reply = std::move(reply)]() mutable {
//       reply.send(text_response(200, "done\n"));
//     });
//     reply.send(text_response(404, "not found\n"));
//   }
#pragma once

#include <sys/eventfd.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "http_server/request_head.h"
#include "http_server/server_response.h"
#include "http_server/unique_fd.h"

namespace http_server {

struct Request {
  std::string client;  // the peer's address, e.g. "127.0.0.1"
  RequestHead head;
  std::string body;
  bool body_over_cap = false;  // the body passed the server's cap and was not kept; `body` is empty
};

// Answers travel from any thread to the server's event loop through here; the loop polls fd().
// An answer given on the loop's own thread (while its handler runs) wakes nothing: the loop takes
// it at once with take_for().
class ReplyMailbox {
 public:
  ReplyMailbox() : wake_(::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)) {}
  bool ok() const { return static_cast<bool>(wake_); }
  int fd() const { return wake_.get(); }
  // The thread whose answers need no wake-up; called by the loop as it starts.
  void set_loop_thread(std::thread::id loop) { loop_ = loop; }
  void post(std::uint64_t connection, Response response);
  // Everything posted so far, oldest first.
  std::vector<std::pair<std::uint64_t, Response>> take();
  // The answer posted for this connection, if there is one.
  std::optional<Response> take_for(std::uint64_t connection);
  // Makes fd() readable without posting anything.
  void wake();

 private:
  UniqueFd wake_;
  std::atomic<std::thread::id> loop_{};
  std::mutex mutex_;
  std::vector<std::pair<std::uint64_t, Response>> posted_;
};

class Reply {
 public:
  Reply(std::shared_ptr<ReplyMailbox> mailbox, std::uint64_t connection)
      : mailbox_(std::move(mailbox)), connection_(connection) {}
  Reply(Reply&&) = default;
  Reply& operator=(Reply&&) = delete;
  ~Reply();

  // Sends the answer; only the first call counts.
  void send(Response response);

 private:
  std::shared_ptr<ReplyMailbox> mailbox_;
  std::uint64_t connection_;
};

using Handler = std::function<void(Request& request, Reply reply)>;

}  // namespace http_server
