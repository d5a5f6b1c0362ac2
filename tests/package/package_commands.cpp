/*
 * Finds the single .deb in PACKAGE_FOLDER, runs commands through sh with standard error folded
 * into standard output, and reads files whole as bytes.
 */
#include "package_commands.h"

#include <fstream>
#include <sstream>

namespace tts_package {

std::filesystem::path built_package() {
  std::filesystem::path package;
  // A missing folder sets this error instead of throwing, which leaves the loop empty and the path
  // empty.
  std::error_code no_folder;
  for (const auto& entry : std::filesystem::directory_iterator(PACKAGE_FOLDER, no_folder)) {
    if (entry.path().extension() != ".deb") continue;
    // A second .deb gives an empty path rather than picking one.
    if (!package.empty()) return {};
    package = entry.path();
  }
  return package;
}

tts_e2e::CommandResult run(const std::vector<std::string>& arguments,
                           std::chrono::milliseconds timeout) {
  // "$0" and "$@" pass the arguments through unsplit, and exec lets the command itself take the
  // shell's place.
  std::vector<std::string> merged = {"sh", "-c", "exec \"$0\" \"$@\" 2>&1"};
  merged.insert(merged.end(), arguments.begin(), arguments.end());
  return tts_e2e::run_command(merged, {}, timeout);
}

std::string read_file(const std::filesystem::path& path) {
  std::ifstream file(path, std::ios::binary);
  std::stringstream text;
  text << file.rdbuf();
  return text.str();
}

}  // namespace tts_package
