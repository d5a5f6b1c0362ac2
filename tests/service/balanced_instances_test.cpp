// Three instances of the service behind HAProxy, with the site configuration of deploy/haproxy/,
// all on loopback: 32 clients ask for distinct texts through the balancer for a bounded time and
// fetch every address they are given through it, and one instance is killed midway. The
// syntheses must be spread over the instances, every address must lead to its audio whichever
// instance made it, and the loss of the instance may cost only what it was doing at that moment
// (its audio addresses, which answer 503 while it is down).
#include <gtest/gtest.h>
#include <httplib.h>
#include <signal.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "http_server/listening_socket.h"
#include "service_process.h"
#include "tests/support/scratch_folder.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using service_test::ServiceProcess;

constexpr int INSTANCES = 3;
constexpr int CLIENTS = 32;
constexpr auto RUN = 10s;
constexpr auto KILL_AFTER = 4s;
constexpr int KILLED = 2;  // the instance killed midway: i2

struct Exchange {
  Clock::time_point started;
  Clock::time_point ended;
  int status = 0;  // of the synthesis; 0: no answer at all
  std::string answer;
  int instance = 0;      // whose address the answer carries
  int fetch_status = 0;  // of the address, fetched through the balancer
  Clock::time_point fetch_started;
  Clock::time_point fetch_ended;
  std::string content_type;
  std::size_t audio_bytes = 0;
};

// "https://127.0.0.1:P/audio/i2/<key>.mp3" -> 2; 0 for anything else.
int instance_of(const std::string& address) {
  const std::size_t at = address.find("/audio/i");
  return at == std::string::npos ? 0 : std::atoi(address.c_str() + at + 8);
}

void set_environment(const std::string& name, const std::string& value) {
  ::setenv(name.c_str(), value.c_str(), 1);
}

