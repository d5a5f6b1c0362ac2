// A client of the test's own on the X display that asks the owner of a selection for its text
// over and over, the way a pasting program would, and notes when each answer comes. The owner
// answers from its window's thread, so the longest gap between answers is how long that thread
// kept the X server waiting.
//
//   SelectionProbe probe(display.name());      // the program owns CLIPBOARD by now
//   ... the program works ...
//   SelectionProbe::Result result = probe.stop();
//   EXPECT_LT(result.longest_gap, 200ms);
#pragma once

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

namespace tts_e2e {

class SelectionProbe {
 public:
  struct Result {
    int answers = 0;  // requests the owner answered with its text
    // Requests answered without text: nobody owned the selection or the owner refused.
    int refusals = 0;
    // The longest time without an answer with text: from the start, between answers, and from
    // the last answer to the stop.
    std::chrono::milliseconds longest_gap{0};
  };

  // Starts asking at once; `display` is ":<n>".
  explicit SelectionProbe(const std::string& display, const std::string& selection = "CLIPBOARD");
  ~SelectionProbe();
  SelectionProbe(const SelectionProbe&) = delete;
  SelectionProbe& operator=(const SelectionProbe&) = delete;

  // Stops asking (waiting for no answer still outstanding) and sums up; a second call gives the
  // same.
  Result stop();

 private:
  void ask(const std::string& display, const std::string& selection);

  std::atomic<bool> stopping_{false};
  Result result_;
  std::thread thread_;
};

}  // namespace tts_e2e
