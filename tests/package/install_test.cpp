// The Debian package as a user's machine gets it: the one package_build made, installed with dpkg
// (its dependencies checked against the machine's packages, its maintainer scripts run), then its
// files, menu entry, icon and units checked, the installed program started from the menu entry's
// Exec line under Xvfb and made to synthesize against the installed service, started as its socket
// units would start it.
//
// It installs on this machine itself rather than into an unpacked folder, because the programs
// must run from the paths they were built for (/usr/bin, the setting file in /etc) and dpkg's own
// checks are part of what is tested. Nothing of it reaches the machine: the test moves into mount
// and network namespaces of its own (it must run as root), where /usr, /etc and /var are overlays
// whose changes live in the test's folder and vanish with the test's process.
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "child_process.h"
#include "https_recorder.h"
#include "package_commands.h"
#include "tool_window.h"
#include "x_display.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using tts_e2e::ChildProcess;
using tts_e2e::Control;
using tts_e2e::PATIENCE;
using tts_package::read_file;
using tts_package::run;

const std::vector<std::string> OVERLAID = {"/usr", "/etc", "/var"};
const fs::path UNIT_FOLDER = "/usr/lib/systemd/system";
const fs::path MENU_ENTRY = "/usr/share/applications/tts-tool.desktop";
const fs::path SETTING_FILE = "/etc/tts-tool/service-host";
const std::vector<std::string> SOCKETS = {"tts-service.socket", "tts-service-audio.socket"};
// What DynamicUser= would pick: a user and group that exist nowhere else.
const std::string SERVICE_USER = "61184";
constexpr int FATAL_EXIT_CODE = 255;  // exit code -1 as the parent sees it

std::vector<std::string> words(const std::string& text) {
  std::istringstream stream(text);
  std::vector<std::string> result;
  for (std::string word; stream >> word;) result.push_back(word);
  return result;
}

// The values of `key` in a unit or desktop file, in order (a key may be repeated).
std::vector<std::string> values_of(const fs::path& file, const std::string& key) {
  std::istringstream lines(read_file(file));
  std::vector<std::string> values;
  for (std::string line; std::getline(lines, line);) {
    if (line.starts_with(key + "=")) values.push_back(line.substr(key.size() + 1));
  }
  return values;
}

// Width and height from a PNG file's header chunk; zeros when it is no PNG.
std::pair<unsigned, unsigned> png_size(const fs::path& file) {
  const std::string data = read_file(file);
  if (data.size() < 24 || data.compare(0, 8, "\x89PNG\r\n\x1a\n") != 0 ||
      data.compare(12, 4, "IHDR") != 0) {
    return {0, 0};
  }
  const auto big_endian = [&](std::size_t at) {
    unsigned value = 0;
    for (std::size_t i = 0; i < 4; ++i)
      value = value << 8 | static_cast<unsigned char>(data[at + i]);
    return value;
  };
  return {big_endian(16), big_endian(20)};
}

