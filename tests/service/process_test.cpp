// The tts-service program itself, started as a child: its throwaway certificate, a clean end on
// SIGTERM and SIGINT, "busy" once its queue is full, a restart after it was killed in the middle
// of writing a file, and the sockets a service manager hands over (socket activation), with the
// exit after a time without connections that lets such a service run only while it is used.
#include <gtest/gtest.h>
#include <httplib.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <sstream>
#include <thread>

#include "http_server/listening_socket.h"
#include "service/audio_store.h"
#include "service/voices.h"
#include "service_process.h"
#include "tests/support/scratch_folder.h"

namespace {

using namespace std::chrono_literals;
using service_test::service_command;
using service_test::service_program;
using service_test::ServiceProcess;

class ProcessTest : public testing::Test {
 protected:
  void SetUp() override {
    ::signal(SIGPIPE, SIG_IGN);
  }  // a closed connection is an error, not an end

  static httplib::Result post(int port, const std::string& text) {
    httplib::SSLClient client("localhost", port);
    client.enable_server_certificate_verification(false);
    client.set_read_timeout(60, 0);
    return client.Post("/functions/tts/text", "value=" + text + "&voice=Aida", "text/plain");
  }

  static std::string read_file(const std::filesystem::path& path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }

  // True once a file is being written in the audio store (a synthesis is under way), within 20 s.
  bool a_file_is_being_written() const {
    const auto deadline = std::chrono::steady_clock::now() + 20s;
    while (std::chrono::steady_clock::now() < deadline) {
      std::error_code ignored;
      for (const auto& item : std::filesystem::directory_iterator(folder_ / "audio", ignored)) {
        if (item.path().filename().string().find(".tmp") != std::string::npos) return true;
      }
      std::this_thread::sleep_for(2ms);
    }
    return false;
  }

  // A text that keeps the engine busy for a second or more.
  static std::string long_text(int characters) {
    const std::string sentence =
        "春眠不觉晓，处处闻啼鸟。夜来风雨声，花落知多少。";  // 24 characters
    std::string text;
    for (int i = 0; i < characters / 24; ++i) text += sentence;
    return text;
  }

