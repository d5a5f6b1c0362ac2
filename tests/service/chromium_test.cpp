// 播放 opens the address the service returned in a browser. Debian's Chromium, headless, loads a
// page whose <audio> element points at that address, and the element decodes it (its
// canplaythrough event, with the duration): the plain loopback address plays with no certificate
// warning. Beside it, the same audio over the service's HTTPS port is refused, as every browser
// refuses the self-signed certificate: the reason the audio has a port of its own.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <httplib.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "service/tts_server.h"

namespace {

using namespace std::chrono_literals;

struct ChildOutcome {
  bool finished = false;  // ended by itself within the time limit
  std::string output;     // standard output
};

// Runs the command in a process group of its own and ends the whole group after `limit`:
// Chromium starts helper processes that must not outlive the test.
ChildOutcome run_with_limit(const std::vector<std::string>& command, std::chrono::seconds limit) {
  std::vector<std::string> arguments = command;
  std::vector<char*> argv;
  argv.reserve(arguments.size() + 1);
  for (std::string& a : arguments) argv.push_back(a.data());
  argv.push_back(nullptr);
  int out[2];
  if (::pipe2(out, O_CLOEXEC) != 0) return {};
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::setpgid(0, 0);
    ::dup2(out[1], STDOUT_FILENO);
    const int null = ::open("/dev/null", O_WRONLY);
    ::dup2(null, STDERR_FILENO);
    ::execv(argv[0], argv.data());
    ::_exit(127);
  }
  ::close(out[1]);
  ChildOutcome run;
  const auto deadline = std::chrono::steady_clock::now() + limit;
  int status = 0;
  while (std::chrono::steady_clock::now() < deadline) {
    pollfd p{out[0], POLLIN, 0};
    if (::poll(&p, 1, 100) > 0) {
      char buffer[4096];
      const ssize_t n = ::read(out[0], buffer, sizeof buffer);
      if (n > 0) run.output.append(buffer, static_cast<std::size_t>(n));
    }
    if (::waitpid(pid, &status, WNOHANG) == pid) {
      run.finished = true;
      break;
    }
  }
  ::kill(-pid, SIGKILL);
  if (!run.finished) ::waitpid(pid, &status, 0);
  ::close(out[0]);
  return run;
}

// The data-result attribute that the page's script gave the element with this id.
std::string result_of(const std::string& dom, const std::string& id) {
  std::smatch match;
  const std::regex element("<audio id=\"" + id + "\"[^>]*data-result=\"([^\"]*)\"");
  return std::regex_search(dom, match, element) ? match[1].str() : "no result";
}

TEST(Chromium, PlaysTheAudioAddressTheServiceReturns) {
  ASSERT_TRUE(std::filesystem::exists("/usr/bin/chromium"))
      << "Debian's chromium is missing (scripts/setup.sh)";
  const std::filesystem::path folder = std::filesystem::temp_directory_path() /
                                       ("tts-service-chromium-" + std::to_string(::getpid()));
  std::filesystem::remove_all(folder);
  std::string error;
  const auto server =
      service::TtsServer::create({.port = 0, .data_folder = folder / "data"}, error);
  ASSERT_TRUE(server) << error;
  std::thread loop([&] { server->run(); });

  httplib::SSLClient client("localhost", server->port());
  client.enable_server_certificate_verification(false);
  const auto answer = client.Post("/functions/tts/text",
                                  "value=你好，这是一个播放测试。&voice=Ruoxi", "text/plain");
  ASSERT_TRUE(answer);
  const std::string prefix = R"({"code":0,"data":")";
  ASSERT_TRUE(answer->body.starts_with(prefix)) << answer->body;
  const std::string address =
      answer->body.substr(prefix.size(), answer->body.size() - prefix.size() - 2);
  ASSERT_TRUE(address.starts_with("http://localhost:")) << address;
  const std::string over_tls = "https://localhost:" + std::to_string(server->port()) +
                               address.substr(address.find("/audio/"));

  std::ofstream(folder / "page.html")
      << "<!doctype html><html><body>\n"
      << "<audio id=\"returned\" preload=\"auto\" src=\"" << address << "\"></audio>\n"
      << "<audio id=\"over-tls\" preload=\"auto\" src=\"" << over_tls << "\"></audio>\n"
      << "<script>\n"
      << "for (const a of document.querySelectorAll('audio')) {\n"
      << "  a.addEventListener('canplaythrough', () => a.setAttribute('data-result', 'decoded ' + "
         "a.duration));\n"
      << "  a.addEventListener('error', () => a.setAttribute('data-result', 'error ' + "
         "a.error.code));\n"
      << "}\n"
      << "</script></body></html>\n";
  const ChildOutcome chromium = run_with_limit(
      {"/usr/bin/chromium", "--headless", "--no-sandbox", "--disable-gpu", "--disable-quic",
       "--no-first-run", "--disable-background-networking", "--disable-component-update",
       "--disable-sync", "--user-data-dir=" + (folder / "profile").string(),
       "--virtual-time-budget=15000", "--dump-dom", "file://" + (folder / "page.html").string()},
      90s);
  server->stop();
  loop.join();
  std::filesystem::remove_all(folder);

  EXPECT_TRUE(chromium.finished) << "chromium did not finish within 90 s";
  const std::string played = result_of(chromium.output, "returned");
  ASSERT_TRUE(played.starts_with("decoded ")) << played << "\n" << chromium.output;
  EXPECT_GT(std::atof(played.c_str() + 8), 1.0) << played;
  EXPECT_TRUE(result_of(chromium.output, "over-tls").starts_with("error")) << chromium.output;
}

}  // namespace