class InstalledPackage : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    folder_ = fs::temp_directory_path() / ("tts-package-" + std::to_string(::getpid()));
    fs::remove_all(folder_);
    fs::create_directories(folder_);
    setup_failure_ = set_up();
  }

  static void TearDownTestSuite() {
    for (const std::string& folder : OVERLAID) ::umount2(folder.c_str(), MNT_DETACH);
    if (::testing::UnitTest::GetInstance()->failed_test_count() > 0) {
      std::cout << "logs and the overlays' changes kept in " << folder_.string() << std::endl;
    } else {
      fs::remove_all(folder_);
    }
  }

  void SetUp() override { ASSERT_EQ(setup_failure_, ""); }

  // Installs the package: dpkg checks its dependencies and runs its maintainer scripts.
  static std::string install() {
    const tts_e2e::CommandResult dpkg = run({"dpkg", "--install", package_.string()}, 120s);
    return dpkg.exit_code == 0 ? "" : "dpkg --install failed:\n" + dpkg.output;
  }

  // The service started the way its units start it: its sockets bound first (where and with the
  // names the socket units give), the program started on the first connection, as a user of its
  // own with its state folder and an environment as bare as the service manager's.
  static ChildProcess start_service(const fs::path& log) {
    const fs::path service = UNIT_FOLDER / "tts-service.service";
    std::vector<std::string> command = {"env", "-i", "PATH=/usr/bin:/bin", "HOME=/",
                                        "systemd-socket-activate"};
    std::string names;
    for (const std::string& socket : words(values_of(service, "Sockets").at(0))) {
      for (const std::string& address : values_of(UNIT_FOLDER / socket, "ListenStream")) {
        command.push_back("--listen=" + address);
        names += (names.empty() ? "" : ":") +
                 values_of(UNIT_FOLDER / socket, "FileDescriptorName").at(0);
      }
    }
    command.push_back("--fdname=" + names);
    const fs::path state = "/var/lib" / fs::path(values_of(service, "StateDirectory").at(0));
    fs::create_directories(state);
    run({"chown", SERVICE_USER + ":" + SERVICE_USER, state.string()});
    command.insert(command.end(), {"setpriv", "--reuid=" + SERVICE_USER, "--regid=" + SERVICE_USER,
                                   "--clear-groups", "--no-new-privs"});
    for (const std::string& word : words(values_of(service, "ExecStart").at(0)))
      command.push_back(word);
    return ChildProcess(command, {.log = log});
  }

  static fs::path folder_;
  static fs::path package_;
  static std::string setup_failure_;

 private:
  static std::string set_up() {
    // Installed programs are found where the package puts them, not in a folder of the builder's.
    ::setenv("PATH", "/usr/sbin:/usr/bin:/sbin:/bin", 1);
    if (::unshare(CLONE_NEWNS | CLONE_NEWNET) != 0) {
      return std::string("cannot make namespaces of the test's own (run as root): ") +
             std::strerror(errno);
    }
    if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
      return std::string("cannot make the mounts private: ") + std::strerror(errno);
    }
    const tts_e2e::CommandResult loopback = run({"ip", "link", "set", "lo", "up"});
    if (loopback.exit_code != 0) return "cannot bring up the loopback:\n" + loopback.output;

    package_ = tts_package::built_package();
    if (package_.empty()) return "package_build made no single package";

    for (const std::string& folder : OVERLAID) {
      const fs::path changes = folder_ / "overlay" / fs::path(folder).filename();
      fs::create_directories(changes / "upper");
      fs::create_directories(changes / "work");
      const std::string options = "lowerdir=" + folder +
                                  ",upperdir=" + (changes / "upper").string() +
                                  ",workdir=" + (changes / "work").string();
      if (::mount("overlay", folder.c_str(), "overlay", 0, options.c_str()) != 0) {
        return "cannot lay an overlay over " + folder + ": " + std::strerror(errno);
      }
    }
    return install();
  }
};

fs::path InstalledPackage::folder_;
fs::path InstalledPackage::package_;
std::string InstalledPackage::setup_failure_;

TEST_F(InstalledPackage, InstallsTheProgramsTheirPagesMenuEntryIconsAndUnits) {
  const tts_e2e::CommandResult listed = run({"dpkg-query", "--listfiles", "tts-tool"});
  ASSERT_EQ(listed.exit_code, 0) << listed.output;
  std::vector<std::string> files;
  for (const std::string& path : words(listed.output)) {
    if (fs::is_regular_file(path)) files.push_back(path);
  }
  std::sort(files.begin(), files.end());
  std::vector<std::string> expected = {
      "/usr/bin/tts-script-sandbox",
      "/usr/bin/tts-service",
      "/usr/bin/tts-tool",
      "/usr/lib/systemd/system/tts-service-audio.socket",
      "/usr/lib/systemd/system/tts-service.service",
      "/usr/lib/systemd/system/tts-service.socket",
      "/usr/share/applications/tts-tool.desktop",
      "/usr/share/doc/tts-tool/changelog.gz",
      "/usr/share/doc/tts-tool/copyright",
      "/usr/share/icons/hicolor/scalable/apps/tts-tool.svg",
      "/usr/share/man/man1/tts-script-sandbox.1.gz",
      "/usr/share/man/man1/tts-service.1.gz",
      "/usr/share/man/man1/tts-tool.1.gz",
      "/usr/share/metainfo/org.tts_tool.tts_tool.metainfo.xml",
  };
  for (const char* size : {"16", "22", "24", "32", "48", "64", "128", "256"}) {
    expected.push_back("/usr/share/icons/hicolor/" + std::string(size) + "x" + size +
                       "/apps/tts-tool.png");
  }
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(files, expected);
  for (const std::string program : {"tts-tool", "tts-script-sandbox", "tts-service"}) {
    EXPECT_EQ(::access(("/usr/bin/" + program).c_str(), X_OK), 0) << program;
    EXPECT_EQ(run({"man", "--where", program}).output,
              "/usr/share/man/man1/" + program + ".1.gz\n");
  }

  // The dependencies came from the libraries the programs link, beside those named by hand.
  const tts_e2e::CommandResult depends =
      run({"dpkg-query", "--show", "--showformat=${Depends}", "tts-tool"});
  for (const char* dependency : {"libqt6widgets6 (>=", "libespeak-ng1 (>=", "libmp3lame0 (>=",
                                 "libcurl4", "qt6-qpa-plugins", "xdg-utils"}) {
    EXPECT_NE(depends.output.find(dependency), std::string::npos)
        << dependency << " in " << depends.output;
  }
}

