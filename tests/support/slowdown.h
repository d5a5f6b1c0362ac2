// TTS_SLOWDOWN: the factor by which a test multiplies its bounds on time and memory. It is 1 in
// every build but the ThreadSanitizer build (tests/CMakeLists.txt says why and how much), whose
// checks of every access slow the program several times over and whose shadow memory counts in
// the resident size.
//
//   EXPECT_LT(Clock::now() - start, 2500ms * TTS_SLOWDOWN);
#pragma once

#ifndef TTS_SLOWDOWN
#define TTS_SLOWDOWN 1
#endif
