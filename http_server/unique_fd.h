// One owner for a file descriptor: it closes the descriptor when it goes and cannot be copied.
//
//   UniqueFd file(::open(path, O_RDONLY | O_CLOEXEC));
//   if (!file) return;               // open failed
//   ::read(file.get(), buffer, n);   // closed at the end of the scope
#pragma once

#include <unistd.h>

#include <utility>

namespace http_server {

class UniqueFd {
 public:
  UniqueFd() = default;
  explicit UniqueFd(int fd) : fd_(fd) {}
  UniqueFd(UniqueFd&& other) noexcept : fd_(other.release()) {}
  UniqueFd& operator=(UniqueFd&& other) noexcept {
    reset(other.release());
    return *this;
  }
  ~UniqueFd() { reset(); }

  int get() const { return fd_; }
  explicit operator bool() const { return fd_ >= 0; }
  int release() { return std::exchange(fd_, -1); }
  void reset(int fd = -1) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = fd;
  }

 private:
  int fd_ = -1;
};

}  // namespace http_server
