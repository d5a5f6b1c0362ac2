// A folder of the running test's own under the system's temporary folder, named after the test
// and the process: empty when the test starts, removed when it ends.
//
//   ScratchFolder folder("tts-audio-store");
//   AudioStore store(folder.path(), 1000);
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <string_view>

namespace service_test {

class ScratchFolder {
 public:
  explicit ScratchFolder(std::string_view prefix) {
    const auto* test = testing::UnitTest::GetInstance()->current_test_info();
    path_ = std::filesystem::temp_directory_path() /
            (std::string(prefix) + "-" + (test != nullptr ? test->name() : "suite") + "-" + std::to_string(::getpid()));
    std::filesystem::remove_all(path_);
  }
  ~ScratchFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;

  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

}  // namespace service_test
