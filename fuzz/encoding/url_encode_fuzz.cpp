// URL encoding of any text: the result holds only unreserved bytes and upper-case escapes, each
// byte of the text written as itself or as one escape, and the service's form-body reader
// decodes it back to the text. Encoding after conversion to UTF-8 is encoding the converted text.
//
// Input: a byte of options (bit 0: keep unreserved bytes; bit 1: convert to UTF-8), then the text.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "encoding/codepage_conversion.h"
#include "encoding/url_encode.h"
#include "fuzz/support/fuzz_check.h"
#include "service/form_body.h"

namespace {

using fuzz::require;

bool is_upper_hex_digit(char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'); }

bool is_unreserved(char c) {
  return c == '-' || c == '.' || (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') ||
         (c >= 'a' && c <= 'z');
}

void check_encoded(const Text& text, const Text& encoded, bool keep_unreserved) {
  std::size_t escapes = 0;
  for (std::size_t i = 0; i < encoded.size(); ++i) {
    if (encoded[i] == '%') {
      require(i + 2 < encoded.size() && is_upper_hex_digit(encoded[i + 1]) &&
              is_upper_hex_digit(encoded[i + 2]));
      ++escapes;
      i += 2;
    } else {
      require(keep_unreserved && is_unreserved(encoded[i]));
    }
  }
  require(encoded.size() == text.size() + 2 * escapes);

  const std::optional<service::FormFields> fields =
      service::parse_form_body("value=" + encoded + "&voice=x");
  require(fields.has_value() && fields->at("value") == text);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const bool keep_unreserved = (data[0] & 1) != 0;
  const bool convert = (data[0] & 2) != 0;
  const Text text(reinterpret_cast<const char*>(data) + 1, size - 1);
  if (convert) {
    require(url_encode(text, keep_unreserved, true) == url_encode(to_utf8(text), keep_unreserved));
  } else {
    check_encoded(text, url_encode(text, keep_unreserved), keep_unreserved);
  }
  return 0;
}
