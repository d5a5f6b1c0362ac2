// Answers a hostile or broken service could send, through JsonDocument::parse as the synthesis
// flow does: each ends within 2.5 s with its stated outcome, and parsing them takes little memory
// in this process (scripts run in the sandbox process, under its limits).
#include "json/json_document.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "tests/support/peak_memory.h"
#include "tests/support/script_engine_traits.h"
#include "tests/support/slowdown.h"
#include "tests/support/thread_initialised.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// Builds an answer whose data array holds `count` distinct strings, for example
// {"code":0,"data":["s0","s1","s2"]} for 3. The ternary leaves out the comma before the first item
// only.
Text distinct_strings(int count) {
  Text text = "{\"code\":0,\"data\":[";
  for (int i = 0; i < count; ++i) text += (i ? ",\"s" : "\"s") + std::to_string(i) + "\"";
  return text + "]}";
}

// Each case gets a fresh JsonDocument, so no state carries from one answer to the next. Memory is
// measured once across all the cases together.
TEST(UntrustedAnswer, EachEndsInTimeWithItsOutcome) {
  tts_test::ThreadInitialised initialised;
  const struct {
    const char* what;
    Text answer;
    bool parsed;
    // Each is the text get_text should return, and after a failed parse "code" must read as empty.
    // An empty data skips the check on data, because its value is too large to spell out or does
    // not matter.
    const char* code;  // get_text of "code" and "data" afterwards
    const char* data;
  } cases[] = {
      {"a JSON answer", "{\"code\":0,\"data\":\"https://h/a.mp3\"}", true, "0", "https://h/a.mp3"},
      {"a script answer JSON can carry", "{code: 0, data: 'https://h/' + 'a.mp3'}", true, "0",
       "https://h/a.mp3"},
      {"a getter's value comes back as data (JScript has no getters)",
       "{\"code\":0, get data() { return 'x'; }}", ENGINE_SPEAKS_ES5, ENGINE_SPEAKS_ES5 ? "0" : "",
       ENGINE_SPEAKS_ES5 ? "x" : ""},
      {"code inside a JSON string stays a string", "{\"code\":1,\"data\":\"while(1){}\"}", true,
       "1", "while(1){}"},
      {"70,000 distinct strings", distinct_strings(70000), true, "0", ""},
      {"a 100-million-character join", "{\"code\":1,\"data\":new Array(1e8).join('x').length}",
       false, "", ""},
      {"indexOf over a billion-long object", "[].indexOf.call({length:1000000000},1)", false, "",
       ""},
      {"a catastrophic regular expression",
       "{\"code\":1,\"data\":/(a+)+$/.test('aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa!')}", false,
       "", ""},
      {"a chain of replaces",
       "{\"code\":0,\"data\":new Array(1e7).join('a').replace(/a/g,'bb').replace(/b/g,'cc')"
       ".replace(/c/g,'dd').length}",
       false, "", ""},
      {"a default sort of 2,000,000 items",
       "{\"code\":0,\"data\":(function(){for(var a=[],i=0;i<2e6;i++)a.push(i%9973);"
       "return a.sort().length})()}",
       false, "", ""},
      {"a loop pushing small arrays",
       "{\"code\":0,\"data\":(function(){for(var a=[];;)a.push([1,2,3])})()}", false, "", ""},
      {"an endless loop", "{\"code\":0,\"data\":(function(){while(1){}})()}", false, "", ""},
      {"one JSON string is script, as parse always read it", "\"while(1){}\"", false, "", ""},
      {"a getter trap", "{\"code\":0, get data() { for (;;) {} }}", false, "", ""},
      {"nesting deeper than the document accepts",
       "{\"code\":0,\"data\":" + Text(JsonDocument::MAX_DEPTH, '[') +
           Text(JsonDocument::MAX_DEPTH, ']') + "}",
       false, "", ""},
      {"a 100 MB answer", "{\"code\":0,\"data\":\"" + Text(100 << 20, 'x') + "\"}", false, "", ""},
  };
  // The case table, including the 100 MB text, is built before this reading. Only what parsing
  // adds to the peak therefore counts.
  const long memory_before = peak_memory_kib();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    JsonDocument answer;
    const auto start = Clock::now();
    // The outcome must match even where the script could have run long, so the time bound below is
    // what shows the work was cut off.
    EXPECT_EQ(answer.parse(c.answer), c.parsed);
    EXPECT_EQ(answer.get_text("code"), c.code);
    if (*c.data) {
      EXPECT_EQ(answer.get_text("data"), c.data);
    }
    // The 2.5 s bound is multiplied by TTS_SLOWDOWN.
    EXPECT_LT(Clock::now() - start, 2500ms * TTS_SLOWDOWN);
    if (!c.parsed) {
      EXPECT_EQ(answer.to_json(), "null") << "a failed parse leaves the root null";
    }
  }
  // 200 << 10 is 204,800 KiB, which is 200 MiB, for all the cases together.
  EXPECT_LT(peak_memory_kib() - memory_before, 200 << 10) << "KiB more at the peak";

  // The case table can check only text values, so the 70,000-string answer is parsed again. This
  // checks its array length and its last element, index 69999, which must be "s69999".
  JsonDocument strings;
  ASSERT_TRUE(strings.parse(distinct_strings(70000)));
  EXPECT_EQ(strings.get_length("data"), 70000);
  EXPECT_EQ(strings.get_text("data[69999]"), "s69999");
}

}  // namespace
