// Case-folded candidate search for the double-byte walk.
#include "runtime/text_walk.h"

namespace text_walk {
namespace {

constexpr std::size_t npos = std::string_view::npos;

unsigned char fold_ascii(char c) {
  const auto byte = static_cast<unsigned char>(c);
  return byte >= 'A' && byte <= 'Z' ? static_cast<unsigned char>(byte + ('a' - 'A')) : byte;
}

bool equal_folded(std::string_view a, std::string_view b) {
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (fold_ascii(a[i]) != fold_ascii(b[i])) return false;
  }
  return true;
}

}  // namespace

// The needle must not be empty, since its first byte is read. A match may start on a second byte;
// find_on_walk rejects those afterwards.
std::size_t find_folded(std::string_view t, std::string_view needle, std::size_t from) {
  // Keeps the subtraction below from wrapping around.
  if (t.size() < needle.size()) return npos;
  const std::size_t last = t.size() - needle.size();
  const unsigned char first = fold_ascii(needle[0]);
  // Example: "xAbc" with needle "ab" from 0 gives last 2. At i 1, 'A' folds to 'a' and the rest
  // matches, so the result is 1.
  for (std::size_t i = from; i <= last; ++i) {
    if (fold_ascii(t[i]) == first &&
        equal_folded(t.substr(i + 1, needle.size() - 1), needle.substr(1))) {
      return i;
    }
  }
  return npos;
}

}  // namespace text_walk
