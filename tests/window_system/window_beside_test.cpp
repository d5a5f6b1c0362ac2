// Work beside the window (offscreen): `then` on the window's thread after the work, dropped when
// the window is gone; the busy pointer; disabled controls; and what handles of no control, or of
// the wrong kind, do.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <QApplication>
#include <QDeadlineTimer>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QWidget>

#include "platform/automation/automation_host.h"
#include "window_system/window_system_qt.h"

// The leak checker of a sanitizer build asks this function for suppressions, one per line; this
// one makes it ignore what libfontconfig.so still holds when the process ends.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }

namespace {

using namespace std::chrono_literals;

class WindowBeside : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // Set before the application exists, so Qt chooses the offscreen platform and the tests need
    // no display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // The static makes the application open once per process even if several suites run; releasing
    // it from its owner keeps it alive until exit.
    static QApplication* application = open_window_system().release();
    ASSERT_NE(application, nullptr);
  }

  // Runs the message loop until `condition` holds or five seconds have passed; its last answer.
  template <typename Condition>
  static bool process_events_until(Condition condition) {
    // Five seconds, in milliseconds.
    const QDeadlineTimer deadline(5000);
    while (!condition() && !deadline.hasExpired()) {
      // Each pass handles events for at most 10 ms; a `then` reaches this thread only through this
      // loop, so a test that never pumps events never sees it run.
      QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    // Asked once more after the loop, so a condition that came true just as the deadline passed
    // still counts.
    return condition();
  }
};

TEST_F(WindowBeside, WorkRunsBesideTheWindowAndThenOnTheWindowsThreadAfterIt) {
  QWidget window;
  std::mutex mutex;
  std::vector<std::string> order;
  std::thread::id work_thread;
  std::thread::id then_thread;
  int work_initialisations = 0;
  std::atomic<bool> then_ran = false;
  run_beside_window(
      control_handle(&window),
      [&] {
        std::this_thread::sleep_for(50ms);
        const std::lock_guard lock(mutex);
        work_thread = std::this_thread::get_id();
        work_initialisations = platform::initialisation_count();
        order.push_back("work");
      },
      [&] {
        const std::lock_guard lock(mutex);
        then_thread = std::this_thread::get_id();
        order.push_back("then");
        then_ran = true;
      });
  {
    const std::lock_guard lock(mutex);
    // The work sleeps 50 ms before it touches `order`, so an empty `order` here shows that the
    // call returned before the work ran.
    EXPECT_TRUE(order.empty()) << "the call waited for the work";
  }
  ASSERT_TRUE(process_events_until([&] { return then_ran.load(); }));
  EXPECT_EQ(order, (std::vector<std::string>{"work", "then"}));
  EXPECT_NE(work_thread, std::this_thread::get_id());
  EXPECT_EQ(then_thread, std::this_thread::get_id());
  // The count is read inside the work, so it reflects the work's own thread and not this one.
  EXPECT_GE(work_initialisations, 1) << "the work's thread is initialised for automation";
}

TEST_F(WindowBeside, WorkNeverWaitsForOtherWorkAndAFinishedThreadServesTheNext) {
  QWidget window;
  std::atomic<bool> second_ran = false;
  std::atomic<bool> first_saw_second = false;
  std::atomic<int> thens = 0;
  std::thread::id first_thread;
  std::thread::id second_thread;
  run_beside_window(
      control_handle(&window),
      [&] {
        first_thread = std::this_thread::get_id();
        // Were the second piece queued behind this one, it could never run meanwhile.
        for (int i = 0; i < 5000 && !second_ran; ++i) std::this_thread::sleep_for(1ms);
        first_saw_second = second_ran.load();
      },
      [&] { ++thens; });
  run_beside_window(
      control_handle(&window),
      [&] {
        second_thread = std::this_thread::get_id();
        second_ran = true;
      },
      [&] { ++thens; });
  // Both `then`s run on this thread, so `thens` reaching 2 means both pieces of work are finished.
  ASSERT_TRUE(process_events_until([&] { return thens == 2; }));
  EXPECT_TRUE(first_saw_second);

  std::thread::id next_thread;
  run_beside_window(
      control_handle(&window), [&] { next_thread = std::this_thread::get_id(); }, [&] { ++thens; });
  ASSERT_TRUE(process_events_until([&] { return thens == 3; }));
  // One of the two threads, idle now, served it: no third was started.
  EXPECT_TRUE(next_thread == first_thread || next_thread == second_thread);
}