  tts_test::ScratchFolder scratch_{"tts-service-process"};
  const std::filesystem::path& folder_ = scratch_.path();
};

TEST_F(ProcessTest, MakesItsCertificateOnceAndStopsCleanlyOnEitherSignal) {
  std::string certificate;
  for (int signal : {SIGTERM, SIGINT}) {
    SCOPED_TRACE(signal);
    ServiceProcess service(service_command(folder_));
    ASSERT_GT(service.port(), 0) << service.log();
    const auto answer = post(service.port(), "你好");
    ASSERT_TRUE(answer) << service.log();
    EXPECT_TRUE(answer->body.starts_with(R"({"code":0,)")) << answer->body;

    struct stat key_info {};
    ASSERT_EQ(::stat((folder_ / "key.pem").c_str(), &key_info), 0);
    EXPECT_EQ(key_info.st_mode & 0777, 0600u);
    const std::string now = read_file(folder_ / "cert.pem");
    EXPECT_TRUE(now.starts_with("-----BEGIN CERTIFICATE-----"));
    if (!certificate.empty()) {
      EXPECT_EQ(now, certificate) << "the second start made a new certificate";
    }
    certificate = now;

    EXPECT_EQ(service.stop(signal), 0) << service.log();
    EXPECT_NE(service.log().find("stopped"), std::string::npos) << service.log();
  }
}

TEST_F(ProcessTest, ATextBeyondTheWorkersAndTheQueueIsToldTheServiceIsBusy) {
  ServiceProcess service(service_command(folder_, {"--workers", "1", "--queue", "0"}));
  ASSERT_GT(service.port(), 0) << service.log();
  auto running =
      std::async(std::launch::async, [&] { return post(service.port(), long_text(1200)); });
  ASSERT_TRUE(a_file_is_being_written()) << service.log();
  // The long text holds the one worker: another text finds no place.
  const auto busy = post(service.port(), "另一个文本");
  ASSERT_TRUE(busy) << service.log();
  EXPECT_EQ(busy->status, 503);
  EXPECT_EQ(busy->body, R"({"code":2001,"data":"服务繁忙，请稍后再试"})");
  EXPECT_NE(service.log().find("busy: 0 syntheses are waiting already"), std::string::npos)
      << service.log();
  const auto first = running.get();
  ASSERT_TRUE(first);
  EXPECT_TRUE(first->body.starts_with(R"({"code":0,)")) << first->body;
  EXPECT_EQ(service.stop(SIGTERM), 0) << service.log();
}

TEST_F(ProcessTest, ARestartAfterAKilledWriteLeavesNoHalfFile) {
  const std::string text = long_text(1200);
  const std::string key = service::audio_key({text, service::find_voice("Aida"), 50, 0, 0});
  const std::filesystem::path audio = folder_ / "audio";
  {
    ServiceProcess service(service_command(folder_));
    ASSERT_GT(service.port(), 0) << service.log();
    auto cut = std::async(std::launch::async, [&] { return post(service.port(), text); });
    ASSERT_TRUE(a_file_is_being_written()) << service.log();
    ::kill(service.pid(), SIGKILL);
    EXPECT_EQ(service.wait_for_exit(10s), -1);
    EXPECT_FALSE(cut.get());  // the client saw the connection die
  }
  ServiceProcess restarted(service_command(folder_));
  ASSERT_GT(restarted.port(), 0) << restarted.log();
  EXPECT_NE(restarted.log().find("audio store: removed 1 unfinished files"), std::string::npos)
      << restarted.log();
  for (const auto& item : std::filesystem::directory_iterator(audio)) {
    EXPECT_EQ(item.path().filename().string().find(".tmp"), std::string::npos) << item.path();
  }
  httplib::Client client("localhost", restarted.audio_port());
  const auto missing = client.Get("/audio/" + key + ".mp3");
  ASSERT_TRUE(missing);
  EXPECT_EQ(missing->status, 404);
  EXPECT_EQ(restarted.stop(SIGTERM), 0) << restarted.log();
}

// As systemd's socket units start it: systemd-socket-activate listens on two ports, starts the
// service at the first connection, and hands over both sockets by name. The ports given on the
// service's own command line are not used then; it stops after two seconds without connections.
TEST_F(ProcessTest, TakesTheSocketsOfSocketActivationAndExitsWhenIdle) {
  std::string error;
  http_server::UniqueFd probe_https = http_server::listen_on("127.0.0.1", 0, error);
  http_server::UniqueFd probe_audio = http_server::listen_on("127.0.0.1", 0, error);
  ASSERT_TRUE(probe_https && probe_audio) << error;
  const std::string https_port = std::to_string(http_server::local_port(probe_https.get()));
  const std::string audio_port = std::to_string(http_server::local_port(probe_audio.get()));
  probe_https.reset();
  probe_audio.reset();
  ServiceProcess activator(
      {"/usr/bin/systemd-socket-activate", "-l", "127.0.0.1:" + https_port, "-l",
       "127.0.0.1:" + audio_port, "--fdname=https:audio", service_program(), "--address",
       "127.0.0.1", "--port", "8443", "--audio-port", "8444", "--data", folder_.string(),
       "--exit-when-idle", "2"},
      {.wait_until_listening = false});
  ASSERT_TRUE(activator.log_shows("Listening on 127.0.0.1:" + audio_port, 10s)) << activator.log();
  EXPECT_EQ(activator.log().find("listening on https"), std::string::npos)
      << "started before it was used";

  const auto answer = post(std::stoi(https_port), "你好");
  ASSERT_TRUE(answer) << activator.log();
  const std::string prefix = R"({"code":0,"data":"http://127.0.0.1:)" + audio_port + "/audio/";
  EXPECT_TRUE(answer->body.starts_with(prefix)) << answer->body;
  httplib::Client audio("127.0.0.1", std::stoi(audio_port));
  const auto mp3 = audio.Get(answer->body.substr(answer->body.find("/audio/"), 75));
  ASSERT_TRUE(mp3);
  EXPECT_EQ(mp3->status, 200);
  EXPECT_EQ(mp3->get_header_value("Content-Type"), "audio/mpeg");

  EXPECT_EQ(activator.wait_for_exit(10s), 0) << activator.log();
  EXPECT_NE(activator.log().find("no connection for 2 s: stopping"), std::string::npos)
      << activator.log();
}

TEST_F(ProcessTest, SocketsHandedOverByHandAreTakenByNameAndABadHandOverIsRefused) {
  std::string error;
  http_server::UniqueFd https = http_server::listen_on("127.0.0.1", 0, error);
  http_server::UniqueFd audio = http_server::listen_on("127.0.0.1", 0, error);
  ASSERT_TRUE(https && audio) << error;
  ServiceProcess service({service_program(), "--address", "127.0.0.1", "--data", folder_.string()},
                         {.activated = {{audio.get(), "audio"}, {https.get(), "https"}}});
  ASSERT_EQ(service.port(), http_server::local_port(https.get())) << service.log();
  EXPECT_EQ(service.audio_port(), http_server::local_port(audio.get())) << service.log();
  EXPECT_EQ(service.stop(SIGTERM), 0) << service.log();

  ServiceProcess same_names({service_program(), "--data", folder_.string()},
                            {.activated = {{https.get(), "https"}, {audio.get(), "https"}},
                             .wait_until_listening = false});
  EXPECT_EQ(same_names.wait_for_exit(10s), 1) << same_names.log();
  EXPECT_NE(same_names.log().find("two sockets named \"https\""), std::string::npos)
      << same_names.log();

  int pipe_fds[2];
  ASSERT_EQ(::pipe(pipe_fds), 0);
  ServiceProcess refused({service_program(), "--data", folder_.string()},
                         {.activated = {{pipe_fds[0], "https"}}, .wait_until_listening = false});
  EXPECT_EQ(refused.wait_for_exit(10s), 1) << refused.log();
  EXPECT_NE(refused.log().find("descriptor 3 (https) is not a listening TCP socket"),
            std::string::npos)
      << refused.log();
  ::close(pipe_fds[0]);
  ::close(pipe_fds[1]);
}

}  // namespace
