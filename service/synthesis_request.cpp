/*
 * Parses a form body into a checked SynthesisRequest, or returns the first failing check as a
 * Failure. Text length is counted in UTF-8 characters, not bytes.
 */
#include "service/synthesis_request.h"

#include <optional>

#include "http_server/decimal.h"
#include "service/form_body.h"
#include "service/utf8.h"

namespace service {

using http_server::read_decimal;

namespace {

std::optional<int> read_integer(const FormFields& fields, std::string_view name, int absent,
                                int low, int high) {
  const auto it = fields.find(name);
  if (it == fields.end()) return absent;
  const std::optional<int> value = read_decimal<int>(it->second);
  if (!value || *value < low || *value > high) return std::nullopt;
  return value;
}

}  // namespace

std::variant<SynthesisRequest, Failure> read_synthesis_request(std::string_view body) {
  const std::optional<FormFields> fields = parse_form_body(body);
  if (!fields || !fields->contains("value") || !fields->contains("voice")) return MALFORMED_BODY;
  const std::string& text = fields->at("value");
  // Characters, not bytes: 5000 Chinese characters take about 15000 bytes and still pass.
  const std::optional<std::size_t> length = utf8_length(text);
  if (!length) return TEXT_NOT_UTF8;
  if (*length == 0) return EMPTY_TEXT;
  if (*length > MAX_TEXT_CHARACTERS) return TEXT_TOO_LONG;
  const Voice* voice = find_voice(fields->at("voice"));
  if (voice == nullptr) return UNKNOWN_VOICE;
  const std::optional<int> volume = read_integer(*fields, "volume", 50, 0, 100);
  if (!volume) return VOLUME_OUT_OF_RANGE;
  const std::optional<int> speech_rate = read_integer(*fields, "speech_rate", 0, -500, 500);
  if (!speech_rate) return SPEECH_RATE_OUT_OF_RANGE;
  const std::optional<int> pitch_rate = read_integer(*fields, "pitch_rate", 0, -500, 500);
  if (!pitch_rate) return PITCH_RATE_OUT_OF_RANGE;
  return SynthesisRequest{text, voice, *volume, *speech_rate, *pitch_rate};
}

}  // namespace service
