// The request component's texts on the system's code-page calls. A charset is known by the names
// the stream component knows (stream_charset.h); any other reads as UTF-8, as on Debian.
#include "platform/code_pages/unicode_text.h"

#include "platform/code_pages/codepage.h"
#include "platform/code_pages/stream_charset.h"
#include "platform/code_pages/system_text_win32.h"

namespace platform {

std::string utf16_to_utf8(std::u16string_view text) { return system_encode(CP_UTF8, text); }

std::u16string decode_text(std::string_view bytes, std::string_view charset) {
  const std::optional<StreamCharset> known = StreamCharset::find(charset);
  if (!known) return system_decode(CP_UTF8, bytes);
  const auto* data = reinterpret_cast<const std::uint8_t*>(bytes.data());
  return known->decode({data, bytes.size()}, std::nullopt, false).text;
}

}  // namespace platform
