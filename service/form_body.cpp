/*
 * Parses a form body of name=value pairs into fields, failing on a pair without '=', an empty name
 * or a repeated name. parse_form_body first decides whether the whole body is percent-encoded. A
 * body shaped value=…&voice=… then has its value cut up to the last "&voice=", so raw text holding
 * '&' or '=' survives, and split_pairs handles what remains.
 */
#include "service/form_body.h"

#include <cctype>

#include "http_server/escaped_text.h"

namespace service {
namespace {

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  // 'b' and 'B' both give 11.
  return (std::tolower(static_cast<unsigned char>(c)) - 'a') + 10;
}

bool looks_percent_encoded(std::string_view body) {
  return http_server::is_escaped_text(body, "*-._~!'()+=&");
}

std::string percent_decode(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    // '+' stands for a space, so "a+b%21" decodes to "a b!" (2 * 16 + 1 = 33).
    if (text[i] == '+') {
      out.push_back(' ');
    } else if (text[i] == '%') {  // well-formed: checked by looks_percent_encoded
      out.push_back(static_cast<char>(hex_value(text[i + 1]) * 16 + hex_value(text[i + 2])));
      i += 2;
    } else {
      out.push_back(text[i]);
    }
  }
  return out;
}

bool add_field(FormFields& fields, std::string name, std::string value) {
  if (name.empty()) return false;
  // emplace leaves an existing name untouched and reports false, so a duplicate name fails the
  // whole body.
  return fields.emplace(std::move(name), std::move(value)).second;
}

bool split_pairs(std::string_view body, bool decode, FormFields& fields) {
  while (!body.empty()) {
    const std::size_t amp = body.find('&');
    const std::string_view piece = body.substr(0, amp);
    body = amp == std::string_view::npos ? std::string_view() : body.substr(amp + 1);
    // Empty pieces, from "&&" or a leading or trailing '&', are skipped.
    if (piece.empty()) continue;
    const std::size_t eq = piece.find('=');
    if (eq == std::string_view::npos) return false;
    const std::string_view name = piece.substr(0, eq);
    const std::string_view value = piece.substr(eq + 1);
    if (!add_field(fields, decode ? percent_decode(name) : std::string(name),
                   decode ? percent_decode(value) : std::string(value))) {
      return false;
    }
  }
  return true;
}

}  // namespace

std::optional<FormFields> parse_form_body(std::string_view body) {
  constexpr std::string_view VALUE = "value=";
  constexpr std::string_view VOICE = "&voice=";
  bool encoded = looks_percent_encoded(body);
  FormFields fields;
  // The last "&voice=": "value=a&voice=b&voice=c" gives the value "a&voice=b" and the voice "c".
  const std::size_t voice_at = body.rfind(VOICE);
  if (body.starts_with(VALUE) && voice_at != std::string_view::npos && voice_at >= VALUE.size()) {
    const std::string_view text = body.substr(VALUE.size(), voice_at - VALUE.size());
    // A raw '&' or '=' inside the text means the body came unencoded, so nothing is decoded, the
    // rest of the body included.
    if (text.find_first_of("&=") != std::string_view::npos) encoded = false;
    fields.emplace("value", encoded ? percent_decode(text) : std::string(text));
    // Keeps "voice=…" without its leading '&' for split_pairs.
    body = body.substr(voice_at + 1);
  }
  if (!split_pairs(body, encoded, fields)) return std::nullopt;
  return fields;
}

}  // namespace service
