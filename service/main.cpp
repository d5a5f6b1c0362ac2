// tts-service: the speech service of the program, on this machine. See `tts-service --help`.
#include <pthread.h>
#include <signal.h>
#include <sys/resource.h>

#include <atomic>
#include <cstdio>
#include <exception>
#include <thread>

#include "http_server/log.h"
#include "service/command_line.h"
#include "service/tts_server.h"

namespace {

// Every connection takes a descriptor; the soft limit (often 1024) would cap them early.
void raise_descriptor_limit() {
  rlimit limit{};
  if (::getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur < limit.rlim_max) {
    limit.rlim_cur = limit.rlim_max;
    ::setrlimit(RLIMIT_NOFILE, &limit);
  }
}

int serve(int argc, char** argv) {
  // SIGINT and SIGTERM are taken by one waiting thread (blocked everywhere else, also in the
  // server's threads started later), which stops the server outside any signal handler.
  sigset_t stop_signals;
  sigemptyset(&stop_signals);
  sigaddset(&stop_signals, SIGINT);
  sigaddset(&stop_signals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &stop_signals, nullptr);
  raise_descriptor_limit();

  const auto parsed = service::parse_command_line(std::vector<std::string>(argv + 1, argv + argc));
  if (const auto* exit = std::get_if<service::CommandLineExit>(&parsed)) {
    std::fputs(exit->message.c_str(), exit->exit_code == 0 ? stdout : stderr);
    return exit->exit_code;
  }
  const auto& options = std::get<service::ServiceOptions>(parsed);
  std::string error;
  const auto server = service::TtsServer::create(options, error);
  if (!server) {
    http_server::log_line(error);
    return 1;
  }

  std::atomic<bool> served{false};  // run() returned by itself (idle), not because of a signal
  std::thread waiter([&] {
    int received = 0;
    sigwait(&stop_signals, &received);
    if (served) return;
    http_server::log_line(received == SIGINT ? "SIGINT: stopping" : "SIGTERM: stopping");
    server->stop();
  });
  http_server::log_line(
      "listening on https://" + options.address + ":" + std::to_string(server->port()) +
      (server->audio_port() > 0 ? " and for audio on port " + std::to_string(server->audio_port())
                                : "") +
      "; audio addresses " + server->audio_prefix() + "…; data in " + options.data_folder.string());
  server->run();
  served = true;
  // Wakes the waiter, if a signal has not, to join it.
  // NOLINTNEXTLINE(bugprone-bad-signal-to-kill-thread): blocked, it only ends the sigwait
  pthread_kill(waiter.native_handle(), SIGTERM);
  waiter.join();
  http_server::log_line("stopped");
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  try {
    return serve(argc, argv);
  } catch (const std::exception& failure) {
    // No memory or no thread to start: a message and a failed exit, not an abort.
    std::fprintf(stderr, "tts-service: %s\n", failure.what());
    return 1;
  }
}
