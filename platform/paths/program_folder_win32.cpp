#include "platform/paths/program_folder.h"

#include <windows.h>

#include <string>

namespace platform {

std::filesystem::path program_folder() {
  std::wstring self(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length = GetModuleFileNameW(nullptr, self.data(), static_cast<DWORD>(self.size()));
    if (length == 0) return {};
    // A name that fills the buffer may have been cut short: try again with room to spare.
    if (length < self.size()) {
      self.resize(length);
      return std::filesystem::path(self).parent_path();
    }
    self.resize(self.size() * 2);
  }
}

}  // namespace platform
