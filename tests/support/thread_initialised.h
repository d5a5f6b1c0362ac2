// The calling thread initialised for automation while the object lives, as start-up initialises
// the program's threads: a fixture's member, or a local on a thread a test starts. The count is
// raised on construction and lowered again on destruction, so the thread ends as it began.
//
//   class JsonTest : public ::testing::Test {
//     tts_test::ThreadInitialised initialised;   // before the objects that need it
//     JsonDocument doc;
//   };
#pragma once

#include "platform/automation/automation_host.h"

namespace tts_test {

struct ThreadInitialised {
  ThreadInitialised() { platform::ole_initialize(); }
  ~ThreadInitialised() { platform::ole_uninitialize(); }
  ThreadInitialised(const ThreadInitialised&) = delete;
  ThreadInitialised& operator=(const ThreadInitialised&) = delete;
};

}  // namespace tts_test
