// The real program, under Xvfb: closing its window while the service still holds its answer ends
// the program at once, and normally.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <iostream>
#include <optional>
#include <string>

#include "https_recorder.h"
#include "scratch_folder.h"
#include "tool_window.h"

namespace {

using namespace std::chrono_literals;
using tts_e2e::Control;
using tts_e2e::PATIENCE;

constexpr int SERVICE_PORT = 18443;  // the program's test build posts to localhost:18443

TEST(ClosingTheWindow, DuringAnExchangeEndsTheProgramWithinASecondWithExitCodeZero) {
  tts_test::ScratchFolder folder("tts-e2e", tts_test::ScratchFolder::made);
  tts_e2e::XDisplay display(folder.path());
  ASSERT_FALSE(display.name().empty()) << "Xvfb did not start";
  tts_test::HttpsRecorder service(SERVICE_PORT);
  service.set_default_answer({.header_lines = {"Content-Type: application/json"},
                              .body = R"({"code":0,"data":"https://x.invalid/late.mp3"})",
                              .delay_ms = 10000});

  // The leak checker of a sanitizer build spends about a second of its own at a normal end; the
  // time measured here is the program's.
  const char* sanitizer_options = std::getenv("ASAN_OPTIONS");
  const std::string without_leak_check =
      std::string(sanitizer_options ? sanitizer_options : "") + ":detect_leaks=0";
  setenv("ASAN_OPTIONS", without_leak_check.c_str(), 1);
  tts_e2e::ToolWindow tool(display, TTS_E2E_PROGRAM, folder.path());
  ASSERT_TRUE(tool.shown()) << tool.log() << "Xvfb running: " << display.running();
  ASSERT_TRUE(tool.press(Control::synthesize));
  ASSERT_TRUE(tts_e2e::wait_until([&] { return !service.requests().empty(); }, PATIENCE))
      << tool.log();

  const auto asked = std::chrono::steady_clock::now();
  ASSERT_TRUE(tool.close());
  const std::optional<int> exit_code = tool.wait_for_exit(PATIENCE);
  const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(
      std::chrono::steady_clock::now() - asked);
  std::cout << "ended " << took.count() << " ms after the window was asked to close" << std::endl;
  ASSERT_TRUE(exit_code) << tool.log();
  EXPECT_EQ(*exit_code, 0) << tool.log();
  EXPECT_LE(took, 1s);
}

}  // namespace
