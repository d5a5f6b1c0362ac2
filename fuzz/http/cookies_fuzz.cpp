// A response's header block and the cookie string the caller carries. Collecting reads any block;
// merging never keeps a piece twice nor a deleted one, and keeps every piece the response set
// where its separators are separators.
//
// Input: the caller's cookie string, a zero byte, the response's header block.
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <unordered_set>

#include "fuzz/support/fuzz_check.h"
#include "http/cookies.h"

namespace {

using fuzz::require;

// The runtime walks texts as double-byte characters, so a byte from 0x80 pairs with the byte after
// it: before a ';' or a blank of a separator, or at the end of a piece that a separator follows
// once the pieces are joined, it leaves that separator no separator (such a byte on its own is
// no GBK character anyway).
bool separators_stand(std::string_view text) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (static_cast<unsigned char>(text[i]) < 0x80) continue;
    if (i + 1 == text.size() || text[i + 1] == ';' || text[i + 1] == ' ') return false;
    ++i;
  }
  return true;
}

void check_merged(const Text& merged, const Text& received, bool pieces_apart) {
  const TextArray pieces = split_text(merged, "; ");
  std::unordered_set<std::string_view> seen;
  for (const Text& piece : pieces) {
    require(seen.insert(piece).second);
    require(!piece.ends_with("=deleted"));
  }
  if (!pieces_apart) return;
  for (const Text& piece : split_text(received, "; ")) {
    require(piece.empty() || piece.ends_with("=deleted") || find_item(pieces, piece) != -1);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const std::size_t zero = input.find('\0');
  if (zero == std::string_view::npos) return 0;

  Text sent(input.substr(0, zero));
  Text received = collect_received_cookies(input.substr(zero + 1));
  const bool pieces_apart = separators_stand(sent) && separators_stand(received);
  const Text merged = merge_cookie_strings(sent, received);
  require(sent == merged);
  check_merged(merged, received, pieces_apart);
  return 0;
}
