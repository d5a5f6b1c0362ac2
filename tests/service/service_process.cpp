/*
 * Starts the service, or another program, as a child whose standard output and error share one
 * pipe, and collects that pipe into a log from which the listening ports are parsed. The
 * constructor builds argv, the environment and any socket-activation variables before fork, so the
 * child only moves descriptors, writes in its pid and execs. Each public accessor takes the mutex,
 * drains whatever the pipe holds without waiting, and parses the ports again. The waiting helpers
 * poll the pipe outside the lock, so other threads keep reading meanwhile. The child is reaped by
 * wait_for_exit, or else killed and reaped by the destructor.
 */
#include "service_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>

extern char** environ;

namespace service_test {
namespace {

// Writes the decimal number into `out` (room for 24 characters); safe between fork and exec.
void format_number(long value, char* out) {
  char digits[24];
  int n = 0;
  do {
    digits[n++] = static_cast<char>('0' + value % 10);
    value /= 10;
  } while (value > 0);
  for (int i = 0; i < n; ++i) out[i] = digits[n - 1 - i];
  out[n] = '\0';
}

}  // namespace

// TTS_BUILD_DIR is a string literal given to the build; the two literals join into one path.
std::string service_program() { return TTS_BUILD_DIR "/service/tts-service"; }

std::vector<std::string> service_command(const std::filesystem::path& data,
                                         const std::vector<std::string>& extra) {
  // Port 0 lets the system pick a free port, which the log line then reports; `extra` comes after,
  // e.g. {"--workers", "1"}.
  std::vector<std::string> command = {service_program(), "--port", "0", "--data", data.string()};
  command.insert(command.end(), extra.begin(), extra.end());
  return command;
}

ServiceProcess::ServiceProcess(const std::vector<std::string>& command, const Options& options) {
  // Everything the child needs is prepared before fork: between fork and exec only calls that
  // are safe in a copy of a threaded process are made.
  std::vector<std::string> arguments = command;
  std::vector<char*> argv;
  argv.reserve(arguments.size() + 1);
  // argv points into `arguments`, a copy that lives until exec, so the pointers stay valid in the
  // child.
  for (std::string& a : arguments) argv.push_back(a.data());
  argv.push_back(nullptr);
  std::vector<std::string> environment;
  // Every LISTEN_ variable of this process is dropped, so the child sees only the ones set below,
  // or none at all.
  for (char** e = environ; *e != nullptr; ++e) {
    if (std::strncmp(*e, "LISTEN_", 7) != 0) environment.emplace_back(*e);
  }
  // The 11-character prefix leaves room for the pid, which the child writes in after fork because
  // only it knows its own pid.
  char listen_pid[40] = "LISTEN_PID=";
  // Where the passed sockets wait before they move into place; allocated here, not in the child.
  std::vector<int> moved(options.activated.size());
  if (!options.activated.empty()) {
    std::string names;
    // Names are joined with ':' in descriptor order: {audio, https} gives
    // LISTEN_FDNAMES=audio:https and LISTEN_FDS=2.
    for (const PassedSocket& s : options.activated) names += (names.empty() ? "" : ":") + s.name;
    environment.push_back("LISTEN_FDS=" + std::to_string(options.activated.size()));
    environment.push_back("LISTEN_FDNAMES=" + names);
  }
  std::vector<char*> envp;
  // Two more than the environment: one for LISTEN_PID and one for the closing null.
  envp.reserve(environment.size() + 2);
  for (std::string& e : environment) envp.push_back(e.data());
  if (!options.activated.empty()) envp.push_back(listen_pid);
  envp.push_back(nullptr);

  int pipe_fds[2];
  // A failed pipe leaves pid_ at -1, so nothing is started and the destructor skips the kill.
  if (::pipe2(pipe_fds, O_CLOEXEC) != 0) return;
  pid_ = ::fork();
  if (pid_ == 0) {
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    ::dup2(pipe_fds[1], STDERR_FILENO);
    ::dup2(pipe_fds[1], STDOUT_FILENO);
    // Out of the way first, so that moving one into place cannot overwrite another.
    for (std::size_t i = 0; i < moved.size(); ++i) {
      // The copies go to 100 or above, so moving them to 3, 4, ... cannot overwrite a source still
      // sitting at one of those numbers. The copies close at exec, while the dup2 targets stay
      // open across it.
      moved[i] = ::fcntl(options.activated[i].fd, F_DUPFD_CLOEXEC, 100);
    }
    for (std::size_t i = 0; i < moved.size(); ++i) ::dup2(moved[i], static_cast<int>(3 + i));
    // This writes into the child's own copy of listen_pid, which envp already points to.
    format_number(::getpid(), listen_pid + std::strlen("LISTEN_PID="));
    ::execve(argv[0], argv.data(), envp.data());
    ::_exit(127);
  }
  ::close(pipe_fds[1]);
  // The write end is closed here, so the pipe ends once the child and whatever inherited it have
  // closed theirs.
  log_fd_ = pipe_fds[0];
  if (!options.wait_until_listening) return;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  // The loop stops at the first port, at 20 s, or when the pipe ends because the child is gone.
  // Each pass waits up to 100 ms for output.
  while (port() == 0 && std::chrono::steady_clock::now() < deadline && read_log(100)) {
  }
}

ServiceProcess::~ServiceProcess() {
  // pid_ is -1 once wait_for_exit has reaped the child, so a finished child is never killed or
  // waited on twice.
  if (pid_ > 0) {
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
  }
  if (log_fd_ >= 0) ::close(log_fd_);
}

bool ServiceProcess::read_log(int wait_ms) {
  // The wait holds no lock: the pipe is read under it, as far as it holds anything then.
  pollfd p{log_fd_, POLLIN, 0};
  // A timeout or a poll error gives true only when a wait was asked for, so callers loop on. No
  // lock is held during the wait, so other threads keep reading meanwhile.
  if (::poll(&p, 1, wait_ms) <= 0) return wait_ms > 0;  // nothing yet: wait on, unless asked not to
  const std::lock_guard lock(mutex_);
  return catch_up_locked();
}

bool ServiceProcess::catch_up_locked() {
  bool open = true;
  // Reads 4096-byte pieces for as long as poll says the pipe is readable; a read of 0 means every
  // write end is closed.
  for (pollfd p{log_fd_, POLLIN, 0}; open && ::poll(&p, 1, 0) > 0;) {
    char buffer[4096];
    const ssize_t n = ::read(log_fd_, buffer, sizeof buffer);
    open = n > 0;
    if (open) log_.append(buffer, static_cast<std::size_t>(n));
  }
  // The ports are parsed again on each catch-up; they only change once the line has arrived.
  read_ports_locked();
  return open;
}

void ServiceProcess::read_ports_locked() {
  const std::string marker = "listening on https://";
  const std::size_t at = log_.find(marker);
  if (at == std::string::npos) return;
  const std::size_t line_end = log_.find('\n', at);
  if (line_end == std::string::npos) return;
  const std::string line = log_.substr(at, line_end - at);
  const std::size_t space = line.find(' ', marker.size());
  port_ = std::atoi(line.c_str() + line.rfind(':', space) + 1);
  const std::string audio = "for audio on port ";
  if (const std::size_t a = line.find(audio); a != std::string::npos)
    audio_port_ = std::atoi(line.c_str() + a + audio.size());
}

int ServiceProcess::port() {
  const std::lock_guard lock(mutex_);
  catch_up_locked();
  return port_;
}

int ServiceProcess::audio_port() {
  const std::lock_guard lock(mutex_);
  catch_up_locked();
  return audio_port_;
}

std::string ServiceProcess::log() {
  const std::lock_guard lock(mutex_);
  catch_up_locked();
  return log_;
}

bool ServiceProcess::log_shows(const std::string& text, std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (log().find(text) == std::string::npos) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    // Between checks it waits up to 50 ms on the pipe, then searches the whole log again.
    read_log(50);
  }
  return true;
}

