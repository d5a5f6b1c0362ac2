#include "json/script_quote.h"

#include "json/gbk_character.h"

namespace {

// The escape of a character that cannot stand as it is between single quotes, or "". A lone
// lead byte is written as the character the converter makes of it, since an escape right after
// it would become its second byte.
std::string_view line_or_quote_escape(std::string_view text, std::size_t at,
                                      std::string_view character) {
  if (character == "'") return "\\'";
  if (character == "\r") return "\\r";
  if (character == "\n") return "\\n";
  if (is_lone_lead_byte(text, at)) return "\\uFFFD";
  return {};
}

}  // namespace

Text script_string_literal(std::string_view text) {
  Text literal;
  literal.reserve(text.size() + text.size() / 8 + 2);
  literal += '\'';
  std::size_t at = 0;
  while (at < text.size()) {
    const std::size_t length = gbk_character_length(text, at);
    const std::string_view character = text.substr(at, length);
    const std::string_view escape =
        character == "\\" ? "\\\\" : line_or_quote_escape(text, at, character);
    literal += escape.empty() ? character : escape;
    at += length;
  }
  literal += '\'';
  return literal;
}

Text quote_script_text(std::string_view value) {
  Text quoted = "'";
  std::size_t at = 0;
  while (at < value.size()) {
    if (value[at] == '\\' && at + 1 < value.size()) {
      // The value's own escape, left for the parser; escaping a lone lead byte gives its character.
      const std::size_t escaped = at + 1;
      const std::size_t length = gbk_character_length(value, escaped);
      quoted += is_lone_lead_byte(value, escaped) ? "\\uFFFD" : value.substr(at, 1 + length);
      at = escaped + length;
      continue;
    }
    const std::size_t length = gbk_character_length(value, at);
    const std::string_view character = value.substr(at, length);
    const std::string_view escape = line_or_quote_escape(value, at, character);
    quoted += escape.empty() ? character : escape;
    at += length;
  }
  return quoted + "'";
}
