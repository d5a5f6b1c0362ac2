// The normal end of the program with and without work still running beside the window. Each end
// runs in a child process.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "window_system/window_system.h"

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
        run_beside_window(ControlHandle(),
                          [] { std::this_thread::sleep_for(std::chrono::seconds(30)); }, {});
        end_program(3);
      },
      ExitedWithCode(3), Not(HasSubstr("static clean-up ran")));
}

TEST(EndProgram, WorkThatEndsWithinTheGraceIsWaitedForAndTheEndIsAReturnFromMain) {
  EXPECT_EXIT(
      {
        std::atexit(announce_static_clean_up);
        run_beside_window(ControlHandle(),
                          [] { std::this_thread::sleep_for(std::chrono::milliseconds(50)); }, {});
        end_program(4);
      },
      ExitedWithCode(4), HasSubstr("static clean-up ran"));
}

}  // namespace
