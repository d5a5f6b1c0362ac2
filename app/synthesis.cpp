#include "app/synthesis.h"

#include <memory>

#include "app/service_endpoint.h"
#include "app/voice_catalogue.h"
#include "encoding/convert_charset.h"
#include "formfields/form_field_list.h"
#include "http/http_request.h"
#include "json/json_document.h"

const char BROWSER_USER_AGENT[] =
    "Mozilla/5.0 (Windows NT 6.1; WOW64) AppleWebKit/537.36 (KHTML, like Gecko) "
    "Chrome/50.0.2661.87 Safari/537.36";

namespace {

constexpr int METHOD_POST = 1;

// What the service answered, as the window's thread shows it.
struct Answer {
  bool success = false;  // "code" read exactly "0"
  Text data;
};

// The exchange with the service and the reading of its answer, beside the window: nothing here
// touches a control or the voice catalogue (whose engine belongs to the window's thread).
Answer exchange(const Text& text, const Text& voice) {
  FormFieldList form;
  FormFieldList request_headers;
  JsonDocument answer;

  // The service reads the fields as they stand: nothing is percent-encoded, so '&', '%' and '+'
  // in the text reach it unchanged.
  form.add("value", text);
  form.add("voice", voice);
  form.add("volume", "50");
  form.add("speech_rate", "0");
  form.add("pitch_rate", "0");
  form.add("type", "1");
  const Text body = form.render_form_body();

  request_headers.add("User-Agent", BROWSER_USER_AGENT);
  Text headers = request_headers.render_header_block();

  const Bytes response = http_request(
      synth_endpoint(), {.method = METHOD_POST, .body_text = body, .headers = &headers});

  answer.parse(to_text(convert_charset(response)));
  return {.success = compare_text(answer.get_text("code"), "0") == 0,
          .data = answer.get_text("data")};
}

// Back on the window's thread.
void show_answer(const MainWindowControls& controls, const Answer& answer) {
  enable_control(controls.synthesize_button, true);
  show_busy_pointer(controls.window, false);
  if (answer.success) {
    write_control_text(controls.address_box, answer.data);
  } else {
    message_box(answer.data);
  }
}

}  // namespace

void synthesize(const MainWindowControls& controls) {
  const Text text = read_control_text(controls.text_box);
  const Text voice = voice_for_selection(read_selection(controls.voice_list));
  enable_control(controls.synthesize_button, false);
  show_busy_pointer(controls.window, true);
  const auto answer = std::make_shared<Answer>();
  run_beside_window(
      controls.window, [text, voice, answer] { *answer = exchange(text, voice); },
      [controls, answer] { show_answer(controls, *answer); });
}
