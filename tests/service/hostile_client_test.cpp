// The real service program under hostile clients, on loopback: slow clients do not keep others
// waiting, a Range field with thousands of parts gets the file streamed once, a body or a head
// that never ends is cut off with an answer, one address cannot take all connections. Memory is
// the growth of the program's peak resident size (VmHWM) from its start, read from the system (a
// sanitizer build starts far larger).
#include <gtest/gtest.h>
#include <httplib.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <thread>
#include <vector>

#include "service_process.h"
#include "tests/http_server/raw_connection.h"
#include "tests/support/scratch_folder.h"

namespace {

using namespace std::chrono_literals;
using http_server_test::HttpAnswer;
using http_server_test::RawConnection;
using service_test::service_command;
using service_test::ServiceProcess;

constexpr std::string_view TOO_LONG = R"({"code":1004,"data":"文本过长：最多 5000 个字符"})";
constexpr std::size_t FLOOD = 100 << 20;
#ifdef __SANITIZE_ADDRESS__
// AddressSanitizer's quarantine keeps freed memory (OpenSSL's record buffers, say) for a while.
constexpr long GROWTH_LIMIT_KIB = 64L * 1024;
#else
constexpr long GROWTH_LIMIT_KIB = 16L * 1024;
#endif

class HostileClientTest : public testing::Test {
 protected:
  void SetUp() override {
    ::signal(SIGPIPE, SIG_IGN);
  }  // a closed connection is an error, not an end

  void start() {
    service_ = std::make_unique<ServiceProcess>(service_command(folder_));
    ASSERT_GT(service_->port(), 0) << service_->log();
    started_kib_ = service_->peak_memory_kib();
  }

  // How much the service's peak resident memory has grown since it started listening.
  long memory_growth_kib() const { return service_->peak_memory_kib() - started_kib_; }

  // A file of random bytes in the store, under a key of the right shape; its contents.
  std::string seed_audio(const std::string& key, std::size_t size) {
    std::filesystem::create_directories(folder_ / "audio");
    std::string bytes(size, '\0');
    std::mt19937 random(7);
    for (char& c : bytes) c = static_cast<char>(random());
    std::ofstream(folder_ / "audio" / (key + ".mp3"), std::ios::binary)
        .write(bytes.data(), static_cast<std::streamsize>(size));
    return bytes;
  }

  // Sends `opening`, then `filler` again and again (up to FLOOD bytes) until the service answers
  // or cuts the connection; the answer, and how many filler bytes it took.
  static std::optional<HttpAnswer> flood(RawConnection& connection, const std::string& opening,
                                         const std::string& filler, std::size_t& sent) {
    sent = 0;
    std::optional<HttpAnswer> answer;
    if (!connection.send(opening)) return std::nullopt;
    while (sent < FLOOD && !answer && connection.send(filler)) {
      sent += filler.size();
      if (connection.readable()) answer = connection.read_answer(100ms);
    }
    return answer ? answer : connection.read_answer(2s);
  }

