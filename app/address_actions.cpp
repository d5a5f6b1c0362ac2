#include "app/address_actions.h"

#include "runtime/text.h"

namespace {

// The box holds what a service answered, and the desktop's opener starts whatever it is given: a
// program's path, a document on a share, a script. Only web addresses are what "播放" is for.
bool is_web_address(std::string_view text) {
  const Text scheme = to_upper(text_before(text, "://"));
  return (scheme == "HTTP" || scheme == "HTTPS") && text.size() > scheme.size() + 3;
}

}  // namespace

void handle_play_click(ControlHandle address_box) {
  const Text address = read_control_text(address_box);
  if (is_web_address(address)) open_url(address);
}

void handle_copy_click(ControlHandle address_box) {
  set_clipboard_text(read_control_text(address_box));
  message_box("复制成功");
}
