// The Win32 fatal-error box's side of the window's thread: the relay that lets any thread show
// the box over the main window, and whether the box is up (work's `then` must not run under it).
#pragma once

// On the window's thread, before any window exists: makes that thread the one that shows the box.
void open_fatal_error_relay();

// True from the moment a thread claims the fatal-error box until the process ends.
bool fatal_error_box_claimed();
