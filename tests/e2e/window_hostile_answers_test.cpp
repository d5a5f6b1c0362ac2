// The real program, under Xvfb, against answers written to hurt it: each one ends in time with its
// stated outcome, the window's thread keeps serving the X server meanwhile, memory stays bounded,
// and the program still works afterwards.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <iostream>
#include <mutex>
#include <optional>
#include <string>

#include "mute_listener.h"
#include "selection_probe.h"
#include "tool_against_recorder.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using tts_e2e::Control;
using tts_e2e::json_answer;

// An answer ends, its box shown, this long after the service began to answer. A sanitizer build
// does the program's own work (reading a large answer) several times slower; the sandbox's
// wall-clock limit is the same in both.
constexpr std::chrono::milliseconds ANSWER_BOUND = TTS_E2E_SANITIZED ? 6000ms : 2500ms;
// One dripped a byte at a time ends within the exchange's deadline (the request's default
// receive time-out, which bounds the whole exchange) and that bound.
constexpr auto EXCHANGE_DEADLINE = 15s;
// The window's thread keeps answering the X server with no longer pause than this. A window held
// up by the work would pause for the work's whole time limit, seconds; in a sanitizer build the
// window's own handling of an event and the sandbox child beside it (a core's worth of checked
// code) are slower, and pauses of 230 ms came up in one run of three on a quiet machine.
constexpr std::chrono::milliseconds LONGEST_PAUSE = TTS_E2E_SANITIZED ? 500ms : 200ms;
constexpr long MEMORY_ALLOWANCE_KIB = 300L * 1024;

std::string repeated(const std::string& piece, int times) {
  std::string text;
  for (int i = 0; i < times; ++i) text += piece;
  return text;
}

std::string many_distinct_strings(int count) {
  std::string body = R"({"code":1,"data":"70000 strings","strings":[)";
  for (int i = 0; i < count; ++i) body += (i ? ",\"s" : "\"s") + std::to_string(i) + "\"";
  return body + "]}";
}

// A figure of /proc/<pid>/status in KiB ("VmRSS", "VmHWM"); -1 when it cannot be read.
long status_kib(pid_t pid, const std::string& field) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(status, line);) {
    if (line.starts_with(field + ":")) return std::stol(line.substr(field.size() + 1));
  }
  return -1;
}

struct Case {
  const char* name;
  tts_test::CannedAnswer answer;
  std::string box;  // every one of these answers shows a box: its text
  std::chrono::milliseconds bound = ANSWER_BOUND;
};

class ToolAgainstHostileAnswers : public tts_e2e::ToolAgainstRecorder {
 protected:
  void SetUp() override {
    recorder_->set_observer([this](const tts_test::RecordedRequest&) {
      const std::lock_guard lock(mutex_);
      last_request_ = Clock::now();
    });
    ToolAgainstRecorder::SetUp();
  }

  // When the service last had a request in full, and so began to answer.
  Clock::time_point last_request() {
    const std::lock_guard lock(mutex_);
    return last_request_;
  }

  std::mutex mutex_;
  Clock::time_point last_request_;
};

