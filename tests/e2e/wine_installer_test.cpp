// The Windows distributable as a Windows user meets it, under 64-bit Wine on Xvfb: the installer
// run silently, what it puts in Program Files, the Start menu and the system's list of installed
// programs, the installed programs' version resources and licence files, the installed program's
// window, the uninstaller run as that list runs it, and the zip beside the installer. Both come
// from the Windows build (TTS_WINDOWS_BUILD_DIR).
//
// The tests share one Windows machine: a Wine prefix made fresh in a scratch folder when the test
// program starts (tens of seconds), and removed with everything else Wine wrote when it ends. Each
// test starts from a machine without the program.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "platform/code_pages/codepage.h"
#include "platform/code_pages/unicode_text.h"
#include "scratch_folder.h"
#include "tool_window.h"
#include "wine_prefix.h"
#include "x_display.h"

namespace {

using tts_e2e::PATIENCE;

const std::string NAME = "语音合成工具";
const std::string FOLDER = R"(C:\Program Files\tts-tool)";
const std::string PROGRAM = FOLDER + R"(\tts-tool.exe)";
const std::string SHORTCUT =
    R"(C:\ProgramData\Microsoft\Windows\Start Menu\Programs\)" + NAME + ".lnk";
const std::string UNINSTALL_KEY =
    R"(HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\tts-tool)";
// What both the installer and the zip hold; the texts among them are for Notepad.
const std::set<std::string> PROGRAM_FILES = {"LICENSE.txt", "README.txt", "THIRD-PARTY-NOTICES.txt",
                                             "tts-script-sandbox.exe", "tts-tool.exe"};
const std::set<std::string> TEXT_FILES = {"LICENSE.txt", "README.txt", "THIRD-PARTY-NOTICES.txt"};

std::string read_file(const std::filesystem::path& path) {
  std::ifstream file(path, std::ios::binary);
  std::stringstream bytes;
  bytes << file.rdbuf();
  return bytes.str();
}

// The text with every line break written CR LF, as Notepad wants it.
std::string with_crlf(const std::string& text) {
  std::string converted;
  for (const char c : text) {
    if (c == '\n') converted += '\r';
    converted += c;
  }
  return converted;
}

// The names in a folder (its files and folders, not theirs).
std::set<std::string> names_in(const std::filesystem::path& folder) {
  std::set<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    names.insert(entry.path().filename().string());
  }
  return names;
}

// The Windows machine of all the tests: a display, and a fresh prefix whose user's home is in the
// same scratch folder. Its Wine server ends before the folder goes.
struct WindowsMachine {
  tts_test::ScratchFolder scratch{"tts-e2e-wine-machine", tts_test::ScratchFolder::made};
  tts_e2e::XDisplay display{scratch.path()};
  tts_e2e::WinePrefix windows{scratch.path() / "prefix", scratch.path() / "home", display};
  bool ready = !display.name().empty() && windows.prepare();

  ~WindowsMachine() { windows.stop_server(); }
};

class DistributableUnderWine : public testing::Test {
 protected:
  static void SetUpTestSuite() { machine_ = std::make_unique<WindowsMachine>(); }
  static void TearDownTestSuite() { machine_.reset(); }

  // Whatever an earlier test left installed goes.
  void SetUp() override {
    ASSERT_TRUE(machine_->ready) << "no Wine prefix or display";
    std::filesystem::remove_all(windows().on_linux(FOLDER));
    std::filesystem::remove(windows().on_linux(SHORTCUT));
    windows().run({"reg", "delete", UNINSTALL_KEY, "/f"});
  }

  void TearDown() override { windows().wait_for_programs(); }

  static const tts_e2e::WinePrefix& windows() { return machine_->windows; }
  static tts_e2e::XDisplay& display() { return machine_->display; }
  std::filesystem::path installed(const std::string& name) const {
    return windows().on_linux(FOLDER) / name;
  }

  // The installer, run silently as an administrator would run it from a script.
  void install() const {
    const tts_e2e::CommandResult run = windows().run({TTS_INSTALLER, "/S"});
    ASSERT_EQ(run.exit_code, 0) << "the installer failed";
  }

  // The uninstall entry's values by name, as `reg query` lists them; nothing when there is no
  // entry. Wine's reg writes to a pipe in the console's code page, GBK in this locale.
  std::optional<std::map<std::string, std::string>> uninstall_entry() const {
    const tts_e2e::CommandResult query = windows().run({"reg", "query", UNINSTALL_KEY});
    if (query.exit_code != 0) return std::nullopt;
    std::map<std::string, std::string> values;
    std::istringstream lines(platform::utf16_to_utf8(platform::ansi_to_utf16(query.output)));
    const std::string gap = "    ";
    for (std::string line; std::getline(lines, line);) {
      if (line.ends_with('\r')) line.pop_back();
      if (!line.starts_with(gap)) continue;  // the key's name, blank lines
      const size_t type = line.find(gap + "REG_", gap.size());
      const size_t value = line.find(gap, type + gap.size());
      if (type == std::string::npos || value == std::string::npos) continue;
      values[line.substr(gap.size(), type - gap.size())] = line.substr(value + gap.size());
    }
    return values;
  }

