// Every program that links the window system shows its fatal errors in the fatal-error box, from
// before main on: a fatal error in start-up, before any window exists, opens the window system for
// the box. The target's link options name the anchor, so this file is always linked.
#include "runtime/fatal_error.h"
#include "window_system/window_system.h"

extern "C" const char tts_fatal_error_box = 0;

namespace {

const bool g_fatal_errors_in_box = [] {
  show_fatal_errors_with(fatal_error_box);
  return true;
}();

}  // namespace