  tts_test::ScratchFolder scratch_{"tts-service-hostile"};
  const std::filesystem::path& folder_ = scratch_.path();
  std::unique_ptr<ServiceProcess> service_;
  long started_kib_ = 0;
};

// 100 clients that send their TLS handshake a byte a second and 100 that do so with their request
// head, from eight addresses: each is closed at its phase's deadline (5 s), and meanwhile a
// well-behaved client's requests, each on a new connection, are all answered within a second.
TEST_F(HostileClientTest, SlowClientsDoNotKeepOthersWaiting) {
  start();
  httplib::SSLClient warm_up("localhost", service_->port());
  warm_up.enable_server_certificate_verification(false);
  const std::string body = "value=慢速客户端&voice=Ruoxi";
  ASSERT_TRUE(warm_up.Post("/functions/tts/text", body, "text/plain"));

  std::vector<std::unique_ptr<RawConnection>> slow;
  for (int i = 0; i < 200; ++i) {
    const std::string from = "127.0.0." + std::to_string(2 + i % 8);
    slow.push_back(std::make_unique<RawConnection>(
        service_->port(), RawConnection::Options{.tls = i % 2 == 1, .from = from}));
    ASSERT_TRUE(slow.back()->ok()) << i << service_->log();
  }
  std::atomic<bool> done{false};
  std::atomic<long long> slowest_ms{0};
  std::atomic<int> answered{0};
  std::thread well_behaved([&] {
    while (!done) {
      const auto start = std::chrono::steady_clock::now();
      httplib::SSLClient client("localhost", service_->port());
      client.enable_server_certificate_verification(false);
      const auto result = client.Post("/functions/tts/text", body, "text/plain");
      const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                          std::chrono::steady_clock::now() - start)
                          .count();
      if (result && result->body.starts_with(R"({"code":0,)")) ++answered;
      slowest_ms = std::max<long long>(slowest_ms.load(), result ? ms : 99999);
      std::this_thread::sleep_for(100ms);
    }
  });
  // A TLS record header announcing 512 bytes of handshake, then the head of a request.
  const std::string handshake = std::string("\x16\x03\x01\x02\x00", 5) + std::string(20, '\x01');
  const std::string head =
      "POST /functions/tts/text HTTP/1.1\r\nHost: localhost\r\nContent-Length: 10\r\n";
  const auto started = std::chrono::steady_clock::now();
  std::size_t open = slow.size();
  for (std::size_t byte = 0; open > 0 && std::chrono::steady_clock::now() - started < 8s; ++byte) {
    open = 0;
    for (std::size_t i = 0; i < slow.size(); ++i) {
      const std::string& bytes = i % 2 == 1 ? head : handshake;
      open += slow[i]->send(bytes.substr(byte % bytes.size(), 1)) ? 1 : 0;
    }
    std::this_thread::sleep_for(1s);
  }
  done = true;
  well_behaved.join();
  for (auto& connection : slow) EXPECT_TRUE(connection->closed_within(2s));
  EXPECT_GT(answered.load(), 20);
  EXPECT_LT(slowest_ms.load(), 1000);
  EXPECT_NE(service_->log().find("closed 127.0.0.2: no TLS handshake within 5 s"),
            std::string::npos)
      << service_->log();
  EXPECT_NE(service_->log().find("closed 127.0.0.3: request head not complete within 5 s"),
            std::string::npos);
  std::printf("slowest well-behaved request among %d: %lld ms\n", answered.load(),
              slowest_ms.load());
}

TEST_F(HostileClientTest, ThousandsOfRangesGetTheFileStreamedOnce) {
  const std::string key(64, 'a');
  const std::string file = seed_audio(key, 13'000'000);
  start();
  std::string parts = "bytes=";
  for (int i = 0; i < 2700; ++i) parts += "0-,";
  for (const std::string& range : {parts, std::string("bytes=0-0,5-5,10-10")}) {
    RawConnection connection(service_->port(), {});
    ASSERT_TRUE(connection.send("GET /audio/" + key +
                                ".mp3 HTTP/1.1\r\nHost: x\r\nRange: " + range + "\r\n\r\n"));
    const std::optional<HttpAnswer> answer = connection.read_answer(60s);
    ASSERT_TRUE(answer) << service_->log();
    EXPECT_EQ(answer->status, 200);
    EXPECT_EQ(answer->field("content-length"), "13000000");
    EXPECT_TRUE(answer->body == file);
  }
  const long growth = memory_growth_kib();
  EXPECT_LT(growth, GROWTH_LIMIT_KIB);
  std::printf("peak resident memory of the service: %ld KiB, %ld KiB more than at its start\n",
              service_->peak_memory_kib(), growth);
}

TEST_F(HostileClientTest, AChunkedBodyOverTheCapGetsTheLengthAnswerAndIsCutOff) {
  start();
  RawConnection connection(service_->port(), {});
  std::size_t sent = 0;
  const std::optional<HttpAnswer> answer =
      flood(connection,
            "POST /functions/tts/text HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\n\r\n",
            "10000\r\n" + std::string(0x10000, 'a') + "\r\n", sent);
  ASSERT_TRUE(answer) << service_->log();
  EXPECT_EQ(answer->status, 200);
  EXPECT_EQ(answer->body, TOO_LONG);
  EXPECT_EQ(answer->field("connection"), "close");
  EXPECT_LT(sent, std::size_t{16} << 20);
  EXPECT_TRUE(connection.closed_within(5s));
  EXPECT_LT(memory_growth_kib(), GROWTH_LIMIT_KIB);
  std::printf("sent %zu bytes of the body before the answer\n", sent);
}