TEST_F(InstalledPackage, MenuEntryIsValidAndNamesTheProgramAndItsIcon) {
  const tts_e2e::CommandResult validated = run({"desktop-file-validate", MENU_ENTRY.string()});
  EXPECT_EQ(validated.exit_code, 0);
  EXPECT_EQ(validated.output, "");

  EXPECT_EQ(values_of(MENU_ENTRY, "Name"), std::vector<std::string>{"语音合成工具"});
  EXPECT_EQ(values_of(MENU_ENTRY, "GenericName"), std::vector<std::string>{"Speech Synthesizer"});
  ASSERT_EQ(values_of(MENU_ENTRY, "Categories").size(), 1u);
  EXPECT_TRUE(values_of(MENU_ENTRY, "Categories")[0].starts_with("AudioVideo;"));
  EXPECT_EQ(values_of(MENU_ENTRY, "Exec"), std::vector<std::string>{"tts-tool"});
  ASSERT_EQ(values_of(MENU_ENTRY, "Icon"), std::vector<std::string>{"tts-tool"});

  // The icon theme holds the drawing and its pictures, each as large as its folder says.
  EXPECT_EQ(read_file("/usr/share/icons/hicolor/scalable/apps/tts-tool.svg"),
            read_file(PACKAGING_SOURCE_DIR "/tts-tool.svg"));
  for (const unsigned size : {16u, 22u, 24u, 32u, 48u, 64u, 128u, 256u}) {
    const std::string folder = std::to_string(size) + "x" + std::to_string(size);
    EXPECT_EQ(png_size("/usr/share/icons/hicolor/" + folder + "/apps/tts-tool.png"),
              std::make_pair(size, size))
        << folder;
  }
}

TEST_F(InstalledPackage, EnablesTheServiceSocketsWhoseUnitsVerify) {
  for (const std::string& socket : SOCKETS) {
    const fs::path link = "/etc/systemd/system/sockets.target.wants" / fs::path(socket);
    ASSERT_TRUE(fs::is_symlink(link)) << link;
    EXPECT_EQ(fs::canonical(link), fs::canonical(UNIT_FOLDER / socket));
  }
  const tts_e2e::CommandResult verified =
      run({"systemd-analyze", "verify", "tts-service.service", SOCKETS[0], SOCKETS[1]});
  EXPECT_EQ(verified.exit_code, 0);
  EXPECT_EQ(verified.output, "");
}

TEST_F(InstalledPackage, ProgramFromTheMenuSynthesizesAgainstTheServiceItsSocketsStart) {
  const fs::path service_log = folder_ / "tts-service.log";
  ChildProcess service = start_service(service_log);
  ASSERT_TRUE(tts_e2e::wait_until(
      [&] { return read_file(service_log).find("Listening on") != std::string::npos; }, PATIENCE))
      << read_file(service_log);

  tts_e2e::XDisplay display(folder_);
  ASSERT_FALSE(display.name().empty()) << "Xvfb did not start";
  tts_e2e::ToolWindow tool(display, values_of(MENU_ENTRY, "Exec").at(0), folder_);
  ASSERT_TRUE(tool.shown()) << tool.log();
  EXPECT_EQ(read_file(service_log).find("Execing"), std::string::npos)
      << "the service ran before anything connected";

  ASSERT_TRUE(tool.press(Control::synthesize));
  const std::optional<std::string> address =
      tool.address_once([](const std::string& reading) { return !reading.empty(); });
  ASSERT_TRUE(address) << tool.log() << read_file(service_log);
  EXPECT_TRUE(address->starts_with("http://localhost:8444/audio/")) << *address;

  // The audio address loads, as a browser or player would load it.
  const fs::path audio = folder_ / "audio.mp3";
  const tts_e2e::CommandResult fetched =
      run({"curl", "--silent", "--show-error", "--output", audio.string(), "--write-out",
           "%{http_code} %{content_type}", *address});
  EXPECT_EQ(fetched.output, "200 audio/mpeg");
  const std::string mp3 = read_file(audio);
  EXPECT_GT(mp3.size(), 1000u);
  // An ID3 tag or the sync bits of an MPEG audio frame.
  EXPECT_TRUE(mp3.starts_with("ID3") || (mp3.size() > 1 && mp3[0] == '\xFF' &&
                                         (static_cast<unsigned char>(mp3[1]) & 0xE0) == 0xE0));
}