TEST_F(ToolAgainstHostileAnswers, EachEndsInTimeWithItsOutcomeWhileTheWindowKeepsAnswering) {
  tts_test::MuteListener plain_http;
  const std::string plain_address =
      "http://127.0.0.1:" + std::to_string(plain_http.port()) + "/functions/tts/text";
  const std::string hundred_megabytes =
      R"({"code":1,"data":")" + std::string(100 << 20, 'x') + R"("})";
  const Case cases[] = {
      {"an array of 1e8 joined",
       json_answer("{\"code\":1,\"data\":new Array(1e8).join('x').length}"), ""},
      {"indexOf over a billion-long array-like",
       json_answer("[].indexOf.call({length:1000000000},1)"), ""},
      {"a catastrophic regular expression",
       json_answer("/(a+)+$/.test('" + std::string(40, 'a') + "!')"), ""},
      {"a chain of regular-expression replaces",
       json_answer("'ab'" + repeated(".replace(/./g,'$&$&$&$&$&$&$&$&')", 8)), ""},
      {"a default sort of 2,000,000 items",
       json_answer("(function(){var a=[];for(var i=0;i<2e6;i++)a.push(2e6-i);"
                   "return {code:1,data:a.sort().length}})()"),
       ""},
      {"a loop pushing small arrays", json_answer("(function(){var k=[];for(;;)k.push([1,2])})()"),
       ""},
      {"an endless loop", json_answer("(function(){for(;;){}})()"), ""},
      {"while(1){} inside a JSON string", json_answer(R"({"code":1,"data":"while(1){}"})"),
       "while(1){}"},
      {"a getter that never returns", json_answer("({data:'trap',get code(){for(;;){}}})"), ""},
      {"valid JSON with 70,000 distinct strings", json_answer(many_distinct_strings(70000)),
       "70000 strings"},
      {"nesting far deeper than a document holds",
       json_answer(R"({"code":1,"data":)" + std::string(100000, '[') + std::string(100000, ']') +
                   "}"),
       ""},
      {"an answer dripped a byte a second",
       {.header_lines = {"Content-Type: application/json"},
        .body = R"({"code":1,"data":"dripped"})" + std::string(90, ' '),
        .misbehaviour = tts_test::Misbehaviour::drip,
        .drip_interval_ms = 1000},
       "",
       EXCHANGE_DEADLINE + ANSWER_BOUND},
      {"a 100 MB answer", json_answer(hundred_megabytes), ""},
      {"a redirect from https to plain http",
       {.status = 302, .reason = "Found", .header_lines = {"Location: " + plain_address}},
       ""},
  };

  // The program owns the clipboard once it has copied a message box's text for the test.
  ASSERT_EQ(tool_->address(), "") << tool_->log();
  const long start_kib = status_kib(tool_->pid(), "VmRSS");
  ASSERT_GT(start_kib, 0);

  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const size_t before = recorder_->requests().size();
    recorder_->set_default_answer(c.answer);
    tts_e2e::SelectionProbe probe(display_.name());
    ASSERT_TRUE(tool_->press(Control::synthesize));
    ASSERT_TRUE(wait_for_requests(before + 1)) << tool_->log();
    const bool boxed = display_.wait_for_window("信息：", c.bound + 10s).has_value();
    const auto ended = Clock::now();
    const tts_e2e::SelectionProbe::Result served = probe.stop();
    ASSERT_TRUE(boxed) << tool_->log();
    const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(ended - last_request());
    std::cout << c.name << ": box after " << took.count() << " ms; " << served.answers
              << " selection requests answered, longest pause " << served.longest_gap.count()
              << " ms" << std::endl;
    EXPECT_LE(took, c.bound);
    EXPECT_EQ(served.refusals, 0) << "the program did not own the clipboard";
    EXPECT_GT(served.answers, 0);
    EXPECT_LE(served.longest_gap, LONGEST_PAUSE);

    const std::optional<tts_e2e::ShownBox> box = tool_->read_box();
    ASSERT_TRUE(box) << tool_->log();
    EXPECT_EQ(box->text, c.box);
    EXPECT_EQ(recorder_->requests().size(), before + 1);
    ASSERT_TRUE(tool_->running()) << tool_->log();
  }
  EXPECT_FALSE(plain_http.was_reached()) << "the redirect to plain http was followed";

  const long peak_kib = status_kib(tool_->pid(), "VmHWM");
  std::cout << "resident memory: " << start_kib / 1024 << " MiB at the start, peak "
            << peak_kib / 1024 << " MiB" << std::endl;
  EXPECT_LT(peak_kib, start_kib + MEMORY_ALLOWANCE_KIB);

  // Still the same program, answering as before.
  recorder_->set_default_answer(json_answer(R"({"code":0,"data":"https://x.invalid/after.mp3"})"));
  ASSERT_TRUE(tool_->press(Control::synthesize));
  EXPECT_EQ(tool_->address_once("https://x.invalid/after.mp3"), "https://x.invalid/after.mp3");
}

}  // namespace