TEST(BalancedInstances, SpreadTheWorkServeEveryAddressAndOutliveTheLossOfOne) {
  ::signal(SIGPIPE, SIG_IGN);
  if (std::string(TTS_HAPROXY).empty())
    GTEST_SKIP() << "haproxy is not installed (scripts/setup.sh installs it)";
  tts_test::ScratchFolder scratch("tts-balanced");
  std::string error;
  http_server::UniqueFd public_socket = http_server::listen_on("127.0.0.1", 0, error);
  ASSERT_TRUE(public_socket) << error;
  const int public_port = http_server::local_port(public_socket.get());

  std::vector<std::unique_ptr<ServiceProcess>> instances;
  for (int n = 1; n <= INSTANCES; ++n) {
    const std::string audio_base =
        "https://127.0.0.1:" + std::to_string(public_port) + "/audio/i" + std::to_string(n) + "/";
    instances.push_back(std::make_unique<ServiceProcess>(
        service_test::service_command(scratch.path() / ("i" + std::to_string(n)),
                                      {"--address", "127.0.0.1", "--audio-base", audio_base})));
    ASSERT_GT(instances.back()->port(), 0) << instances.back()->log();
    set_environment("TTS_INSTANCE_" + std::to_string(n),
                    "127.0.0.1:" + std::to_string(instances.back()->port()));
  }
  // The balancer's certificate: any will do, so the first instance's own.
  const std::filesystem::path public_pem = scratch.path() / "public.pem";
  {
    std::ofstream pem(public_pem);
    pem << std::ifstream(scratch.path() / "i1" / "cert.pem").rdbuf()
        << std::ifstream(scratch.path() / "i1" / "key.pem").rdbuf();
  }
  set_environment("TTS_PUBLIC_BIND",
                  "fd@3");  // the test's socket, so the port is known before HAProxy starts
  set_environment("TTS_PUBLIC_CERT", public_pem.string());
  ServiceProcess balancer(
      {TTS_HAPROXY, "-db", "-f", TTS_TEST_DATA_DIR "/../../deploy/haproxy/haproxy.cfg"},
      {.activated = {{public_socket.get(), "public"}}, .wait_until_listening = false});
  public_socket
      .reset();  // HAProxy's alone now: when it ends, connections are refused, not left waiting

  const auto client = [&](int read_timeout_s) {
    auto c = std::make_unique<httplib::SSLClient>("127.0.0.1", public_port);
    c->enable_server_certificate_verification(false);
    c->set_connection_timeout(2, 0);
    c->set_read_timeout(read_timeout_s, 0);
    return c;
  };
  bool up = false;
  for (const auto until = Clock::now() + 20s; !up && Clock::now() < until;
       std::this_thread::sleep_for(100ms)) {
    const auto health = client(1)->Get("/health");
    up = health && health->status == 200 && health->body == "ok\n";
  }
  ASSERT_TRUE(up) << balancer.log();

  const Clock::time_point start = Clock::now();
  std::mutex mutex;
  std::vector<Exchange> exchanges;
  std::vector<std::thread> clients;
  clients.reserve(CLIENTS);
  std::atomic<int> finished{0};
  for (int t = 0; t < CLIENTS; ++t) {
    clients.emplace_back([&, t] {
      const auto connection = client(30);
      for (int n = 0; Clock::now() - start < RUN; ++n) {
        Exchange e;
        e.started = Clock::now();
        const std::string text =
            "第" + std::to_string(t) + "路第" + std::to_string(n) + "句：今天天气很好。";
        const auto answer =
            connection->Post("/functions/tts/text", "value=" + text + "&voice=Ruoxi",
                             "application/x-www-form-urlencoded");
        e.ended = Clock::now();
        if (answer) {
          e.status = answer->status;
          e.answer = answer->body;
        }
        const std::string prefix = R"({"code":0,"data":")";
        if (e.status == 200 && e.answer.starts_with(prefix)) {
          const std::string address =
              e.answer.substr(prefix.size(), e.answer.size() - prefix.size() - 2);
          e.instance = instance_of(address);
          e.fetch_started = Clock::now();
          const auto audio = connection->Get(address.substr(address.find("/audio/")));
          e.fetch_ended = Clock::now();
          if (audio) {
            e.fetch_status = audio->status;
            e.content_type = audio->get_header_value("Content-Type");
            e.audio_bytes = audio->body.size();
          }
        }
        const std::lock_guard lock(mutex);
        exchanges.push_back(std::move(e));
      }
      ++finished;
    });
  }
  // Meanwhile the logs are read, or a full pipe would stop the programs that write them.
  // The kill lands somewhere between these two.
  Clock::time_point killing = Clock::time_point::max();
  Clock::time_point killed = Clock::time_point::max();
  while (finished < CLIENTS) {
    std::this_thread::sleep_for(50ms);
    balancer.log();
    for (int n = 1; n <= INSTANCES; ++n) {
      if (n != KILLED || killing == Clock::time_point::max()) instances[n - 1]->log();
    }
    if (killing == Clock::time_point::max() && Clock::now() - start >= KILL_AFTER) {
      killing = Clock::now();
      instances[KILLED - 1]->stop(SIGKILL);
      killed = Clock::now();
    }
  }
  for (std::thread& c : clients) c.join();
  const auto lasted = Clock::now() - start;

  int answered_by[INSTANCES + 1] = {};
  int answered_after_kill = 0;
  int failed = 0;
  for (const Exchange& e : exchanges) {
    failed += e.instance == 0 ? 1 : 0;
    SCOPED_TRACE("started " + std::to_string((e.started - start) / 1ms) +
                 " ms in: " + std::to_string(e.status) + " " + e.answer);
    const bool in_flight_at_kill = e.started <= killed && e.ended >= killing;
    if (!in_flight_at_kill) {
      EXPECT_EQ(e.status, 200);
      EXPECT_NE(e.instance, 0);
    }
    if (e.instance == 0) continue;
    if (e.started < killed) ++answered_by[e.instance];
    if (e.started > killed) {
      EXPECT_NE(e.instance, KILLED) << "the killed instance still answers";
      ++answered_after_kill;
    }
    if (e.instance == KILLED && e.fetch_started > killed) {
      EXPECT_EQ(e.fetch_status, 503);  // its audio went with it, for as long as it is down
    } else if (e.instance != KILLED ||
               e.fetch_ended < killing) {  // a fetch the kill cut short may end either way
      EXPECT_EQ(e.fetch_status, 200);
      EXPECT_EQ(e.content_type, "audio/mpeg");
      EXPECT_GT(e.audio_bytes, 1000u);
    }
  }
  for (int n = 1; n <= INSTANCES; ++n)
    EXPECT_GT(answered_by[n], 0) << "instance " << n << " got no synthesis";
  EXPECT_GT(answered_after_kill, CLIENTS) << "the others stopped answering";
  EXPECT_LT(lasted,
            RUN + 35s);  // the last requests end within the balancer's and the service's limits
  std::printf(
      "%zu syntheses in %.1f s through the balancer, %d failed; before the kill: i1 %d, i2 %d, i3 "
      "%d; "
      "after it: %d\n",
      exchanges.size(), std::chrono::duration<double>(lasted).count(), failed, answered_by[1],
      answered_by[2], answered_by[3], answered_after_kill);
  if (HasFailure()) std::printf("balancer's log:\n%s\n", balancer.log().c_str());
}

}  // namespace
