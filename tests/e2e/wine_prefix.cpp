#include "wine_prefix.h"

#include <algorithm>
#include <fstream>

namespace tts_e2e {
namespace {

using namespace std::chrono_literals;

const std::string WINE = "/usr/lib/wine/wine64";  // the 64-bit loader, whatever else is installed
const std::string WINE_SERVER = "/usr/lib/wine/wineserver64";

std::vector<std::string> with_loader(const std::vector<std::string>& arguments) {
  std::vector<std::string> command{WINE};
  command.insert(command.end(), arguments.begin(), arguments.end());
  return command;
}

}  // namespace

WinePrefix::WinePrefix(const std::filesystem::path& prefix, const std::filesystem::path& home,
                       const XDisplay& display)
    : prefix_(prefix),
      home_(home),
      environment_{
          display.display_variable(), "WINEPREFIX=" + prefix.string(),
          "HOME=" + home.string(),    "PATH=" + (home / "opener").string() + ":/usr/bin:/bin",
          "XDG_CONFIG_HOME",          "XDG_DATA_HOME",
          "XDG_CACHE_HOME",           "WINEDLLOVERRIDES=mscoree,mshtml=;winemenubuilder.exe=d",
          "WINEDEBUG=-all",           "LANG=zh_CN.UTF-8",
          "LC_ALL=zh_CN.UTF-8",       "WAYLAND_DISPLAY"} {}

bool WinePrefix::prepare() const {
  std::error_code failed;
  std::filesystem::create_directories(home_ / "opener", failed);
  if (failed) return false;
  {
    std::ofstream opener(home_ / "opener" / "xdg-open");
    // The script appends its arguments, joined by spaces, as one line to "opened" in its own
    // folder.
    opener << "#!/bin/sh\nprintf '%s\\n' \"$*\" >> \"$(dirname \"$0\")/opened\"\n";
    if (!opener) return false;
  }
  std::filesystem::permissions(home_ / "opener" / "xdg-open", std::filesystem::perms::owner_all,
                               failed);
  if (failed) return false;
  std::filesystem::remove(home_ / "opener" / "opened", failed);  // what an earlier test opened
  if (failed) return false;
  const std::filesystem::path ready = prefix_ / ".tts-ready";
  // The marker is written only after the boot and the registry changes, so a failed boot is tried
  // again on the next call.
  if (std::filesystem::exists(ready)) return true;
  if (run({"wineboot", "--init"}, 300s).exit_code != 0) return false;
  run({"reg", "add", R"(HKCU\Software\Wine\X11 Driver)", "/v", "Decorated", "/d", "N", "/f"});
  run({"reg", "delete", R"(HKLM\Software\Microsoft\Windows NT\CurrentVersion\AeDebug)", "/v",
       "Debugger", "/f"});
  wait_for_programs();
  return static_cast<bool>(std::ofstream(ready));
}

CommandResult WinePrefix::run(const std::vector<std::string>& arguments,
                              std::chrono::milliseconds timeout) const {
  return run_command(with_loader(arguments), environment_, timeout);
}

ChildProcess WinePrefix::start(const std::vector<std::string>& arguments,
                               const std::filesystem::path& log) const {
  return ChildProcess(with_loader(arguments), {.environment = environment_, .log = log});
}

bool WinePrefix::wait_for_programs(std::chrono::milliseconds timeout) const {
  // "-w" blocks until the server and every program of the prefix have ended.
  return run_command({WINE_SERVER, "-w"}, environment_, timeout).exit_code == 0;
}

void WinePrefix::stop_server() const { run_command({WINE_SERVER, "-k"}, environment_, PATIENCE); }

std::vector<std::string> WinePrefix::opened() const {
  std::ifstream record(home_ / "opener" / "opened");
  std::vector<std::string> texts;
  for (std::string line; std::getline(record, line);) texts.push_back(line);
  return texts;
}

std::filesystem::path WinePrefix::on_linux(const std::string& windows_path) const {
  // For "C:\Program Files\x", rest is "/Program Files/x" and the result is prefix/drive_c/Program
  // Files/x. Without a colon, npos + 1 wraps to 0, so the whole string is used.
  std::string rest = windows_path.substr(windows_path.find(':') + 1);
  std::replace(rest.begin(), rest.end(), '\\', '/');
  return prefix_ / "drive_c" / std::filesystem::path(rest).relative_path();
}

}  // namespace tts_e2e
