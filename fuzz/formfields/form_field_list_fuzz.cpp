// A form body split into a form-field list and rendered again in every shape. An ASCII body whose
// pieces each hold one "=" renders back byte for byte; the percent-encoded rendering holds only
// unreserved bytes, escapes and the separators, one "&" between entries; look-up, replacement and
// removal act on the first entry of a name; an ASCII value's JSON escape is undone by dropping
// the backslash before each quote.
//
// Input: a byte of options (bit 0: convert to UTF-8 on the way in), then the body.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "formfields/form_field_list.h"
#include "fuzz/support/fuzz_check.h"

namespace {

using fuzz::require;

bool is_ascii(std::string_view text) {
  return std::none_of(text.begin(), text.end(), [](char c) { return c < 0; });
}

bool is_hex_digit(char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'); }

bool is_unreserved(char c) {
  return c == '-' || c == '.' || (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') ||
         (c >= 'a' && c <= 'z');
}

// Each piece between "&" holds exactly one "=", and the body ends in none of them.
bool renders_back(std::string_view body) {
  if (body.empty() || !is_ascii(body) || body.ends_with('&')) return false;
  for (;;) {
    const std::size_t amp = body.find('&');
    if (std::count(body.begin(), body.begin() + std::min(amp, body.size()), '=') != 1) return false;
    if (amp == std::string_view::npos) return true;
    body.remove_prefix(amp + 1);
  }
}

void check_encoded(std::string_view encoded, int entries) {
  int separators = 0;
  for (std::size_t i = 0; i < encoded.size(); ++i) {
    const char c = encoded[i];
    if (c == '%') {
      require(i + 2 < encoded.size() && is_hex_digit(encoded[i + 1]) &&
              is_hex_digit(encoded[i + 2]));
      i += 2;
    } else {
      require(is_unreserved(c) || c == '=' || c == '&');
      separators += c == '&';
    }
  }
  require(entries == 0 ? encoded.empty() : separators == entries - 1);
}

std::string unescaped_json_value(std::string_view escaped) {
  std::string out;
  for (std::size_t i = 0; i < escaped.size(); ++i) {
    if (escaped[i] == '\\' && i + 1 < escaped.size() && escaped[i + 1] == '"') ++i;
    out.push_back(escaped[i]);
  }
  return out;
}

void check_first_entry(FormFieldList list) {
  TextArray names;
  TextArray values;
  list.names(names);
  list.values(values);
  if (names.count() == 0) return;
  const Text& name = names.element(1);
  require(list.get(name) == values.element(1));
  list.set(name, "replaced");
  require(list.get(name) == "replaced");
  list.remove(name);
  list.names(names);
  require(names.count() == values.count() - 1);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const bool to_utf8 = data[0] % 2 == 1;
  const std::string_view body(reinterpret_cast<const char*>(data) + 1, size - 1);
  FormFieldList list;
  list.append_form_body(body, to_utf8);
  TextArray values;
  list.values(values);

  const Text plain = list.render_form_body();
  if (!to_utf8 && renders_back(body)) require(plain == body);
  const Text encoded = list.render_form_body(/*url_encode=*/true);
  check_encoded(encoded, values.count());
  list.render_header_block();
  list.render_header_block(/*url_encode=*/true);
  list.render_json_object();
  for (const Text& value : values) {
    const Text escaped = list.escape_json_value(value);
    if (is_ascii(value)) require(unescaped_json_value(escaped) == value);
  }
  check_first_entry(list);
  return 0;
}