TEST_F(HostileClientTest, EndlessHeaderLinesAreRefusedAt16KiB) {
  start();
  for (const std::string& filler :
       {"X-Filler: " + std::string(90, 'a') + "\r\n", std::string(4096, 'b')}) {
    RawConnection connection(service_->port(), {});
    std::size_t sent = 0;
    const std::optional<HttpAnswer> answer =
        flood(connection, "GET /audio/x.mp3 HTTP/1.1\r\nHost: localhost\r\n", filler, sent);
    ASSERT_TRUE(answer) << service_->log();
    EXPECT_EQ(answer->status, 431);
    EXPECT_TRUE(connection.closed_within(5s));
    EXPECT_LT(sent, std::size_t{16} << 20);
  }
  EXPECT_NE(service_->log().find("refused 127.0.0.1 -: request head over 16 KiB or 64 lines"),
            std::string::npos)
      << service_->log();
  EXPECT_LT(memory_growth_kib(), GROWTH_LIMIT_KIB);
}

TEST_F(HostileClientTest, OneAddressCannotTakeAllConnections) {
  start();
  constexpr int HELD = 64;
  std::vector<std::unique_ptr<RawConnection>> held;
  held.reserve(HELD);
  for (int i = 0; i < HELD; ++i) {
    held.push_back(std::make_unique<RawConnection>(
        service_->audio_port(), RawConnection::Options{.tls = false, .from = "127.0.0.3"}));
  }
  RawConnection one_more(service_->audio_port(), {.tls = false, .from = "127.0.0.3"});
  EXPECT_TRUE(one_more.closed_within(2s));
  EXPECT_TRUE(
      service_->log_shows("refused 127.0.0.3: 64 connections from this address are open", 2s))
      << service_->log();
  RawConnection other(service_->audio_port(), {.tls = false, .from = "127.0.0.4"});
  ASSERT_TRUE(other.send("GET /audio/x.mp3 HTTP/1.1\r\nHost: localhost\r\n\r\n"));
  const std::optional<HttpAnswer> answer = other.read_answer(2s);
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->status, 404);
}

TEST_F(HostileClientTest, AClientThatAsksFirstGetsItsContinueAndMalformedHeadsA400) {
  start();
  RawConnection asking(service_->port(), {});
  const std::string body = "value=你好&voice=Ruoxi";
  ASSERT_TRUE(asking.send(
      "POST /functions/tts/text HTTP/1.1\r\nHost: x\r\nExpect: 100-continue\r\nContent-Length: " +
      std::to_string(body.size()) + "\r\n\r\n"));
  const std::optional<HttpAnswer> go_ahead = asking.read_answer(2s);
  ASSERT_TRUE(go_ahead);
  EXPECT_EQ(go_ahead->status, 100);
  ASSERT_TRUE(asking.send(body));
  const std::optional<HttpAnswer> answer = asking.read_answer(10s);
  ASSERT_TRUE(answer);
  EXPECT_TRUE(answer->body.starts_with(R"({"code":0,)")) << answer->body;

  for (const char* head :
       {"GET / HTTP/1.1\r\nHost: x\r\nBad Header\r\n\r\n",
        "POST / HTTP/1.1\r\nHost: x\r\nContent-Length: 1\r\nContent-Length: 2\r\n\r\n"}) {
    RawConnection malformed(service_->port(), {});
    ASSERT_TRUE(malformed.send(head));
    const std::optional<HttpAnswer> refused = malformed.read_answer(2s);
    ASSERT_TRUE(refused) << head;
    EXPECT_EQ(refused->status, 400) << head;
    EXPECT_TRUE(malformed.closed_within(5s)) << head;
  }
}

}  // namespace
