/*
 * Carries answers from handlers to the event loop: Reply posts at most once into the shared
 * ReplyMailbox, which queues under a mutex and bumps an eventfd the loop polls, unless the poster
 * is the loop's own thread.
 */
#include "http_server/server_exchange.h"

#include <unistd.h>

namespace http_server {

void ReplyMailbox::post(std::uint64_t connection, Response response) {
  {
    const std::lock_guard lock(mutex_);
    posted_.emplace_back(connection, std::move(response));
  }
  if (std::this_thread::get_id() != loop_.load()) wake();
}

void ReplyMailbox::wake() {
  const std::uint64_t one = 1;
  [[maybe_unused]] const ssize_t ignored =
      ::write(wake_.get(), &one, sizeof one);  // full only at 2^64 - 2
}

std::vector<std::pair<std::uint64_t, Response>> ReplyMailbox::take() {
  std::uint64_t count = 0;
  // Reading resets the eventfd's counter so fd() stops being readable; with nothing written, the
  // non-blocking read fails and is ignored.
  [[maybe_unused]] const ssize_t ignored = ::read(wake_.get(), &count, sizeof count);
  const std::lock_guard lock(mutex_);
  return std::exchange(posted_, {});
}

std::optional<Response> ReplyMailbox::take_for(std::uint64_t connection) {
  const std::lock_guard lock(mutex_);
  for (auto it = posted_.begin(); it != posted_.end(); ++it) {
    if (it->first != connection) continue;
    Response response = std::move(it->second);
    posted_.erase(it);
    return response;
  }
  return std::nullopt;
}

Reply::~Reply() {
  // A moved-from Reply holds no mailbox, so only its last owner can answer 500.
  if (mailbox_) send(text_response(500, "no answer\n"));
}

void Reply::send(Response response) {
  if (!mailbox_) return;
  mailbox_->post(connection_, std::move(response));
  mailbox_.reset();
}

}  // namespace http_server
