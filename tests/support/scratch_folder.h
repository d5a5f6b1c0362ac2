// A folder of the running test's own under the system's temporary folder, named after a prefix,
// the test and the process ("<prefix>-<suite>-<test>-<pid>"), so that test programs running at
// once never share one. Whatever a last run left there is removed at the start; the folder is then
// made, or left for the code under test to make. At the end it is removed, unless the test failed:
// then it is kept, and its path printed, so that what the test wrote there can be read.
//
//   tts_test::ScratchFolder folder("tts-e2e", tts_test::ScratchFolder::made);
//   ChildProcess server(..., {.log = folder.path() / "server.log"});
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <iostream>
#include <string>
#include <string_view>

namespace tts_test {

class ScratchFolder {
 public:
  enum Start { absent, made };

  explicit ScratchFolder(std::string_view prefix, Start start = absent) {
    std::string name(prefix);
    if (const testing::TestInfo* test = testing::UnitTest::GetInstance()->current_test_info()) {
      name += "-" + std::string(test->test_suite_name()) + "-" + test->name();
    }
    name += "-" + std::to_string(::getpid());
    std::replace(name.begin(), name.end(), '/', '-');  // a parameterised test's names hold '/'
    path_ = std::filesystem::temp_directory_path() / name;
    std::filesystem::remove_all(path_);
    if (start == made) std::filesystem::create_directories(path_);
  }
  ~ScratchFolder() {
    if (testing::Test::HasFailure()) {
      std::cout << "test folder kept: " << path_.string() << std::endl;
    } else {
      std::error_code ignored;
      std::filesystem::remove_all(path_, ignored);
    }
  }
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;

  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

}  // namespace tts_test
