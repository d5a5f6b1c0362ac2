// Scripts evaluated in the sandbox process: what comes back, and the limits that stop the rest.
#include "platform/isolated_evaluation/isolated_evaluation.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/script_engine_traits.h"
#include "tests/support/wine.h"

namespace platform {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

TEST(IsolatedEvaluation, GivesTheJsonOfTheScriptsValueInAscii) {
  std::u16string lone = u"'x'";
  lone[1] = 0xD800;  // a lone surrogate, which no literal can hold
  const struct {
    std::u16string script;
    std::optional<std::string> json;
  } cases[] = {
      {u"[1, 2].concat([{a: 'b'}])", "[1,2,{\"a\":\"b\"}]"},
      {u"'中\U0001F600'", "\"\\u4e2d\\ud83d\\ude00\""},
      {lone, "\"\\ud800\""},
      {u"var x = 6; x * 7", "42"},
      {u"({f: function () {}, g: undefined, n: NaN})", "{\"n\":null}"},
      {u"({get trap() { return 'read'; }})",
       ENGINE_SPEAKS_ES5 ? std::optional<std::string>("{\"trap\":\"read\"}") : std::nullopt},
      {u"'\\u2028\\\\\\''", "\"\\u2028\\\\'\""},
      {u"null", "null"},
      {u"undefined", std::nullopt},
      {u"(function () {})", std::nullopt},
      {u"throw new Error('no')", std::nullopt},
      {u"((", std::nullopt},
      {u"", std::nullopt},
      {u"typeof Duktape + typeof require + typeof print", "\"undefinedundefinedundefined\""},
  };
  for (const auto& c : cases) {
    // The trace narrows each code unit to a char, so a non-ASCII script is only roughly readable
    // there; it serves as a label.
    SCOPED_TRACE(std::string(c.script.begin(), c.script.end()));
    // Comparing two optionals also covers the failing cases, since nullopt equals nullopt.
    EXPECT_EQ(evaluate_isolated(c.script), c.json);
  }
}

TEST(IsolatedEvaluation, ADateComesBackInTheIsoForm) {
  if (running_under_wine()) {
    GTEST_SKIP() << "Wine's JScript has no Date.prototype.toJSON, so a date becomes {}";
  }
  const std::optional<std::string> json = evaluate_isolated(u"[new Date(0)]");
  ASSERT_TRUE(json.has_value());
  // rfind with position 0 tests only that the text starts with the prefix, so the milliseconds and
  // zone suffix may be written either way.
  EXPECT_EQ(json->rfind("[\"1970-01-01T00:00:00", 0), 0u) << *json;
}

// Every case must fail and must return within 2.5 s; stopped_by names the limit expected to stop
// it and is used only in the trace.
TEST(IsolatedEvaluation, TheSystemStopsWhatTheEngineCannot) {
  const struct {
    const char16_t* script;
    const char* stopped_by;
  } cases[] = {
      {u"[].indexOf.call({length: 1000000000}, 1)",
       "the wall-clock kill (a built-in never yields)"},
      {u"/(a+)+$/.test('aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa!')", "the wall-clock kill"},
      {u"for (;;) {}", "the engine's own time limit or the kill"},
      {u"(function () { for (var a = [];;) a.push([1, 2, 3]); })()", "the memory cap"},
      {u"new Array(17e6).join('x')", "the cap on what is read back"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.stopped_by);
    const auto start = Clock::now();
    EXPECT_EQ(evaluate_isolated(c.script), std::nullopt);
    EXPECT_LT(Clock::now() - start, 2500ms);
  }
}

TEST(IsolatedEvaluation, AScriptOverTheSizeCapIsNotSent) {
  // With a cap of N bytes this sends N/3 + 1 characters, for example 101 characters and 303 bytes
  // for N = 300, which is just over the cap.
  EXPECT_EQ(evaluate_isolated(std::u16string(IsolatedEvaluation::MAX_SCRIPT_BYTES / 3 + 1, u'中')),
            std::nullopt)
      << "the cap counts the three bytes each takes once encoded";
}

// Thread 0 loops forever and threads 1 to 3 return at once; the shared 2.5 s bound holds only if
// the endless run does not serialise the others.
TEST(IsolatedEvaluation, ThreadsEvaluateAtTheSameTime) {
  std::vector<std::optional<std::string>> results(4);
  std::vector<std::thread> threads;
  const auto start = Clock::now();
  for (std::size_t i = 0; i < results.size(); ++i) {
    // Each thread writes only its own slot of results, so no lock is needed, and every slot is
    // read only after all the joins.
    threads.emplace_back([&results, i] {
      const std::u16string script =
          i == 0 ? u"for (;;) {}" : u"[" + std::u16string(1, u'0' + i) + u"]";
      results[i] = evaluate_isolated(script);
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_LT(Clock::now() - start, 2500ms) << "the endless one holds up no other";
  EXPECT_EQ(results[0], std::nullopt);
  EXPECT_EQ(results[1], "[1]");
  EXPECT_EQ(results[2], "[2]");
  EXPECT_EQ(results[3], "[3]");
}

}  // namespace
}  // namespace platform
