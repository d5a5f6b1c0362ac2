#include "app/address_actions.h"

void handle_play_click(ControlHandle address_box) { open_url(read_control_text(address_box)); }

void handle_copy_click(ControlHandle address_box) {
  set_clipboard_text(read_control_text(address_box));
  message_box("复制成功");
}
