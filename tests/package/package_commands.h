// What the package tests share: the package this build made, which the test package_build makes
// once for them with cpack (build_package.cmake), and commands whose whole output they read.
//
//   const std::filesystem::path deb = tts_package::built_package();   //
//   ".../tts-tool_1.0.0_amd64.deb" tts_e2e::CommandResult linted = tts_package::run({"lintian",
//   deb.string()});
#pragma once

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "child_process.h"

namespace tts_package {

// The one .deb that package_build left; empty when there is none, or more than one.
std::filesystem::path built_package();

// A command's exit code and its standard output and error together, in the order written. It is
// killed after `timeout`.
tts_e2e::CommandResult run(const std::vector<std::string>& arguments,
                           std::chrono::milliseconds timeout = std::chrono::seconds(60));

std::string read_file(const std::filesystem::path& path);

}  // namespace tts_package
