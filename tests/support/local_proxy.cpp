/*
 * Starts tinyproxy as a child process for a test and stops it again. The constructor makes a
 * private temporary folder, takes a free loopback port, writes a config with Basic authentication
 * into the folder, spawns tinyproxy in the foreground with its output sent to a file there, and
 * polls the port until it connects. stop() kills and reaps the process and deletes the folder. The
 * destructor calls it, and so does a start that gives up, after the proxy's output has been read
 * for the error message.
 */
#include "local_proxy.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "loopback_listener.h"

extern char** environ;

namespace tts_test {
namespace {

// One connect attempt, closed at once, tells whether anything listens on the port right now; a
// failed socket() counts as not listening.
bool accepts_connections(int port) {
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(static_cast<uint16_t>(port));
  bool ok = fd >= 0 && connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  if (fd >= 0) close(fd);
  return ok;
}

}  // namespace

// Binds port 0 so that the system picks a port, then closes it, so the port is known free only at
// the moment of closing.
int free_loopback_port() {
  const LoopbackListener listener = listen_on_loopback();
  close(listener.fd);
  return listener.port;
}

LocalProxy::LocalProxy(const std::string& user, const std::string& password) {
  // mkdtemp replaces the trailing XXXXXX in place, so pattern then holds the made folder's path.
  std::string pattern = (std::filesystem::temp_directory_path() / "tts-proxy-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("no temporary directory");
  directory_ = pattern;
  chmod(directory_.c_str(), 0777);  // tinyproxy may write its log as another user
  port_ = free_loopback_port();
  std::string config = directory_ + "/tinyproxy.conf";
  std::ofstream(config) << "Port " << port_ << "\nListen 127.0.0.1\nTimeout 30\nMaxClients 20\n"
                        << "LogFile \"" << directory_ << "/tinyproxy.log\"\nLogLevel Info\n"
                        << "DisableViaHeader Yes\nBasicAuth " << user << " " << password << "\n";
  std::string program = "tinyproxy";
  std::string foreground = "-d";
  std::string config_flag = "-c";
  // argv points into the local strings, which must stay alive until posix_spawnp has returned;
  // posix_spawnp looks "tinyproxy" up on PATH.
  char* argv[] = {program.data(), foreground.data(), config_flag.data(), config.data(), nullptr};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  std::string output = directory_ + "/stdout.txt";
  // Both stdout and stderr go to one file, whose text becomes part of the error when the proxy
  // does not start.
  posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT, 0644);
  posix_spawn_file_actions_addopen(&actions, 2, output.c_str(), O_WRONLY | O_CREAT, 0644);
  // No signal blocked in the proxy, whatever its starter blocks: SIGTERM must stop it.
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t no_signals;
  sigemptyset(&no_signals);
  posix_spawnattr_setsigmask(&attributes, &no_signals);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK);
  // posix_spawnp returns an error number instead of setting errno; any nonzero value means no
  // process was made.
  int failed = posix_spawnp(&pid_, program.c_str(), &actions, &attributes, argv, environ);
  posix_spawnattr_destroy(&attributes);
  posix_spawn_file_actions_destroy(&actions);
  if (failed != 0) throw std::runtime_error("cannot start tinyproxy");
  // Polls every 10 ms; after 500 failed retries, about five seconds of sleeping, it gives up.
  for (int attempt = 0; !accepts_connections(port_); ++attempt) {
    int exit_status = 0;
    // WNOHANG returns the pid only once the child has exited; clearing pid_ keeps stop() from
    // signalling a process already reaped.
    if (waitpid(pid_, &exit_status, WNOHANG) == pid_) pid_ = -1;  // it gave up: reaped
    if (pid_ < 0 || attempt == 500) {
      std::ifstream said(output);
      std::stringstream text;
      text << said.rdbuf();
      // A throwing constructor runs no destructor, so stop() must be called here to end the
      // process and remove the folder.
      stop();
      throw std::runtime_error("tinyproxy did not start: " + text.str());
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

LocalProxy::~LocalProxy() { stop(); }

// Errors from remove_all are ignored so that stop(), and with it the destructor, never throws.
void LocalProxy::stop() {
  if (pid_ > 0) {
    kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }
  std::error_code ignored;
  std::filesystem::remove_all(directory_, ignored);
}

std::string LocalProxy::log() const {
  std::ifstream file(directory_ + "/tinyproxy.log");
  std::stringstream text;
  text << file.rdbuf();
  return text.str();
}

}  // namespace tts_test
