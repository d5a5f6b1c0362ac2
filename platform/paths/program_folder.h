// The folder of the running program's executable, where its installation keeps what belongs with
// it (the script sandbox, a setting file). Empty when the system cannot say. On Linux the link
// /proc/self/exe is read; on Windows the module's own file name (in UTF-16, so a folder named in
// any language works).
//
//   const std::filesystem::path sandbox = platform::program_folder() / "tts-script-sandbox";
#pragma once

#include <filesystem>

namespace platform {

std::filesystem::path program_folder();

}  // namespace platform
