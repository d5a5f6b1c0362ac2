// The real program, under Xvfb, against a recording HTTPS server: which answers count as a success,
// what a success without an address does, the box every other answer shows, and an empty text.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "tool_against_recorder.h"

namespace {

using tts_e2e::Control;
using tts_e2e::FIXED_FIELDS;
using tts_e2e::json_answer;
using tts_e2e::ShownBox;
using tts_e2e::ToolAgainstRecorder;

TEST_F(ToolAgainstRecorder, OnlyACodeReadingExactly0SucceedsAndWithoutDataItEmptiesTheAddressBox) {
  const std::string address = "https://x.invalid/first.mp3";
  ASSERT_TRUE(synthesize_successfully(address)) << tool_->log();

  // Each shows its "data" in the program's box, with its one button "确定", and leaves the address.
  struct Case {
    const char* answer;
    std::string shown;
  };
  const Case cases[] = {
      {R"({"code":"00","data":"两个零"})", "两个零"},
      {R"({"code":" 0","data":"前面有空格"})", "前面有空格"},
      {R"({"code":false,"data":"假"})", "假"},
      {R"({"data":"没有代码"})", "没有代码"},
      {R"({"code":"0 "})", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.answer);
    const size_t before = recorder_->requests().size();
    recorder_->set_default_answer(json_answer(c.answer));
    ASSERT_TRUE(tool_->press(Control::synthesize));
    ASSERT_TRUE(wait_for_requests(before + 1)) << tool_->log();
    const std::optional<ShownBox> box = tool_->read_box();
    ASSERT_TRUE(box) << tool_->log();
    EXPECT_EQ(box->title, "信息：");
    EXPECT_EQ(box->text, c.shown);
    EXPECT_EQ(box->buttons, "确定");
    EXPECT_EQ(tool_->address_once(address), address);
  }

  // Success without an address empties the box, and no message box comes.
  const size_t before = recorder_->requests().size();
  recorder_->set_default_answer(json_answer(R"({"code":0})"));
  ASSERT_TRUE(tool_->press(Control::synthesize));
  ASSERT_TRUE(wait_for_requests(before + 1)) << tool_->log();
  EXPECT_EQ(tool_->address_once(""), "");
}

TEST_F(ToolAgainstRecorder, AnEmptyTextIsSentAsAnEmptyValue) {
  ASSERT_TRUE(tool_->type_into(Control::text_box, {"ctrl+a", "Delete"}));
  const auto request = synthesize_successfully("https://x.invalid/empty.mp3");
  ASSERT_TRUE(request) << tool_->log();
  EXPECT_EQ(request->body, "value=&voice=Ruoxi" + FIXED_FIELDS);
}

}  // namespace
