// The real program, under Xvfb, against a recording HTTPS server on the address compiled into it:
// what "合成" sends, and how each kind of answer shows in the window.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "tool_against_recorder.h"

namespace {

using namespace std::chrono_literals;
using tts_e2e::Control;
using tts_e2e::FIXED_FIELDS;
using tts_e2e::json_answer;
using tts_e2e::ShownBox;
using tts_e2e::ToolAgainstRecorder;

TEST_F(ToolAgainstRecorder, TheWindowAsItStartsPostsOneFormAndEachAnswerShowsAsItShould) {
  const std::string first_address = "https://localhost:18443/audio/first.mp3";
  recorder_->set_default_answer(json_answer(R"({"code":0,"data":")" + first_address + R"("})"));
  ASSERT_TRUE(tool_->press(Control::synthesize));
  ASSERT_TRUE(wait_for_requests(1)) << tool_->log();
  EXPECT_EQ(tool_->address_once(first_address), first_address);

  const std::vector<tts_test::RecordedRequest> requests = recorder_->requests();
  ASSERT_EQ(requests.size(), 1u);
  tts_e2e::expect_starting_request(requests[0], {"Host", "Content-Length"});

  // Every answer but a success leaves the address of the last success in the box.
  struct Case {
    const char* name;
    tts_test::CannedAnswer answer;
    std::string address;             // after the answer
    std::optional<std::string> box;  // the text of the box the answer shows, if it shows one
  };
  const std::string second_address = "https://localhost:18443/audio/second.mp3";
  const Case cases[] = {
      {"code as a string", json_answer(R"({"code":"0","data":")" + second_address + R"("})"),
       second_address, std::nullopt},
      {"the service's message", json_answer(R"({"code":1,"data":"文本过长，请分段合成"})"),
       second_address, "文本过长，请分段合成"},
      {"an HTML error page",
       {.status = 500,
        .reason = "Internal Server Error",
        .header_lines = {"Content-Type: text/html"},
        .body = "<!DOCTYPE html><html><body><h1>500 Internal Server Error</h1></body></html>"},
       second_address,
       ""},
      {"a script that runs forever", json_answer("(function(){for(;;){}})()"), second_address, ""},
      {"a script that allocates without end",
       json_answer("(function(){var kept=[],s='x';for(;;){s=s+s;kept.push(s)}})()"), second_address,
       ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const size_t before = recorder_->requests().size();
    recorder_->set_default_answer(c.answer);
    const auto pressed = std::chrono::steady_clock::now();
    ASSERT_TRUE(tool_->press(Control::synthesize));
    ASSERT_TRUE(wait_for_requests(before + 1)) << tool_->log();
    if (c.box) {
      const std::optional<ShownBox> box = tool_->read_box();
      ASSERT_TRUE(box) << tool_->log();
      const auto waited = std::chrono::duration_cast<std::chrono::milliseconds>(
          std::chrono::steady_clock::now() - pressed);
      std::cout << c.name << ": box read after " << waited.count() << " ms" << std::endl;
      // The script engine stops an answer's script after two seconds; the rest is room for a
      // sanitizer build on a busy machine.
      EXPECT_LT(waited, 20s);
      EXPECT_EQ(box->title, "信息：");
      EXPECT_EQ(box->text, *c.box);
    }
    // "复制" answering again shows that the window took input again.
    EXPECT_EQ(tool_->address_once(c.address), c.address);
    EXPECT_EQ(recorder_->requests().size(), before + 1);
  }

  // Nobody listens any more: the exchange fails and shows the empty box.
  recorder_.reset();
  ASSERT_TRUE(tool_->press(Control::synthesize));
  const std::optional<ShownBox> box = tool_->read_box();
  ASSERT_TRUE(box) << tool_->log();
  EXPECT_EQ(box->text, "");
  EXPECT_EQ(tool_->address_once(second_address), second_address);
}

TEST_F(ToolAgainstRecorder, TheChosenVoiceAndTheTextAsTypedAreSent) {
  struct Voice {
    int position;
    std::string name;
    std::string identifier;
  };
  const Voice voices[] = {
      {0, "标准男声-通用场景-小刚", "Xiaogang"},
      {46, "美语女声-文学场景-Annie-仅支持英语", "Annie"},
      {1, "温柔女声-通用场景-若兮", "Ruoxi"},
  };
  for (const Voice& v : voices) {
    SCOPED_TRACE(v.position);
    EXPECT_EQ(tool_->choose_voice(v.position), v.name);
    const auto request = synthesize_successfully("https://x.invalid/" + v.identifier + ".mp3");
    ASSERT_TRUE(request) << tool_->log();
    EXPECT_EQ(request->body, "value=我是一只小小鸟&voice=" + v.identifier + FIXED_FIELDS);
  }

  std::string long_text;
  for (int i = 0; i < 32; ++i) long_text += "我是一只小小鸟，想要飞。";  // 384 characters
  struct Text {
    const char* name;
    std::string typed;  // as pasted into the box (UTF-8, LF line breaks)
    std::string sent;   // the "value" field on the wire
  };
  const Text texts[] = {
      {"form characters, line breaks, more than 300 characters",
       "a&b=c 100% 1+1\n第二行\n" + long_text, "a&b=c 100% 1+1\r\n第二行\r\n" + long_text},
      {"characters the code page cannot hold", "x😀y한z€", "x?y?z€"},
  };
  for (const Text& t : texts) {
    SCOPED_TRACE(t.name);
    ASSERT_TRUE(tool_->enter_text(t.typed));
    const auto request = synthesize_successfully("https://x.invalid/text.mp3");
    ASSERT_TRUE(request) << tool_->log();
    EXPECT_EQ(request->body, "value=" + t.sent + "&voice=Ruoxi" + FIXED_FIELDS);
  }
}

}  // namespace
