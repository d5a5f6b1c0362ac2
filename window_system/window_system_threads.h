// The threads beside the window, the same on every platform: each window-system implementation
// starts its run_beside_window work through this and hands the result to its own window's thread;
// end_program knows every thread started here.
//
//   start_beside_window_thread([work, mailbox] { work(); mailbox->post(then); });
#pragma once

#include <functional>

// Runs `body` on a thread beside the window, initialised for automation, and returns at once. A
// thread that has finished its body serves the next; a body that comes while every thread is
// busy gets a new one. When no thread can be started, `body` runs on the calling thread before
// this returns (the window then waits for it, as it would with no threads at all).
void start_beside_window_thread(std::function<void()> body);