  // The uninstaller as the system's list of programs runs it (its UninstallString), silently. It
  // copies itself out of the folder and runs from there: done once every program has ended.
  void uninstall() const {
    const auto entry = uninstall_entry();
    ASSERT_TRUE(entry && entry->contains("UninstallString"));
    std::string command = entry->at("UninstallString");
    ASSERT_TRUE(command.size() > 2 && command.starts_with('"') && command.ends_with('"'));
    command = command.substr(1, command.size() - 2);
    EXPECT_EQ(windows().run({command, "/S"}).exit_code, 0) << "the uninstaller failed";
    ASSERT_TRUE(windows().wait_for_programs()) << "the uninstaller did not end";
  }

  // What the uninstaller must have removed: the program's files, its shortcut and its entry.
  void expect_uninstalled() const {
    for (const std::string& name : PROGRAM_FILES) {
      EXPECT_FALSE(std::filesystem::exists(installed(name))) << name;
    }
    EXPECT_FALSE(std::filesystem::exists(installed("uninstall.exe")));
    EXPECT_FALSE(std::filesystem::exists(windows().on_linux(SHORTCUT)));
    EXPECT_FALSE(uninstall_entry()) << "the uninstall entry is still there";
  }

  tts_test::ScratchFolder folder_{"tts-e2e",
                                  tts_test::ScratchFolder::made};  // the programs' output

 private:
  static inline std::unique_ptr<WindowsMachine> machine_;
};

TEST_F(DistributableUnderWine, InstallsRunsAndUninstallsKeepingTheAdministratorsSetting) {
  ASSERT_NO_FATAL_FAILURE(install());

  // The program's folder, the Start menu shortcut for all users, the list's entry.
  std::set<std::string> expected_files = PROGRAM_FILES;
  expected_files.insert("uninstall.exe");
  EXPECT_EQ(names_in(windows().on_linux(FOLDER)), expected_files);
  EXPECT_TRUE(std::filesystem::is_regular_file(windows().on_linux(SHORTCUT)));
  const auto entry = uninstall_entry();
  ASSERT_TRUE(entry) << "no uninstall entry";
  EXPECT_EQ(entry->at("DisplayName"), NAME);
  EXPECT_EQ(entry->at("DisplayVersion"), TTS_VERSION);
  EXPECT_EQ(entry->at("Publisher"), TTS_PUBLISHER);
  EXPECT_EQ(entry->at("InstallLocation"), FOLDER);
  EXPECT_EQ(entry->at("UninstallString"), '"' + FOLDER + R"(\uninstall.exe")");
  // The size in KiB of what was installed, uninstaller included, as the list of programs shows it.
  std::uintmax_t bytes = 0;
  for (const std::string& name : expected_files)
    bytes += std::filesystem::file_size(installed(name));
  ASSERT_TRUE(entry->contains("EstimatedSize"));
  const unsigned long kibibytes = std::stoul(entry->at("EstimatedSize"), nullptr, 16);
  EXPECT_GE(kibibytes + 1, bytes / 1024) << bytes << " bytes installed";
  EXPECT_LE(kibibytes, bytes / 1024 + 1) << bytes << " bytes installed";

  // An administrator points the program at another service; it reads the file at start-up and
  // would stop with an error on one it cannot use.
  const std::string setting = "localhost:18443\r\n";
  std::ofstream(installed("service-host.txt"), std::ios::binary) << setting;

  // Started from its folder, the program shows its window and ends normally when it is closed.
  {
    tts_e2e::ChildProcess program = windows().start({PROGRAM}, folder_.path() / "tts-tool.log");
    const std::optional<tts_e2e::WindowId> window = display().wait_for_window(NAME, PATIENCE);
    ASSERT_TRUE(window) << read_file(folder_.path() / "tts-tool.log");
    ASSERT_TRUE(display().ask_to_close(*window));
    EXPECT_EQ(program.wait_for_exit(PATIENCE), 0);
  }

  // The Start menu shortcut starts the installed program. Wine's `start` returns at once for a
  // shortcut, without the program's exit code: the window's process names its program instead.
  {
    tts_e2e::ChildProcess opener =
        windows().start({"start", SHORTCUT}, folder_.path() / "start.log");
    const std::optional<tts_e2e::WindowId> window = display().wait_for_window(NAME, PATIENCE);
    ASSERT_TRUE(window) << "the shortcut started no window";
    const tts_e2e::CommandResult pid =
        tts_e2e::run_command({"xdotool", "getwindowpid", *window}, {display().display_variable()});
    std::string command_line =
        read_file("/proc/" + pid.output.substr(0, pid.output.find('\n')) + "/cmdline");
    EXPECT_EQ(command_line.substr(0, command_line.find('\0')), PROGRAM);
    ASSERT_TRUE(display().ask_to_close(*window));
    EXPECT_TRUE(display().wait_until_closed(*window, PATIENCE));
  }

  ASSERT_TRUE(windows().wait_for_programs());
  ASSERT_NO_FATAL_FAILURE(uninstall());
  expect_uninstalled();
  // The folder stays for the administrator's file, which is untouched.
  ASSERT_TRUE(std::filesystem::is_directory(windows().on_linux(FOLDER)));
  EXPECT_EQ(names_in(windows().on_linux(FOLDER)), std::set<std::string>{"service-host.txt"});
  EXPECT_EQ(read_file(installed("service-host.txt")), setting);
}