TEST_F(WindowBeside, ThenIsDroppedUnrunWhenTheWindowIsGoneBeforeTheWorkEnds) {
  // On the heap so the window can be destroyed while its work is still blocked.
  auto window = std::make_unique<QWidget>();
  std::atomic<bool> release_work = false;
  std::atomic<bool> then_ran = false;
  // The token lives in `then`; once `then` is destroyed only the test holds it.
  const auto token = std::make_shared<int>(0);
  run_beside_window(
      control_handle(window.get()),
      [&] {
        while (!release_work) std::this_thread::sleep_for(1ms);
      },
      [&then_ran, token] { then_ran = true; });
  // The window goes while the work still spins on `release_work`, so `then` cannot have been sent
  // yet.
  window.reset();
  release_work = true;
  // `then_ran` would stay false either way; the use count falling to 1 shows that `then` was
  // destroyed, not merely delayed.
  EXPECT_TRUE(process_events_until([&] { return token.use_count() == 1; }));
  // One more pass, in case `then` was queued and would only run now.
  QCoreApplication::processEvents();
  EXPECT_FALSE(then_ran);
}

TEST_F(WindowBeside, ThenIsDroppedWhenTheWindowGoesWithThenAlreadyOnItsWay) {
  auto window = std::make_unique<QWidget>();
  std::atomic<bool> work_done = false;
  bool then_ran = false;
  run_beside_window(
      control_handle(window.get()), [&] { work_done = true; }, [&] { then_ran = true; });
  // The work is done and its `then` on its way, but the window's thread has handled nothing yet.
  while (!work_done) std::this_thread::sleep_for(1ms);
  // The extra 50 ms lets the work's thread finish handing `then` over after setting `work_done`,
  // before the window is destroyed.
  std::this_thread::sleep_for(50ms);
  window.reset();
  // Handles whatever reached the window's thread; a `then` for the destroyed window must not run.
  QCoreApplication::processEvents();
  EXPECT_FALSE(then_ran);
}

TEST_F(WindowBeside, BusyPointerCoversTheWindowAndItsControlsAndGivesTheirOwnBack) {
  QWidget window;
  auto* box = new QLineEdit(&window);
  auto* button = new QPushButton(&window);
  ASSERT_EQ(box->cursor().shape(), Qt::IBeamCursor);
  const QWidget* widgets[] = {&window, box, button};
  // A second round shows the busy pointer can be shown again after it was taken back.
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    show_busy_pointer(control_handle(&window), true);
    // Shown twice and taken back twice: repeated calls on the same window must leave the controls
    // with their own pointers afterwards.
    show_busy_pointer(control_handle(&window), true);
    for (const QWidget* widget : widgets) {
      EXPECT_EQ(widget->cursor().shape(), Qt::BusyCursor) << widget->metaObject()->className();
    }
    show_busy_pointer(control_handle(&window), false);
    show_busy_pointer(control_handle(&window), false);
    EXPECT_EQ(window.cursor().shape(), Qt::ArrowCursor);
    // The button never had a cursor of its own, so none may stay set on it once the busy pointer
    // is gone.
    EXPECT_FALSE(button->testAttribute(Qt::WA_SetCursor));
    EXPECT_EQ(box->cursor().shape(), Qt::IBeamCursor);
  }
}

TEST_F(WindowBeside, ADisabledButtonTakesNoClicks) {
  QPushButton button;
  int clicks = 0;
  QObject::connect(&button, &QPushButton::clicked, &button, [&clicks] { ++clicks; });
  enable_control(control_handle(&button), false);
  EXPECT_FALSE(button.isEnabled());
  // Clicked while disabled, so `clicks` must stay 0.
  button.click();
  EXPECT_EQ(clicks, 0);
  enable_control(control_handle(&button), true);
  button.click();
  EXPECT_EQ(clicks, 1);
}

TEST_F(WindowBeside, NoControlOrTheWrongKindReadsEmptyAndIgnoresChanges) {
  QLabel label(QStringLiteral("label"));
  QLineEdit box(QStringLiteral("box"));
  // The empty handle stands for no control, and a label is a control of the wrong kind; every call
  // on either must read the empty value or do nothing.
  for (const ControlHandle handle : {ControlHandle(), control_handle(&label)}) {
    EXPECT_EQ(read_control_text(handle), "");
    write_control_text(handle, "changed");
    EXPECT_EQ(read_selection(handle), -1);
    write_selection(handle, 0);
    EXPECT_EQ(combo_add_item(handle, "item"), -1);
  }
  EXPECT_EQ(label.text(), QStringLiteral("label"));
  // A line edit holds text but is no drop-down, so selection and items still read -1.
  EXPECT_EQ(read_selection(control_handle(&box)), -1);
  EXPECT_EQ(combo_add_item(control_handle(&box), "item"), -1);
  // Calls without a control must simply return.
  enable_control(ControlHandle(), false);
  show_busy_pointer(ControlHandle(), true);

  // Work for no window still runs; its `then` has nowhere to go.
  std::atomic<bool> work_ran = false;
  bool then_ran = false;
  run_beside_window(
      ControlHandle(), [&] { work_ran = true; }, [&] { then_ran = true; });
  // The work runs on another thread, so events are pumped until it has run.
  EXPECT_TRUE(process_events_until([&] { return work_ran.load(); }));
  QCoreApplication::processEvents();
  // After one more pass, a `then` with no window must still not have run.
  EXPECT_FALSE(then_ran);
}

}  // namespace