long ServiceProcess::peak_memory_kib() const {
  std::ifstream status("/proc/" + std::to_string(pid_) + "/status");
  for (std::string line; std::getline(status, line);) {
    // atol skips the spaces after "VmHWM:" and stops at " kB". Once the process is gone the file
    // does not open and the loop never runs.
    if (line.starts_with("VmHWM:")) return std::atol(line.c_str() + 6);
  }
  return 0;
}

std::optional<int> ServiceProcess::wait_for_exit(std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  int status = 0;
  while (pid_ > 0) {
    // WNOHANG keeps the loop draining the pipe between checks, so a child that writes a lot is not
    // held up by a full pipe.
    if (::waitpid(pid_, &status, WNOHANG) == pid_) {
      pid_ = -1;
      // Takes in whatever the child wrote before it ended.
      log();
      return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    if (std::chrono::steady_clock::now() >= deadline) return std::nullopt;
    read_log(50);
  }
  return std::nullopt;
}

int ServiceProcess::stop(int signal) {
  if (pid_ <= 0) return -1;
  ::kill(pid_, signal);
  // value_or(-1) makes a child still running after 10 s look like one killed by a signal. Such a
  // child keeps its pid_ and is killed by the destructor.
  return wait_for_exit(std::chrono::seconds(10)).value_or(-1);
}

}  // namespace service_test
