// The child process on Linux: posix_spawn, limits set with prlimit before the script is sent,
// and a kill from this side at the deadline.
#include "platform/isolated_evaluation/isolated_evaluation.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <utility>

#include "platform/code_pages/cesu8.h"
#include "platform/paths/program_folder.h"

namespace platform {
namespace {

using Clock = std::chrono::steady_clock;

class Descriptor {
 public:
  Descriptor() = default;
  explicit Descriptor(int fd) : fd_(fd) {}
  ~Descriptor() { reset(); }
  Descriptor(Descriptor&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  Descriptor& operator=(Descriptor&& other) noexcept {
    if (this != &other) {
      reset();
      fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
  }

  int get() const { return fd_; }
  void reset() {
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
  }

 private:
  int fd_ = -1;
};

// A connected pair whose ends the child does not inherit unless given them explicitly.
bool socket_pair(Descriptor& ours, Descriptor& theirs) {
  int ends[2];
  if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) return false;
  ours = Descriptor(ends[0]);
  theirs = Descriptor(ends[1]);
  return fcntl(ours.get(), F_SETFL, O_NONBLOCK) == 0;
}

const std::string& sandbox_path() {
  static const std::string path = [] {
    const std::filesystem::path folder = program_folder();
    return folder.empty() ? std::string() : (folder / IsolatedEvaluation::PROGRAM).string();
  }();
  return path;
}

class SpawnSettings {
 public:
  SpawnSettings(int input, int output) {
    posix_spawn_file_actions_init(&actions_);
    posix_spawnattr_init(&attributes_);
    ok_ =
        posix_spawn_file_actions_adddup2(&actions_, input, STDIN_FILENO) == 0 &&
        posix_spawn_file_actions_adddup2(&actions_, output, STDOUT_FILENO) == 0 &&
        posix_spawn_file_actions_addopen(&actions_, STDERR_FILENO, "/dev/null", O_WRONLY, 0) == 0 &&
        posix_spawn_file_actions_addclosefrom_np(&actions_, STDERR_FILENO + 1) == 0;
    // Every signal at its default and none blocked, whatever this thread has set.
    sigset_t all, none;
    sigfillset(&all);
    sigemptyset(&none);
    ok_ =
        ok_ && posix_spawnattr_setsigdefault(&attributes_, &all) == 0 &&
        posix_spawnattr_setsigmask(&attributes_, &none) == 0 &&
        posix_spawnattr_setflags(&attributes_, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK) == 0;
  }
  ~SpawnSettings() {
    posix_spawn_file_actions_destroy(&actions_);
    posix_spawnattr_destroy(&attributes_);
  }
  SpawnSettings(const SpawnSettings&) = delete;
  SpawnSettings& operator=(const SpawnSettings&) = delete;

  // The child's id, or -1.
  pid_t spawn(const std::string& program) const {
    if (!ok_) return -1;
    char* const arguments[] = {const_cast<char*>(program.c_str()), nullptr};
    char* const environment[] = {nullptr};
    pid_t child = -1;
    return posix_spawn(&child, program.c_str(), &actions_, &attributes_, arguments, environment) ==
                   0
               ? child
               : -1;
  }

