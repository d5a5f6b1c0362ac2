#include "http_server/log.h"

#include <errno.h>

#include <cstdio>
#include <ctime>
#include <mutex>
#include <string>

namespace http_server {

void log_line(std::string_view message) {
  static std::mutex mutex;
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y-%m-%d %H:%M:%S", &local);
  // The name the program was started by, as the system's own logs tag a line.
  const std::string line = std::string(program_invocation_short_name) + " " + std::string(stamp) +
                           " " + std::string(message) + "\n";
  const std::lock_guard lock(mutex);
  std::fwrite(line.data(), 1, line.size(), stderr);
  std::fflush(stderr);
}

}  // namespace http_server
