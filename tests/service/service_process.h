// The tts-service program, started by a test as a child on ports the system picks, with a data
// folder of the test's. Its log (standard error) is collected and read for the ports; the child
// dies with the test process, so a crashed test leaves nothing running.
//
//   ServiceProcess service(service_command(folder, {"--store-limit", "1"}));
//   ASSERT_GT(service.port(), 0) << service.log();
//   service.stop(SIGTERM) == 0;
//
// Socket activation by hand: the listed descriptors become 3, 4, ... in the child, with
// LISTEN_PID, LISTEN_FDS and LISTEN_FDNAMES set as a service manager sets them. Another program
// that logs to its standard output or error (HAProxy) runs the same way, without waiting for the
// service's log line.
//
// Tests ask for the ports and the log from threads of their own while the test's thread reads the
// log too: those members may be called from any thread.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace service_test {

// The tts-service program of this build.
std::string service_program();

// tts-service --port 0 --data <data> plus `extra`.
std::vector<std::string> service_command(const std::filesystem::path& data,
                                         const std::vector<std::string>& extra = {});

struct PassedSocket {
  int fd;
  std::string name;
};

class ServiceProcess {
 public:
  struct Options {
    std::vector<PassedSocket> activated = {};
    bool wait_until_listening = true;  // false: the program only starts listening later
  };
  // command[0] is the program's path (no PATH look-up).
  explicit ServiceProcess(const std::vector<std::string>& command)
      : ServiceProcess(command, Options{}) {}
  ServiceProcess(const std::vector<std::string>& command, const Options& options);
  ~ServiceProcess();
  ServiceProcess(const ServiceProcess&) = delete;
  ServiceProcess& operator=(const ServiceProcess&) = delete;

  pid_t pid() const { return pid_; }
  // From the log line "listening on https://HOST:PORT and for audio on port N"; 0 until then.
  int port();
  int audio_port();
  // Everything the child has written so far.
  std::string log();
  // Waits up to `limit` for the text to appear in the log.
  bool log_shows(const std::string& text, std::chrono::milliseconds limit);
  // The child's peak resident memory (VmHWM) in KiB; 0 once it has ended.
  long peak_memory_kib() const;
  // Waits up to `limit` for the child to end by itself; its exit status (-1: killed by a signal).
  std::optional<int> wait_for_exit(std::chrono::milliseconds limit);
  // Sends the signal and waits up to 10 s for the end; the exit status, or -1.
  int stop(int signal);

 private:
  // Waits up to wait_ms for the log to grow, then catches up; false once the pipe has ended.
  bool read_log(int wait_ms);
  // Reads what the pipe holds now, without waiting, and the ports from it; false once it has ended.
  bool catch_up_locked();
  void read_ports_locked();

  pid_t pid_ = -1;
  int log_fd_ = -1;
  std::mutex mutex_;  // guards the log, the ports and reading the log's pipe
  int port_ = 0;
  int audio_port_ = 0;
  std::string log_;
};

}  // namespace service_test
