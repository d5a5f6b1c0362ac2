// A TCP port on 127.0.0.1 that takes connections and never says a word: the kernel completes each
// connection from the backlog, nobody accepts, reads or answers. For tests of a client that must
// give up (a TLS handshake that never ends) or must never connect at all.
//
//   tts_test::MuteListener mute;
//   ... request "https://127.0.0.1:" + std::to_string(mute.port()) + "/" ...
//   EXPECT_FALSE(mute.was_reached());
#pragma once

namespace tts_test {

class MuteListener {
 public:
  MuteListener();  // throws when it cannot listen
  ~MuteListener();
  MuteListener(const MuteListener&) = delete;
  MuteListener& operator=(const MuteListener&) = delete;

  int port() const { return port_; }
  // Whether a connection has arrived since the last call (each call takes one off the backlog).
  bool was_reached();

 private:
#ifdef _WIN32
  // In a Windows test program the port is opened on the Linux side of the test run
  // (https_recorder.h).
  int id_ = 0;
#else
  int fd_ = -1;
#endif
  int port_ = 0;
};

}  // namespace tts_test
