/*
 * Reads the /proc/self/exe link and returns its parent folder, or an empty path on failure.
 */
#include "platform/paths/program_folder.h"

namespace platform {

std::filesystem::path program_folder() {
  std::error_code error;
  const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
  return error ? std::filesystem::path() : self.parent_path();
}

}  // namespace platform
