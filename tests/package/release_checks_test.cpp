// The Debian package held to what a distribution checks before it takes a package: lintian finds
// no error and no warning; every program is hardened; the manual pages render; the software
// centres' entry validates; the service's unit exposes little of the system. The package is the
// one package_build made; it is unpacked into a folder of the test's own.
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "package_commands.h"
#include "scratch_folder.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using tts_package::run;

class ReleasedPackage : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(package_.empty()) << "package_build made no single package";
    const tts_e2e::CommandResult unpacked =
        run({"dpkg-deb", "--extract", package_.string(), root().string()});
    ASSERT_EQ(unpacked.exit_code, 0) << unpacked.output;
  }

  const fs::path& root() const { return folder_.path(); }

  // The files of a folder of the package.
  std::vector<fs::path> files_in(const fs::path& folder) const {
    std::vector<fs::path> files;
    for (const auto& entry : fs::directory_iterator(root() / folder)) files.push_back(entry.path());
    return files;
  }

  const fs::path package_ = tts_package::built_package();
  tts_test::ScratchFolder folder_{"tts-package", tts_test::ScratchFolder::made};
};

// Lintian's informational tags (-I) are not failures. They note today that cpack's strip leaves the
// programs' .comment sections, and that the service's unit has no [Install] section and no init.d
// script beside it: its sockets start it. An override would need its reason beside it.
TEST_F(ReleasedPackage, LintianFindsNoErrorAndNoWarning) {
  const tts_e2e::CommandResult linted =
      run({"lintian", "--fail-on", "error,warning", "--tag-display-limit", "0", package_.string()},
          600s);
  EXPECT_EQ(linted.exit_code, 0) << linted.output;
}

// What Debian's hardening=+all gives: hardening-check must find each in every program. Control-flow
// protection is compiled in but cannot show: Debian 12's C library start-up files carry no CET
// marking, so the linker marks no program of the system.
TEST_F(ReleasedPackage, EveryProgramIsHardened) {
  if (!TTS_HARDENED)
    GTEST_SKIP() << "a Debug or sanitizer build is not hardened (cmake/Hardening.cmake)";
  const std::vector<fs::path> programs = files_in("usr/bin");
  ASSERT_EQ(programs.size(), 3u);
  for (const fs::path& program : programs) {
    const tts_e2e::CommandResult checked =
        run({"hardening-check", "--nocfprotection", program.string()});
    EXPECT_EQ(checked.exit_code, 0) << checked.output;
    for (const char* protection : {"Position Independent Executable: yes", "Stack protected: yes",
                                   "Fortify Source functions: yes", "Read-only relocations: yes",
                                   "Immediate binding: yes"}) {
      EXPECT_NE(checked.output.find(protection), std::string::npos) << checked.output;
    }
  }
}

// Each program has its page, which man renders without a warning.
TEST_F(ReleasedPackage, EveryProgramHasAManualPageThatRenders) {
  for (const fs::path& program : files_in("usr/bin")) {
    const fs::path page = root() / "usr/share/man/man1" / (program.filename().string() + ".1.gz");
    ASSERT_TRUE(fs::is_regular_file(page)) << page;
    const tts_e2e::CommandResult rendered =
        run({"env", "MANWIDTH=80", "man", "--warnings", "--encoding=UTF-8", "--local-file",
             page.string()});
    EXPECT_EQ(rendered.exit_code, 0) << rendered.output;
    EXPECT_EQ(rendered.output.find("warning"), std::string::npos) << rendered.output;
    for (const char* section : {"NAME", "SYNOPSIS", "DESCRIPTION", "COPYRIGHT"}) {
      EXPECT_NE(rendered.output.find(std::string("\n") + section + "\n"), std::string::npos)
          << section << " in " << rendered.output;
    }
  }
}

TEST_F(ReleasedPackage, TheSoftwareCentresEntryValidatesAndNamesTheMenuEntry) {
  const std::vector<fs::path> entries = files_in("usr/share/metainfo");
  ASSERT_EQ(entries.size(), 1u);
  const tts_e2e::CommandResult validated =
      run({"appstreamcli", "validate", "--no-net", entries[0].string()});
  EXPECT_EQ(validated.exit_code, 0) << validated.output;

  std::smatch launchable;
  const std::string metainfo = tts_package::read_file(entries[0]);
  ASSERT_TRUE(std::regex_search(
      metainfo, launchable, std::regex(R"(<launchable type="desktop-id">([^<]+)</launchable>)")));
  EXPECT_TRUE(fs::is_regular_file(root() / "usr/share/applications" / launchable[1].str()))
      << launchable[1];
}

// systemd rates how much of the system the service could reach if it were taken over, from 0 (a
// service that reaches nothing) to 10.
TEST_F(ReleasedPackage, TheServiceUnitExposesAtMostTwoOfTen) {
  const fs::path unit = root() / "usr/lib/systemd/system/tts-service.service";
  const tts_e2e::CommandResult rated =
      run({"systemd-analyze", "security", "--offline=true", "--threshold=20", unit.string()});
  EXPECT_EQ(rated.exit_code, 0) << rated.output;
  std::smatch exposure;
  ASSERT_TRUE(std::regex_search(rated.output, exposure,
                                std::regex(R"(Overall exposure level for \S+: ([0-9.]+))")))
      << rated.output;
  EXPECT_LE(std::stod(exposure[1]), 2.0) << rated.output;
}

}  // namespace
