// A Windows machine for end-to-end tests: a 64-bit Wine prefix, the environment its programs run
// in (a display, the Chinese locale the program is made for, no Mono or Gecko to install, no debug
// output, no desktop menu entries for its shortcuts) and its Wine server.
//
//   WinePrefix windows(folder / "prefix", folder / "home", display);
//   ASSERT_TRUE(windows.prepare());                       // the first time: tens of seconds
//   CommandResult query = windows.run({"reg", "query", R"(HKLM\Software\x)"});
//   ChildProcess program = windows.start({R"(C:\x\x.exe)"}, folder / "x.log");
//   std::filesystem::path file = windows.on_linux(R"(C:\x\x.exe)");   // <prefix>/drive_c/x/x.exe
//
// HOME points at the given folder, so that nothing Wine writes for the user lands elsewhere. The
// desktop's opener that Wine hands web addresses to (xdg-open) is a stand-in there, which records
// what it is given (opened) and starts no browser. The
// Wine server makes the programs' sockets: a test in a network namespace stops any server of the
// prefix left over from elsewhere (stop_server) before the first program starts one inside.
#pragma once

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "child_process.h"
#include "tool_window.h"
#include "x_display.h"

namespace tts_e2e {

class WinePrefix {
 public:
  WinePrefix(const std::filesystem::path& prefix, const std::filesystem::path& home,
             const XDisplay& display);

  const std::vector<std::string>& environment() const { return environment_; }

  // Makes the prefix (and the home folder) unless it was made before: Wine draws its windows'
  // frames itself, so that a caption shows without a window manager, and no debugger waits on a
  // crash. True when ready.
  bool prepare() const;

  // Runs a Windows program (or one of Wine's, "reg", "wineboot") to its end with the 64-bit loader.
  CommandResult run(const std::vector<std::string>& arguments,
                    std::chrono::milliseconds timeout = PATIENCE) const;
  // Starts one beside the test; its output goes to `log`.
  ChildProcess start(const std::vector<std::string>& arguments,
                     const std::filesystem::path& log) const;

  // Waits until every program of the prefix has ended; false at the time-out.
  bool wait_for_programs(std::chrono::milliseconds timeout = PATIENCE) const;
  // Ends the prefix's Wine server and its programs, if one runs.
  void stop_server() const;

  // What the prefix's programs handed the desktop's opener since prepare(), one text per opening.
  std::vector<std::string> opened() const;

  // Where a path of drive C: ("C:\Program Files\x") is on Linux.
  std::filesystem::path on_linux(const std::string& windows_path) const;

 private:
  std::filesystem::path prefix_;
  std::filesystem::path home_;
  std::vector<std::string> environment_;
};

}  // namespace tts_e2e