// The installation's setting file, holding `content` while it lives.
class SettingFile {
 public:
  explicit SettingFile(const std::string& content) {
    fs::create_directories(SETTING_FILE.parent_path());
    std::ofstream(SETTING_FILE) << content;
  }
  ~SettingFile() { fs::remove_all(SETTING_FILE.parent_path()); }
  SettingFile(const SettingFile&) = delete;
  SettingFile& operator=(const SettingFile&) = delete;
};

TEST_F(InstalledPackage, TheSettingFileChoosesTheServiceHost) {
  // A service elsewhere whose answer is a script, not JSON: the program evaluates it in the
  // sandbox program installed beside it.
  tts_test::HttpsRecorder elsewhere;
  elsewhere.set_default_answer({.body = "{code: 0, data: 'http://elsewhere.invalid/a.mp3'}"});
  const SettingFile setting("127.0.0.1:" + std::to_string(elsewhere.port()) + "\n");

  tts_e2e::XDisplay display(folder_);
  tts_e2e::ToolWindow tool(display, "tts-tool", folder_);
  ASSERT_TRUE(tool.shown()) << tool.log();
  ASSERT_TRUE(tool.press(Control::synthesize));
  EXPECT_EQ(tool.address_once("http://elsewhere.invalid/a.mp3"), "http://elsewhere.invalid/a.mp3")
      << tool.log();
  ASSERT_EQ(elsewhere.requests().size(), 1u);
  EXPECT_EQ(elsewhere.requests()[0].target, "/functions/tts/text");
}

TEST_F(InstalledPackage, ABadSettingFileStopsTheProgramNamingIt) {
  const SettingFile setting("https://localhost:8443\n");
  const fs::path log = folder_ / "bad-setting.log";
  // Without a display the message goes to standard error, in the locale's charset.
  ChildProcess program(
      {"tts-tool"}, {.environment = {"QT_QPA_PLATFORM=offscreen", "LC_ALL=C.UTF-8"}, .log = log});
  EXPECT_EQ(program.wait_for_exit(PATIENCE), FATAL_EXIT_CODE);
  EXPECT_NE(
      read_file(log).find("服务主机设置文件 /etc/tts-tool/service-host 有误：只写主机名和端口"),
      std::string::npos)
      << read_file(log);
}

TEST_F(InstalledPackage, PurgeLeavesNothingBehind) {
  // The state folder as systemd makes it for a service with a user made for the run.
  fs::create_directories("/var/lib/private/tts-service/audio");
  fs::remove_all("/var/lib/tts-service");
  fs::create_directory_symlink("private/tts-service", "/var/lib/tts-service");
  const std::string listed = run({"dpkg-query", "--listfiles", "tts-tool"}).output;

  const tts_e2e::CommandResult purged = run({"dpkg", "--purge", "tts-tool"}, 120s);
  EXPECT_EQ(purged.exit_code, 0) << purged.output;
  for (const std::string& path : words(listed)) {
    if (path.find("tts") != std::string::npos) {
      EXPECT_FALSE(fs::exists(path)) << path;
    }
  }
  for (const std::string& socket : SOCKETS) {
    EXPECT_FALSE(
        fs::exists(fs::symlink_status("/etc/systemd/system/sockets.target.wants/" + socket)));
  }
  EXPECT_FALSE(fs::exists(fs::symlink_status("/var/lib/tts-service")));
  EXPECT_FALSE(fs::exists("/var/lib/private/tts-service"));
  EXPECT_EQ(
      run({"sh", "-c", "ls /var/lib/systemd/deb-systemd-helper-*/ 2>/dev/null | grep tts"}).output,
      "");

  // The other tests find the package installed, whatever order they run in.
  EXPECT_EQ(install(), "");
}

}  // namespace
