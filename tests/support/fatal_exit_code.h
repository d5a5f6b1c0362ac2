// The exit code -1 of fatal_error as the parent process sees it: its low byte on Linux, the whole
// code on Windows.
//
//   EXPECT_EXIT(fatal_error(4, "x"), testing::ExitedWithCode(FATAL_EXIT_CODE), "x");
#pragma once

#ifdef _WIN32
inline constexpr int FATAL_EXIT_CODE = -1;
#else
inline constexpr int FATAL_EXIT_CODE = 255;
#endif
