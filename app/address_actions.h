// The two actions on the MP3 address box: "播放" opens the web address the box holds with the
// desktop's opener, "复制" copies the box's text to the clipboard and confirms with "复制成功".
// Both take the box's text as it stands, typed by the user or put there by a synthesis.
//
//   handle_copy_click(controls.address_box);  // clipboard = box text, then the "复制成功" box
#pragma once

#include "window_system/window_system.h"

// Only an http:// or https:// address (scheme in any case) reaches the opener, unchanged; any
// other text, the empty one included, is not opened. Nothing is shown either way.
void handle_play_click(ControlHandle address_box);

// "复制成功" is shown whatever the clipboard did, also for an empty box.
void handle_copy_click(ControlHandle address_box);
