// The fixture of the tests that drive the real program's window under Xvfb against a recording
// HTTPS server on the address compiled into the program's test build (localhost:18443).
//
//   TEST_F(ToolAgainstRecorder, X) {
//     const auto request = synthesize_successfully("https://x.invalid/a.mp3");
//     EXPECT_EQ(request->body, "value=我是一只小小鸟&voice=Ruoxi" + FIXED_FIELDS);
//   }
#pragma once

#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <optional>
#include <string>

#include "https_recorder.h"
#include "scratch_folder.h"
#include "starting_request.h"
#include "tool_window.h"

namespace tts_e2e {

inline constexpr int SERVICE_PORT = 18443;  // the program's test build posts to localhost:18443

inline tts_test::CannedAnswer json_answer(std::string body) {
  return {.header_lines = {"Content-Type: application/json"}, .body = std::move(body)};
}

class ToolAgainstRecorder : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(display_.name().empty()) << "Xvfb did not start";
    recorder_->set_default_answer(json_answer(R"({"code":0,"data":"https://x.invalid/a.mp3"})"));
    tool_ = std::make_unique<ToolWindow>(display_, TTS_E2E_PROGRAM, folder_.path());
    ASSERT_TRUE(tool_->shown()) << tool_->log() << "Xvfb running: " << display_.running();
  }

  void TearDown() override {
    if (tool_) {
      EXPECT_TRUE(tool_->running()) << "the program ended early:\n" << tool_->log();
    }
    if (HasFailure() && recorder_) {
      int n = 0;
      for (const tts_test::RecordedRequest& request : recorder_->requests()) {
        std::ofstream(folder_.path() / ("request-" + std::to_string(++n) + ".http")) << request.raw;
      }
    }
  }

  bool wait_for_requests(size_t count) const {
    return wait_until([&] { return recorder_->requests().size() >= count; }, PATIENCE);
  }

  // Presses "合成" and returns the request it sent once its answer has been handled.
  std::optional<tts_test::RecordedRequest> synthesize_successfully(const std::string& address) {
    const size_t before = recorder_->requests().size();
    recorder_->set_default_answer(json_answer(R"({"code":0,"data":")" + address + R"("})"));
    if (!tool_->press(Control::synthesize) || !wait_for_requests(before + 1)) return std::nullopt;
    EXPECT_EQ(tool_->address_once(address), address);
    return recorder_->requests().back();
  }

  tts_test::ScratchFolder folder_{"tts-e2e", tts_test::ScratchFolder::made};
  XDisplay display_{folder_.path()};
  std::unique_ptr<tts_test::HttpsRecorder> recorder_ =
      std::make_unique<tts_test::HttpsRecorder>(SERVICE_PORT);
  std::unique_ptr<ToolWindow> tool_;
};

}  // namespace tts_e2e
