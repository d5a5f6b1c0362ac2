#include "json/script_quote.h"

#include "json/gbk_character.h"

namespace {

// The escape of the character at `at` (`length` bytes) where it cannot stand as it is between
// single quotes, or "". A lone lead byte is written as the character the converter makes of it,
// since an escape right after it would become its second byte.
std::string_view escape_of(std::string_view text, std::size_t at, std::size_t length) {
  if (length == 1) {
    switch (text[at]) {
      case '\'':
        return "\\'";
      case '\r':
        return "\\r";
      case '\n':
        return "\\n";
    }
  }
  return is_lone_lead_byte(text, at) ? "\\uFFFD" : "";
}

// Bytes that may need an escape or start a character of two bytes.
bool needs_a_look(char c) {
  return static_cast<unsigned char>(c) >= 0x80 || c == '\\' || c == '\'' || c == '\r' || c == '\n';
}

}  // namespace

Text script_string_literal(std::string_view text) {
  Text literal;
  literal.reserve(text.size() + text.size() / 8 + 2);
  literal += '\'';
  std::size_t copied = 0;  // the text before this is in the literal
  std::size_t at = 0;
  while (at < text.size()) {
    if (!needs_a_look(text[at])) {  // most of a text: ASCII that stands as it is
      ++at;
      continue;
    }
    const std::size_t length = gbk_character_length(text, at);
    const std::string_view escape = text[at] == '\\' ? "\\\\" : escape_of(text, at, length);
    if (!escape.empty()) {
      literal.append(text, copied, at - copied);
      literal += escape;
      copied = at + length;
    }
    at += length;
  }
  literal.append(text, copied);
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
    const std::string_view escape = escape_of(value, at, length);
    quoted += escape.empty() ? value.substr(at, length) : escape;
    at += length;
  }
  return quoted + "'";
}
