/*
 * Gives a path's native bytes unchanged, with no encoding conversion.
 */
#include "platform/paths/path_text.h"

namespace platform {

std::string path_text(const std::filesystem::path& path) { return path.native(); }

}  // namespace platform