// What the file's properties show of each installed program, read through the system's own calls:
// the product, its version (in the fixed part and as text), a description and the copyright.
TEST_F(DistributableUnderWine, TheInstalledProgramsCarryTheirVersionAndCopyright) {
  ASSERT_NO_FATAL_FAILURE(install());
  for (const std::string& program : {std::string("tts-tool"), std::string("tts-script-sandbox")}) {
    const tts_e2e::CommandResult described =
        windows().run({TTS_VERSION_DESCRIBER, FOLDER + "\\" + program + ".exe"});
    ASSERT_EQ(described.exit_code, 0) << program << " has no version resource";
    std::map<std::string, std::string> facts;
    std::istringstream lines(described.output);
    for (std::string line; std::getline(lines, line);) {
      const size_t space = line.find(' ', line.starts_with("string ") ? 7 : 0);
      if (space != std::string::npos) facts[line.substr(0, space)] = line.substr(space + 1);
    }
    const std::string version = std::string(TTS_VERSION) + ".0";
    EXPECT_EQ(facts["file-version"], version) << program;
    EXPECT_EQ(facts["product-version"], version) << program;
    EXPECT_EQ(facts["language"], "080404b0") << program;  // Chinese (PRC), UTF-16
    EXPECT_EQ(facts["string ProductName"], NAME + " (tts-tool)") << program;
    EXPECT_EQ(facts["string ProductVersion"], TTS_VERSION) << program;
    EXPECT_EQ(facts["string FileVersion"], TTS_VERSION) << program;
    EXPECT_EQ(facts["string CompanyName"], TTS_PUBLISHER) << program;
    EXPECT_EQ(facts["string OriginalFilename"], program + ".exe");
    EXPECT_TRUE(facts["string FileDescription"].starts_with(NAME))
        << facts["string FileDescription"];
    const std::string& copyright = facts["string LegalCopyright"];
    EXPECT_TRUE(copyright.starts_with("Copyright © ")) << copyright;
    EXPECT_NE(copyright.find(TTS_PUBLISHER), std::string::npos) << copyright;
    EXPECT_TRUE(copyright.ends_with(TTS_LICENSE)) << copyright;
  }

  // The licence is the project's, and the notices name the libraries linked into the programs.
  EXPECT_EQ(read_file(installed("LICENSE.txt")), with_crlf(read_file(TTS_LICENSE_FILE)));
  const std::string notices = read_file(installed("THIRD-PARTY-NOTICES.txt"));
  for (const char* library : {"libstdc++", "libgcc", "libssp", "winpthreads", "mingw-w64"}) {
    EXPECT_NE(notices.find(library), std::string::npos) << library;
  }
}

TEST_F(DistributableUnderWine, UninstallingWhatWasOnlyInstalledLeavesNoFolder) {
  ASSERT_NO_FATAL_FAILURE(install());
  ASSERT_NO_FATAL_FAILURE(uninstall());
  expect_uninstalled();
  EXPECT_FALSE(std::filesystem::exists(windows().on_linux(FOLDER)));
}

TEST_F(DistributableUnderWine, TheZipHoldsTheInstalledFilesItsTextsWithWindowsLineBreaks) {
  ASSERT_NO_FATAL_FAILURE(install());
  const std::filesystem::path unpacked = folder_.path() / "zip";
  std::filesystem::create_directories(unpacked);
  ASSERT_EQ(
      tts_e2e::run_command(
          {TTS_CMAKE, "-E", "chdir", unpacked.string(), TTS_CMAKE, "-E", "tar", "xf", TTS_ZIP}, {})
          .exit_code,
      0);

  // One folder, the program's files in it, each the very file the installer put in place.
  ASSERT_EQ(names_in(unpacked), std::set<std::string>{"tts-tool"});
  EXPECT_EQ(names_in(unpacked / "tts-tool"), PROGRAM_FILES);
  for (const std::string& name : PROGRAM_FILES) {
    EXPECT_TRUE(read_file(unpacked / "tts-tool" / name) == read_file(installed(name))) << name;
  }

  // Notepad's line breaks: CR LF at every one.
  for (const std::string& name : TEXT_FILES) {
    const std::string text = read_file(unpacked / "tts-tool" / name);
    EXPECT_NE(text.find("\r\n"), std::string::npos) << name;
    for (size_t at = text.find('\n'); at != std::string::npos; at = text.find('\n', at + 1)) {
      ASSERT_TRUE(at > 0 && text[at - 1] == '\r')
          << "a bare line feed in " << name << " at byte " << at;
    }
  }
}

}  // namespace
