// A path as the program's text, for messages that name a file: on Linux the path's bytes as they
// are (the program reads them as GBK); on Windows its UTF-16 name in code page 936, each character
// the code page cannot hold becoming "?".
//
//   const std::string shown = platform::path_text(platform::program_folder() / "service-host.txt");
#pragma once

#include <filesystem>
#include <string>

namespace platform {

std::string path_text(const std::filesystem::path& path);

}  // namespace platform
