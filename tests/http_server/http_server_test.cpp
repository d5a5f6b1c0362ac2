// The HTTP server alone, in this process on a plain loopback port, with a handler of the test's
// own: the ways a handler may answer (at once, later from another thread, not at all, by
// throwing), and the deadline of each phase of a connection, which no pace of bytes stretches.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "tests/http_server/loop_server.h"
#include "tests/http_server/raw_connection.h"

namespace http_server {
namespace {

using namespace std::chrono_literals;
using http_server_test::HttpAnswer;
using http_server_test::LoopServer;
using http_server_test::RawConnection;

constexpr auto DEADLINE = 500ms;

class HttpServerTest : public testing::Test {
 protected:
  void SetUp() override {
    server_ = std::make_unique<LoopServer>(
        [this](Request& request, Reply reply) { handle(request, std::move(reply)); },
        ServerSettings{.head = DEADLINE, .body = DEADLINE, .handling = DEADLINE});
    ASSERT_TRUE(server_->ok()) << server_->error();
    port_ = server_->port();
  }

  void TearDown() override {
    server_.reset();
    for (std::thread& answering : answering_) answering.join();
  }

  void handle(Request& request, Reply reply) {
    const std::string_view path = request.head.path();
    if (path == "/now") return reply.send(text_response(200, "now\n"));
    if (path == "/later") {
      const std::lock_guard lock(mutex_);
      answering_.emplace_back([reply = std::move(reply)]() mutable {
        std::this_thread::sleep_for(50ms);
        reply.send(text_response(200, "later\n"));
      });
      return;
    }
    if (path == "/throw") throw std::runtime_error("the handler failed");
    if (path == "/hold") {
      const std::lock_guard lock(mutex_);
      held_.push_back(std::make_unique<Reply>(std::move(reply)));
    }
    // Anything else drops its Reply unanswered.
  }

  int port_ = 0;
  std::unique_ptr<LoopServer> server_;
  std::mutex mutex_;
  std::vector<std::thread> answering_;
  std::vector<std::unique_ptr<Reply>> held_;  // answered (500) only when the test ends
};

TEST_F(HttpServerTest, EveryRequestGetsAnAnswerHoweverTheHandlerBehaves) {
  const struct {
    std::string path;
    int status;
    std::string body;
  } cases[] = {
      {"/now", 200, "now\n"},
      {"/later", 200, "later\n"},
      {"/dropped", 500, "no answer\n"},
      {"/throw", 500, "no answer\n"},
  };
  RawConnection connection(port_, {.tls = false});
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    ASSERT_TRUE(connection.send("GET " + c.path + " HTTP/1.1\r\nHost: x\r\n\r\n"));
    const std::optional<HttpAnswer> answer = connection.read_answer(5s);
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->status, c.status);
    EXPECT_EQ(answer->body, c.body);
    EXPECT_EQ(answer->field("connection"), "keep-alive");  // each on the same connection
  }
}

// A client that sends a byte every 100 ms is closed at its phase's deadline all the same, and
// one whose answer does not come is closed when the handler's time is up.
TEST_F(HttpServerTest, EachPhaseEndsAtItsDeadlineWhateverThePaceOfTheBytes) {
  const struct {
    std::string phase;
    std::string opening;
    std::string drip;
  } cases[] = {
      {"head", "GET /now HTTP/1.1\r\nX-Slow: ", "a"},
      {"body", "POST /now HTTP/1.1\r\nHost: x\r\nContent-Length: 1000\r\n\r\n", "a"},
      {"handling", "GET /hold HTTP/1.1\r\nHost: x\r\n\r\n", "\r\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.phase);
    RawConnection connection(port_, {.tls = false});
    const auto start = std::chrono::steady_clock::now();
    bool open = connection.send(c.opening);
    while (open && !connection.readable() && std::chrono::steady_clock::now() - start < 5s) {
      std::this_thread::sleep_for(100ms);
      open = connection.send(c.drip);
    }
    const auto lasted = std::chrono::steady_clock::now() - start;
    EXPECT_EQ(connection.read_some(1024, 1s), "");  // no answer, only the end of the stream
    EXPECT_TRUE(connection.closed_within(1s));
    EXPECT_GE(lasted, DEADLINE - 100ms);  // the loop looks for late connections every 100 ms
    EXPECT_LT(lasted, 3s);
  }
}

}  // namespace
}  // namespace http_server
