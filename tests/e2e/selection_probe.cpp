/*
 * Runs the asking loop on the probe's own thread over its own XCB connection, with a 1x1
 * input-only window as the requestor. Each round sends a ConvertSelection for UTF8_STRING and
 * waits for the SelectionNotify that answers it. Answers with a property are counted and feed the
 * longest gap, and refusals are counted and retried after 10 ms. stop() sets the shared atomic
 * flag, which both the loop and next_notify check, then joins, so result_ is read only after the
 * thread has ended.
 */
#include "selection_probe.h"

#include <poll.h>
#include <xcb/xcb.h>

#include <cstdlib>
#include <memory>

#include "x_atom.h"

namespace tts_e2e {
namespace {

using Clock = std::chrono::steady_clock;

constexpr std::chrono::milliseconds ASKING_INTERVAL{5};

// The next SelectionNotify, or nothing when `stopping` was set while waiting.
std::unique_ptr<xcb_selection_notify_event_t, decltype(&std::free)> next_notify(
    xcb_connection_t* connection, const std::atomic<bool>& stopping) {
  while (!stopping && !xcb_connection_has_error(connection)) {
    while (xcb_generic_event_t* event = xcb_poll_for_event(connection)) {
      // The mask drops the bit X sets on events sent with SendEvent, which is how a selection
      // owner delivers SelectionNotify.
      if ((event->response_type & 0x7F) == XCB_SELECTION_NOTIFY) {
        return {reinterpret_cast<xcb_selection_notify_event_t*>(event), std::free};
      }
      // Any other event is dropped.
      std::free(event);
    }
    // The 10 ms poll timeout makes `stopping` be checked again at least that often while no event
    // comes.
    pollfd watch{xcb_get_file_descriptor(connection), POLLIN, 0};
    ::poll(&watch, 1, 10);
  }
  // Null on stop or a broken connection; ask() treats it as the end of the loop.
  return {nullptr, std::free};
}

}  // namespace

// thread_ is the last member, so stopping_ and result_ exist before the thread touches them; the
// strings are captured by copy.
SelectionProbe::SelectionProbe(const std::string& display, const std::string& selection)
    : thread_([this, display, selection] { ask(display, selection); }) {}

SelectionProbe::~SelectionProbe() { stop(); }

// After the first call the thread is no longer joinable, so a second call just returns the same
// result_.
SelectionProbe::Result SelectionProbe::stop() {
  stopping_ = true;
  if (thread_.joinable()) thread_.join();
  return result_;
}

void SelectionProbe::ask(const std::string& display, const std::string& selection) {
  const std::unique_ptr<xcb_connection_t, decltype(&xcb_disconnect)> connection(
      xcb_connect(display.c_str(), nullptr), xcb_disconnect);
  auto last_answer = Clock::now();
  const auto note_gap = [&](Clock::time_point now) {
    const auto gap = std::chrono::duration_cast<std::chrono::milliseconds>(now - last_answer);
    if (gap > result_.longest_gap) result_.longest_gap = gap;
    last_answer = now;
  };
  if (xcb_connection_has_error(connection.get())) {
    // A failed connection reports the largest possible gap, so any upper bound on longest_gap
    // fails.
    result_.longest_gap = std::chrono::milliseconds::max();
    return;
  }
  xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection.get())).data;
  const xcb_window_t requestor = xcb_generate_id(connection.get());
  xcb_create_window(connection.get(), XCB_COPY_FROM_PARENT, requestor, screen->root, 0, 0, 1, 1, 0,
                    XCB_WINDOW_CLASS_INPUT_ONLY, screen->root_visual, 0, nullptr);
  const xcb_atom_t selection_atom = intern_atom(connection.get(), selection);
  const xcb_atom_t target = intern_atom(connection.get(), "UTF8_STRING");
  const xcb_atom_t property = intern_atom(connection.get(), "TTS_SELECTION_PROBE");
  // Restarting the clock here keeps the time spent connecting and interning out of the first gap.
  last_answer = Clock::now();
  while (!stopping_) {
    xcb_convert_selection(connection.get(), requestor, selection_atom, target, property,
                          XCB_CURRENT_TIME);
    xcb_flush(connection.get());
    const auto notify = next_notify(connection.get(), stopping_);
    if (!notify) break;
    if (notify->property == XCB_ATOM_NONE) {
      ++result_.refusals;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
      continue;
    }
    ++result_.answers;
    note_gap(Clock::now());
    xcb_delete_property(connection.get(), requestor, property);
    // A pasting program asks now and then, not without pause: the owner and the X server are
    // left time for their other clients, and a pause is still seen to within this much.
    std::this_thread::sleep_for(ASKING_INTERVAL);
  }
  // The last gap runs to the stop: answers at 0 and 50 ms with a stop at 300 ms give a longest_gap
  // of 250 ms.
  note_gap(Clock::now());
}

}  // namespace tts_e2e
