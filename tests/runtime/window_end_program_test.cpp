// The normal end of the program with and without work still running beside the window. Each end
// runs in a child process.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "runtime/window_system.h"

namespace {

using ::testing::ExitedWithCode;
using ::testing::HasSubstr;
using ::testing::Not;

void announce_static_clean_up() { std::fputs("static clean-up ran", stderr); }

TEST(EndProgram, WithWorkStillRunningEndsAtOnceWithoutTheStaticCleanUp) {
  // Were the work waited for, its half minute would pass and the clean-up would announce itself.
  EXPECT_EXIT(
      {
        std::atexit(announce_static_clean_up);
        run_beside_window(
            ControlHandle(), [] { std::this_thread::sleep_for(std::chrono::seconds(30)); }, {});
        end_program(3);
      },
      ExitedWithCode(3), Not(HasSubstr("static clean-up ran")));
}

TEST(EndProgram, WithAllWorkDoneEndsAsAReturnFromMainDoes) {
  EXPECT_EXIT(
      {
        std::atexit(announce_static_clean_up);
        std::atomic<bool> done = false;
        run_beside_window(ControlHandle(), [&done] { done = true; }, {});
        while (!done) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        // Room for the thread to count as finished once its work has returned.
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        end_program(4);
      },
      ExitedWithCode(4), HasSubstr("static clean-up ran"));
}

}  // namespace
