// Giving up every exchange when the program closes: calls of http_request on worker threads (each
// initialising automation for itself) end at once, whatever phase they are in, and later calls
// fail without connecting. Its own program, since the abandonment cannot be undone.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <thread>
#include <vector>

#include "http/http_request.h"
#include "https_recorder.h"
#include "mute_listener.h"
#include "platform/automation/automation_host.h"
#include "platform/http_exchange/http_exchange.h"

namespace {

using ::testing::IsEmpty;

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

struct Outcome {
  Bytes body = {0x21};
  int status = -1;
};

// One exchange on a thread of its own, with a time-out far beyond the test's patience.
std::thread exchange_on_worker(std::string url, Outcome& outcome) {
  return std::thread([url = std::move(url), &outcome] {
    platform::ole_initialize();
    outcome.body = http_request(url, {.method = 1,
                                      .body_text = "value=a",
                                      .status_code = &outcome.status,
                                      .timeout_seconds = 60});
    platform::ole_uninitialize();
  });
}

TEST(HttpRequestAbandonTest, ExchangesInFlightOnWorkersEndAtOnceAndLaterOnesNeverConnect) {
  tts_test::HttpsRecorder server;
  server.set_default_answer({.misbehaviour = tts_test::Misbehaviour::silent});
  tts_test::MuteListener mute;  // a TLS handshake that never ends

  Outcome waiting_for_answer, in_handshake;
  std::vector<std::thread> workers;
  workers.push_back(exchange_on_worker(server.url("/"), waiting_for_answer));
  workers.push_back(
      exchange_on_worker("https://127.0.0.1:" + std::to_string(mute.port()) + "/", in_handshake));
  for (auto until = Clock::now() + milliseconds(10000);
       server.requests().empty() && Clock::now() < until;) {
    std::this_thread::sleep_for(milliseconds(1));
  }
  ASSERT_EQ(server.requests().size(), 1u);
  std::this_thread::sleep_for(milliseconds(100));  // the handshake under way too

  const auto start = Clock::now();
  platform::abandon_http_exchanges();
  for (std::thread& worker : workers) worker.join();
  const auto elapsed = std::chrono::duration_cast<milliseconds>(Clock::now() - start).count();
  EXPECT_LT(elapsed, 500);
  std::cout << "both exchanges ended " << elapsed << " ms after the abandonment\n";
  for (const Outcome* outcome : {&waiting_for_answer, &in_handshake}) {
    EXPECT_THAT(outcome->body, IsEmpty());
    EXPECT_EQ(outcome->status, 0);
  }

  EXPECT_TRUE(mute.was_reached());
  Outcome later;
  exchange_on_worker("https://127.0.0.1:" + std::to_string(mute.port()) + "/", later).join();
  EXPECT_THAT(later.body, IsEmpty());
  EXPECT_EQ(later.status, 0);
  EXPECT_FALSE(mute.was_reached());
  EXPECT_EQ(server.connection_count(), 1);
}

}  // namespace