 private:
  posix_spawn_file_actions_t actions_;
  posix_spawnattr_t attributes_;
  bool ok_ = false;
};

bool limit(pid_t child, decltype(RLIMIT_AS) resource, rlim_t soft, rlim_t hard) {
  const rlimit value{soft, hard};
  return prlimit(child, resource, &value, nullptr) == 0;
}

// Set before the child reads its script, so nothing of the script runs without them.
// AddressSanitizer and ThreadSanitizer reserve terabytes of address space as the program starts
// (a child of the thread-checking build cannot even start under 1 GiB), so in sanitizer builds
// the engine's own heap cap is the memory bound. Their runtime also lowers the child's core-dump
// limit as it starts, writing back the hard limit it read a moment before: had this side lowered
// the hard limit in between, that write would fail and the runtime end the child. So there the
// hard limit stays as inherited; no core is written either way.
bool limit_child(pid_t child) {
  const auto cpu = static_cast<rlim_t>(IsolatedEvaluation::CPU_TIME_LIMIT.count());
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  rlimit inherited{};
  if (getrlimit(RLIMIT_CORE, &inherited) != 0) return false;
  const rlim_t core_hard = inherited.rlim_max;
#else
  const auto memory = static_cast<rlim_t>(IsolatedEvaluation::ADDRESS_SPACE_LIMIT);
  if (!limit(child, RLIMIT_AS, memory, memory)) return false;
  const rlim_t core_hard = 0;
#endif
  return limit(child, RLIMIT_CPU, cpu, cpu + 1) && limit(child, RLIMIT_CORE, 0, core_hard);
}

// The child, killed and reaped when this goes out of scope (a child that has already exited is
// only reaped).
class Child {
 public:
  explicit Child(pid_t id) : id_(id) {}
  ~Child() {
    if (id_ <= 0) return;
    kill(id_, SIGKILL);
    while (waitpid(id_, nullptr, 0) < 0 && errno == EINTR) {
    }
  }
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;

  bool started() const { return id_ > 0; }
  pid_t id() const { return id_; }

 private:
  pid_t id_;
};

// Sends the script and collects the output until the child closes it, the output passes its cap
// or the deadline comes; true only in the first case.
bool exchange(Descriptor& input, int output_fd, std::string_view script, std::string& output,
              Clock::time_point deadline) {
  std::size_t sent = 0;
  if (script.empty()) input.reset();
  char buffer[65536];
  for (;;) {
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
    if (left.count() <= 0) return false;
    pollfd watched[2] = {{output_fd, POLLIN, 0}, {input.get(), POLLOUT, 0}};
    const int count = poll(watched, input.get() >= 0 ? 2 : 1, static_cast<int>(left.count()));
    if (count < 0 && errno != EINTR) return false;
    if (count <= 0) continue;
    if (watched[1].revents != 0) {
      const ssize_t written = send(input.get(), script.data() + sent, script.size() - sent,
                                   MSG_NOSIGNAL | MSG_DONTWAIT);
      if (written < 0 && errno != EAGAIN && errno != EINTR) return false;
      if (written > 0) sent += static_cast<std::size_t>(written);
      if (sent == script.size()) input.reset();  // the end of the script
    }
    if (watched[0].revents != 0) {
      const ssize_t got = read(output_fd, buffer, sizeof buffer);
      if (got == 0) return true;
      if (got < 0 && errno != EAGAIN && errno != EINTR) return false;
      if (got > 0) output.append(buffer, static_cast<std::size_t>(got));
      if (output.size() > IsolatedEvaluation::MAX_RESULT_BYTES + 1) return false;
    }
  }
}

}  // namespace

std::optional<std::string> evaluate_isolated(std::u16string_view script) {
  const Clock::time_point deadline = Clock::now() + IsolatedEvaluation::TIME_LIMIT;
  if (script.size() > IsolatedEvaluation::MAX_SCRIPT_BYTES) return std::nullopt;
  const std::string bytes = utf16_to_cesu8(script);
  const std::string& program = sandbox_path();
  if (bytes.size() > IsolatedEvaluation::MAX_SCRIPT_BYTES || program.empty()) return std::nullopt;

  Descriptor input, child_input, output, child_output;
  if (!socket_pair(input, child_input) || !socket_pair(output, child_output)) return std::nullopt;
  Child child(SpawnSettings(child_input.get(), child_output.get()).spawn(program));
  child_input.reset();
  child_output.reset();
  if (!child.started() || !limit_child(child.id())) return std::nullopt;

  std::string result;
  if (!exchange(input, output.get(), bytes, result, deadline) || result.empty() ||
      result.back() != '\n') {
    return std::nullopt;
  }
  result.pop_back();
  return result;
}

}  // namespace platform
