#include "mute_listener.h"

#include <sys/socket.h>
#include <unistd.h>

#include "loopback_listener.h"

namespace tts_test {

// Non-blocking, so that asking whether anyone connected never waits.
MuteListener::MuteListener() {
  const LoopbackListener listener = listen_on_loopback(0, SOCK_NONBLOCK);
  fd_ = listener.fd;
  port_ = listener.port;
}

MuteListener::~MuteListener() { close(fd_); }

bool MuteListener::was_reached() {
  int connection = accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
  if (connection < 0) return false;
  close(connection);
  return true;
}

}  // namespace tts_test
