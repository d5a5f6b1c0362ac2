// A synthesis request's form body. Any body is read without fault, and a request that is accepted
// is within its limits. The program's own layout, 'value=<text>&voice=...' with the text sent
// raw, is never refused whatever the text holds, and gives the text back unchanged, except for
// the one documented ambiguity: a text made only of what a form encoder writes is read as encoded.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "fuzz/support/fuzz_check.h"
#include "http_server/escaped_text.h"
#include "service/form_body.h"
#include "service/synthesis_request.h"
#include "service/utf8.h"

namespace {

using fuzz::require;
using service::FormFields;
using service::SynthesisRequest;

void check_any_body(std::string_view body) {
  if (const std::optional<FormFields> fields = service::parse_form_body(body)) {
    for (const auto& [name, value] : *fields) require(!name.empty());
  }
  const auto request = service::read_synthesis_request(body);
  if (const auto* accepted = std::get_if<SynthesisRequest>(&request)) {
    const std::optional<std::size_t> length = service::utf8_length(accepted->text);
    require(length && *length >= 1 && *length <= service::MAX_TEXT_CHARACTERS);
    require(accepted->voice != nullptr);
    require(accepted->volume >= 0 && accepted->volume <= 100);
    require(accepted->speech_rate >= -500 && accepted->speech_rate <= 500);
    require(accepted->pitch_rate >= -500 && accepted->pitch_rate <= 500);
  }
}

void check_program_layout(std::string_view text) {
  const std::string body =
      "value=" + std::string(text) + "&voice=Ruoxi&volume=50&speech_rate=0&pitch_rate=0&type=1";
  const std::optional<FormFields> fields = service::parse_form_body(body);
  require(fields.has_value() && fields->size() == 6);
  require(fields->at("voice") == "Ruoxi" && fields->at("type") == "1");
  const std::string& value = fields->at("value");
  if (value != text) {
    require(text.find_first_of("&=") == std::string_view::npos &&
            http_server::is_escaped_text(text, "*-._~!'()+") && value.size() <= text.size());
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  check_any_body(input);
  check_program_layout(input);
  return 0;
}
