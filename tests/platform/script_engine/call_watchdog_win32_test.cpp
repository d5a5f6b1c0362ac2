// The watchdog that interrupts a script call at its time limit (which Wine's JScript cannot
// honour, so the engine's own test of the limit is skipped there: this one runs everywhere).
#include "platform/script_engine/call_watchdog_win32.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace platform {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

struct Interruptions {
  std::atomic<int> count{0};
  std::atomic<DWORD> thread{0};
  Clock::time_point last;
};

TEST(CallWatchdogTest, InterruptsACallOnceWhenItRunsPastItsLimitFromAnotherThread) {
  Interruptions seen;
  CallWatchdog watchdog([&] {
    seen.last = Clock::now();
    seen.thread = GetCurrentThreadId();
    ++seen.count;
  });
  ASSERT_TRUE(watchdog.ready());
  const auto start = Clock::now();
  watchdog.start(100ms);
  std::this_thread::sleep_for(600ms);
  watchdog.stop();
  EXPECT_EQ(seen.count, 1);
  EXPECT_GE(seen.last - start, 100ms);
  EXPECT_NE(seen.thread, GetCurrentThreadId());
}

TEST(CallWatchdogTest, ACallThatEndsInTimeIsNeverInterruptedLater) {
  Interruptions seen;
  CallWatchdog watchdog([&] { ++seen.count; });
  for (int call = 0; call < 20; ++call) {
    watchdog.start(50ms);
    watchdog.stop();
  }
  std::this_thread::sleep_for(300ms);
  EXPECT_EQ(seen.count, 0);

  watchdog.start(1000ms);  // a later, longer call is not cut short by an earlier one's timer
  std::this_thread::sleep_for(200ms);
  watchdog.stop();
  EXPECT_EQ(seen.count, 0);
}

TEST(CallWatchdogTest, StopWaitsForAnInterruptionUnderWay) {
  std::atomic<bool> interrupting{false};
  std::atomic<bool> finished{false};
  CallWatchdog watchdog([&] {
    interrupting = true;
    std::this_thread::sleep_for(300ms);
    finished = true;
  });
  watchdog.start(1ms);
  while (!interrupting) std::this_thread::sleep_for(1ms);
  watchdog.stop();
  EXPECT_TRUE(finished) << "the interruption could still reach the next call";
}

}  // namespace
}  // namespace platform
