// A TCP socket listening on 127.0.0.1, for the test servers. Port 0 lets the system pick a free
// port; a given port is taken even while connections of its last listener linger in TIME_WAIT, so
// the next server of a test can listen where the last one did. The caller owns the socket and
// closes it. Throws std::runtime_error when it cannot listen (a given port is in use), leaving
// nothing open.
//
//   const tts_test::LoopbackListener listener = tts_test::listen_on_loopback(0, SOCK_NONBLOCK);
//   ... clients connect to 127.0.0.1:listener.port; accept4(listener.fd, ...) ...
//   close(listener.fd);
#pragma once

namespace tts_test {

struct LoopbackListener {
  int fd;
  int port;
};

// `socket_flags` are added to SOCK_STREAM | SOCK_CLOEXEC (SOCK_NONBLOCK, for one).
LoopbackListener listen_on_loopback(int port = 0, int socket_flags = 0);

}  // namespace tts_test
