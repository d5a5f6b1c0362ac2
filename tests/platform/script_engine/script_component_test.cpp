// The script component through its member table, as late-bound callers reach it.
#include "platform/script_engine/script_component.h"

#include <gtest/gtest.h>

#include <chrono>
#include <initializer_list>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <thread>

#include "tests/support/thread_initialised.h"
#include "tests/support/wine.h"

namespace platform {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// Reaches the component only through its member table: each call looks up a member by name and
// invoke kind and passes the arguments as Values, as a late-bound caller would.
class ScriptControl {
 public:
  // object_ is null when creation fails. The other members dereference it without checking, so
  // callers check exists() first, as SetUp does.
  ScriptControl() : object_(create_object("MSScriptControl.ScriptControl")) {}

  bool exists() const { return object_ != nullptr; }
  bool set(std::string_view property, Value value) {
    return invoke(property, InvokeKind::property_put, {std::move(value)}, nullptr);
  }
  // A failed get is not reported; the default-constructed Value comes back instead.
  Value get(std::string_view property) {
    Value result;
    invoke(property, InvokeKind::property_get, {}, &result);
    return result;
  }
  bool add_code(std::u16string_view code) {
    return invoke("AddCode", InvokeKind::method, {text(code)}, nullptr);
  }
  // nullopt when the call fails.
  std::optional<Value> eval(std::u16string_view expression) {
    Value result;
    if (!invoke("Eval", InvokeKind::method, {text(expression)}, &result)) return std::nullopt;
    return result;
  }
  // Gives a placeholder when the call fails or the result is not a string, so a failure shows up
  // as a mismatched value in the expectation.
  std::u16string eval_string(std::u16string_view expression) {
    const std::optional<Value> result = eval(expression);
    return result && result->type == ValueType::string ? result->string : u"<not a string>";
  }
  bool reset() { return invoke("Reset", InvokeKind::method, {}, nullptr); }

  static Value text(std::u16string_view s) { return Value::make_string(std::u16string(s)); }

 private:
  // Returns false if no member has this name and kind. Without a result pointer, the call's value
  // goes to a local and is dropped.
  bool invoke(std::string_view name, InvokeKind kind, std::initializer_list<Value> args,
              Value* result) {
    const Member* member = find_member(*object_, name, kind);
    if (member == nullptr) return false;
    const std::vector<Value> values(args);
    Value ignored;
    return member->invoke(*object_, values, result ? *result : ignored);
  }

  ObjectRef object_;
};

// initialised is declared before engine, so the thread's setup is done before the object is
// created and undone only after the object is destroyed.
class ScriptComponentTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(engine.exists());
    ASSERT_TRUE(engine.set("Language", ScriptControl::text(u"JavaScript")));
  }

  tts_test::ThreadInitialised initialised;
  ScriptControl engine;
};

// A new control is used for each name, so a rejected name leaves that control with no language at
// all, and eval then fails. On engine, the rejected VBScript leaves the earlier accepted value in
// place, and get returns the spelling as it was set.
TEST_F(ScriptComponentTest, LanguageAcceptsTheJavaScriptNamesInAnyLetterCaseOnly) {
  const struct {
    std::u16string_view name;
    bool accepted;
  } cases[] = {{u"JavaScript", true}, {u"jscript", true},   {u"JSCRIPT", true},
               {u"javascript", true}, {u"VBScript", false}, {u"Java Script", false},
               {u"", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.name.begin(), c.name.end()));
    ScriptControl control;
    EXPECT_EQ(control.set("Language", ScriptControl::text(c.name)), c.accepted);
    EXPECT_EQ(control.eval(u"1").has_value(), c.accepted) << "code runs only once chosen";
  }
  EXPECT_TRUE(engine.set("Language", ScriptControl::text(u"JScript")));
  EXPECT_FALSE(engine.set("Language", ScriptControl::text(u"VBScript")));
  EXPECT_EQ(engine.get("Language").string, u"JScript");
}

// AddCode and Eval share one global scope per instance. A var declared in Eval and a name assigned
// without var both become globals, a second instance sees none of them, and Reset drops the code
// but keeps the chosen Language.
TEST_F(ScriptComponentTest, DeclarationsAndAssignmentsStayGlobalInThisInstanceOnly) {
  ASSERT_TRUE(engine.add_code(u"var base = 40; function add(n) { return base + n; }"));
  // ASSERT_TRUE on an optional Value checks only that the call succeeded.
  ASSERT_TRUE(engine.eval(u"var declared = add(1)"));
  ASSERT_TRUE(engine.eval(u"assigned = declared + 1; function later() { return assigned; }"));
  EXPECT_EQ(engine.eval(u"declared")->int32, 41);
  EXPECT_EQ(engine.eval(u"later()")->int32, 42);
  EXPECT_EQ(engine.eval_string(u"typeof this.declared"), u"number") << "a global binding";

  ScriptControl other;
  ASSERT_TRUE(other.set("Language", ScriptControl::text(u"JavaScript")));
  EXPECT_EQ(other.eval_string(u"typeof base + typeof declared + typeof later"),
            u"undefinedundefinedundefined");

  EXPECT_TRUE(engine.reset());
  EXPECT_EQ(engine.eval_string(u"typeof base"), u"undefined");
  EXPECT_EQ(engine.get("Language").string, u"JavaScript");
}

// A number that fits in 32 bits comes back as int32, so -0 becomes 0, while 2^31 does not fit and
// comes back as real. An object or array comes back as its toString text, with valueOf not
// consulted. Replacing the global String does not change the conversion. The while loop's
// completion value is the last i++, which gives 2.
TEST_F(ScriptComponentTest, EvalGivesTheCompletionValueAsAValueOfItsKind) {
  const struct {
    std::u16string_view script;
    ValueType type;
    std::u16string_view text;  // the string, or the number as the host writes it
  } cases[] = {
      {u"6 * 7", ValueType::int32, u"42"},
      {u"1.5", ValueType::real, u"1.5"},
      {u"-0", ValueType::int32, u"0"},
      {u"Math.pow(2, 31)", ValueType::real, u"2147483648"},
      {u"'a' + 'b'", ValueType::string, u"ab"},
      {u"1 < 2", ValueType::boolean, u"True"},
      {u"null", ValueType::null, u""},
      {u"undefined", ValueType::empty, u""},
      {u"var unset", ValueType::empty, u""},
      {u"if (true) { 'then' } else { 'else' }", ValueType::string, u"then"},
      {u"var i = 0; while (i < 3) { i++ }", ValueType::int32, u"2"},
      {u"({a: 1})", ValueType::string, u"[object Object]"},
      {u"[1, [2, 3]]", ValueType::string, u"1,2,3"},
      {u"({toString: function () { return 'mine'; }})", ValueType::string, u"mine"},
      {u"({valueOf: function () { return 5; }, toString: function () { return 'text'; }})",
       ValueType::string, u"text"},
      {u"String = function () { return 'forged'; }; [7]", ValueType::string, u"7"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.script.begin(), c.script.end()));
    const std::optional<Value> result = engine.eval(c.script);
    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(result->type, c.type);
    if (c.type != ValueType::null) {
      // The host writes a boolean as "True"; null is skipped above because it has no string form
      // to compare.
      EXPECT_EQ(change_type(*result, ValueType::string)->string, c.text);
    }
  }
}

// Each bad script must fail both Eval and AddCode. "kept++; throw 0" therefore runs twice, once
// per call, and kept goes from 1 to 3.
TEST_F(ScriptComponentTest, ScriptErrorsFailTheCallAndLeaveTheEngineAsItWas) {
  ASSERT_TRUE(engine.add_code(u"var kept = 1"));
  for (std::u16string_view bad :
       {u"throw new Error('x')", u"((", u"missing_name + 1", u"null.member", u"kept++; throw 0"}) {
    SCOPED_TRACE(std::string(bad.begin(), bad.end()));
    EXPECT_FALSE(engine.eval(bad).has_value());
    EXPECT_FALSE(engine.add_code(bad));
  }
  EXPECT_EQ(engine.eval(u"kept")->int32, 3) << "changes made before the error stay";

  // A value without an automation form fails Eval only; AddCode discards the value.
  const std::u16string_view no_string = u"({toString: function () { throw 1; }})";
  EXPECT_FALSE(engine.eval(no_string).has_value());
  EXPECT_TRUE(engine.add_code(no_string));
}

TEST_F(ScriptComponentTest, ASymbolHasNoAutomationFormSoOnlyEvalFails) {
#ifdef _WIN32
  GTEST_SKIP() << "JScript 5.8 has no Symbol (the language of its time, ES3 with JSON)";
#endif
  EXPECT_FALSE(engine.eval(u"Symbol('s')").has_value());
  EXPECT_TRUE(engine.add_code(u"Symbol('s')"));
}

// text is 中, the pair as two units, the quote, the backslash, the newline, a lone 0xD800 in place
// of '_', and x: eight code units. The script builds the same string, so it must come back unit
// for unit.
TEST_F(ScriptComponentTest, StringsCrossExactlyOutsideTheBmpAndAsLoneSurrogates) {
  std::u16string text = u"中\U0001F600\"\\\n_x";
  text[text.size() - 2] = 0xD800;  // a lone surrogate, which no literal can hold
  ASSERT_TRUE(
      engine.add_code(u"var s = '中\U0001F600\"\\\\\\n' + String.fromCharCode(0xD800) + 'x'"));
  EXPECT_EQ(engine.eval_string(u"s"), text);
  EXPECT_EQ(engine.eval(u"s.length")->int32, 8) << "the pair counts as two code units";
  EXPECT_EQ(engine.eval(u"s.charCodeAt(1)")->int32, 0xD83D);
  EXPECT_EQ(engine.eval(u"s.charCodeAt(2)")->int32, 0xDE00);
  // Reversing the units of a pair swaps them, giving a low surrogate before a high one, and this
  // too must cross unchanged.
  EXPECT_EQ(engine.eval_string(u"'\U0001F600'.split('').reverse().join('')"),
            (std::u16string{0xDE00, 0xD83D}));
}

// The second thread needs its own ThreadInitialised. The instance made there is used from the main
// thread after that thread has ended, and the main thread's instance serves the second thread's
// call.
TEST_F(ScriptComponentTest, AnInstanceServesCallsFromAnyThread) {
  ASSERT_TRUE(engine.add_code(u"var made = 'here'"));
  std::optional<Value> seen;
  std::unique_ptr<ScriptControl> made_there;
  std::thread([&] {
    tts_test::ThreadInitialised initialised_there;
    seen = engine.eval(u"made += ' and there'");
    made_there = std::make_unique<ScriptControl>();
    made_there->set("Language", ScriptControl::text(u"JavaScript"));
    made_there->add_code(u"var n = 41");
  }).join();
  ASSERT_TRUE(seen.has_value());
  EXPECT_EQ(seen->string, u"here and there");
  EXPECT_EQ(made_there->eval(u"n + 1")->int32, 42);
}

TEST_F(ScriptComponentTest, ScriptsReachNothingOfTheHost) {
  EXPECT_EQ(engine.eval_string(u"typeof Duktape + typeof print + typeof alert + typeof require"),
            u"undefinedundefinedundefinedundefined");
  EXPECT_EQ(engine.eval_string(u"typeof ActiveXObject + typeof GetObject + typeof WScript"),
            u"undefinedundefinedundefined");
}

// The default Timeout is 2000 ms. Each endless script, including one that loops in finally and one
// that recurses until it catches an error, must fail no sooner than 1.9 s and before 6 s, and the
// engine must then still evaluate.
TEST_F(ScriptComponentTest, EndlessScriptsStopAtTheTimeLimitAndTheEngineStaysUsable) {
  if (running_under_wine()) {
    GTEST_SKIP() << "Wine's JScript does not implement IActiveScript::InterruptScriptThread "
                    "(E_NOTIMPL), so nothing stops a script inside the program's process there";
  }
  EXPECT_EQ(engine.get("Timeout").int32, 2000);
  for (std::u16string_view endless :
       {u"for (;;) {}", u"try { for (;;) {} } finally { for (;;) {} }",
        u"(function f() { try { f(); } catch (e) {} for (;;) {} })()"}) {
    SCOPED_TRACE(std::string(endless.begin(), endless.end()));
    const auto start = Clock::now();
    EXPECT_FALSE(engine.eval(endless).has_value());
    const auto took = Clock::now() - start;
    EXPECT_GE(took, 1900ms);
    EXPECT_LT(took, 6s) << "the limit is 2 s; the rest is slack for a busy machine";
    EXPECT_EQ(engine.eval(u"1 + 1")->int32, 2);
  }

  // A Timeout of 0 is rejected, while 100 is taken; AddCode then obeys the 100 ms limit too.
  EXPECT_FALSE(engine.set("Timeout", Value::make_int(0)));
  ASSERT_TRUE(engine.set("Timeout", Value::make_int(100)));
  EXPECT_EQ(engine.get("Timeout").int32, 100);
  const auto start = Clock::now();
  EXPECT_FALSE(engine.add_code(u"while (true) {}"));
  EXPECT_LT(Clock::now() - start, 1500ms);
  EXPECT_TRUE(engine.reset());
  EXPECT_EQ(engine.get("Timeout").int32, 100) << "Reset keeps the limit";
}

// The 60 s Timeout leaves the memory cap as the only thing that can stop each runaway. Afterwards
// the globals must still be there, and a 100 MiB array must still be allocated, which it could not
// be if the failed call's memory were held.
TEST_F(ScriptComponentTest, RunawayAllocationFailsAtTheMemoryCapAndTheEngineStaysUsable) {
#ifdef _WIN32
  GTEST_SKIP() << "JScript has no memory cap inside the program's process (nor typed arrays)";
#endif
  ASSERT_TRUE(engine.set("Timeout", Value::make_int(60000)));  // so that only the cap can stop it
  ASSERT_TRUE(engine.add_code(u"var kept = 'still here'"));
  for (std::u16string_view runaway :
       {u"(function () { var a = []; for (;;) a.push(new Uint8Array(1 << 20)); })()",
        u"(function () { var s = 'x'; for (;;) s = s + s; })()"}) {
    SCOPED_TRACE(std::string(runaway.begin(), runaway.end()));
    const auto start = Clock::now();
    EXPECT_FALSE(engine.eval(runaway).has_value());
    EXPECT_LT(Clock::now() - start, 30s);
    EXPECT_EQ(engine.eval_string(u"kept"), u"still here");
    EXPECT_EQ(engine.eval(u"new Uint8Array(100 << 20).length")->int32, 100 << 20)
        << "the memory of the failed call was given back";
  }
}

// Long enough to be compiled once and then loaded as bytecode into later engines.
const std::u16string LIBRARY =
    u"var counter = 0; function next() { return ++counter; }"
    u"function greet(name) { return '你好, ' + name; } /*" +
    std::u16string(400, u'.') + u"*/";

// Each round uses a fresh control with its own counter, which starts at 0, so next(); next() gives
// 2 in every round rather than a rising count.
TEST_F(ScriptComponentTest, ALibraryAddedToManyEnginesWorksTheSameInEach) {
  for (int round = 1; round <= 4; ++round) {
    SCOPED_TRACE(round);
    ScriptControl control;
    ASSERT_TRUE(control.set("Language", ScriptControl::text(u"JavaScript")));
    ASSERT_TRUE(control.add_code(LIBRARY));
    EXPECT_EQ(control.eval(u"next(); next()")->int32, 2);
    EXPECT_EQ(control.eval_string(u"greet('\U0001F600')"), u"你好, \U0001F600");
  }
}

// A global declared with var cannot be deleted, so delete returns false and counter stays a number
// in every fresh engine.
TEST_F(ScriptComponentTest, TheGlobalsALibraryDeclaresCannotBeDeleted) {
  if (running_under_wine()) {
    GTEST_SKIP() << "Wine's JScript deletes a declared global (delete gives true)";
  }
  for (int round = 1; round <= 3; ++round) {
    SCOPED_TRACE(round);
    ScriptControl control;
    ASSERT_TRUE(control.set("Language", ScriptControl::text(u"JavaScript")));
    ASSERT_TRUE(control.add_code(LIBRARY));
    EXPECT_EQ(control.eval(u"delete counter")->boolean, false);
    EXPECT_EQ(control.eval_string(u"typeof counter"), u"number");
  }
}

// Each text must be read by JSON.parse exactly as Number reads it. Comparing 1 / read also
// separates -0 from 0, since 1 / -0 is -Infinity. Any text that differs is listed in the result,
// so the expected result is the empty string.
TEST_F(ScriptComponentTest, JsonParseReadsEveryNumberAsTheLanguagesOwnConversion) {
  if (running_under_wine()) {
    GTEST_SKIP() << "Wine's JScript JSON.parse rounds numbers its own way (not as Number does) "
                    "and reads texts that are not JSON, such as [01] and [1.]";
  }
  // Those the engine's JSON reader takes a short way (exact, or one rounding without a tie) and
  // those it must leave to the full conversion: long significands, ties such as 9736793e13 (the
  // engine rounds them up, not to even), far exponents, the edges of the double range.
  std::vector<std::string> numbers = {"0",
                                      "-0",
                                      "0e5",
                                      "0.5",
                                      "-12.25",
                                      "1e22",
                                      "1e23",
                                      "123456789e-22",
                                      "9007199254740992",
                                      "9007199254740993",
                                      "4503599627370497.5",
                                      "9736793e13",
                                      "275883222649079120",
                                      "1.5E+300",
                                      "5e-324",
                                      "2.2250738585072011e-308",
                                      "1e400",
                                      "-1e-400",
                                      "0.1",
                                      "0.30000000000000004",
                                      "1.7976931348623157e308",
                                      "123.456e-7",
                                      "100000000000000000000000"};
  // The fixed seed gives the same 20000 texts on every run.
  std::mt19937_64 random(12);
  for (int i = 0; i < 20000; ++i) {
    // Each text has an optional sign and 1 to 20 digits, with a nonzero first digit so that it
    // stays valid JSON. It may add a fraction of up to five digits and an exponent from -30 to 30.
    std::string number = random() % 2 ? "-" : "";
    const int digits = 1 + static_cast<int>(random() % 20);
    for (int d = 0; d < digits; ++d)
      number += static_cast<char>('0' + (d == 0 ? 1 + random() % 9 : random() % 10));
    if (random() % 2) number += "." + std::to_string(random() % 100000);
    if (random() % 2) number += "e" + std::to_string(static_cast<int>(random() % 61) - 30);
    numbers.push_back(number);
  }
  std::u16string list;
  for (const std::string& number : numbers) {
    // Quoting each number passes its text into the script, so both readers start from the same
    // characters rather than from a value the script compiler has already converted.
    list += (list.empty() ? u"'" : u",'") + std::u16string(number.begin(), number.end()) + u"'";
  }
  ASSERT_TRUE(engine.add_code(u"var numbers = [" + list + u"];"));
  EXPECT_EQ(engine.eval_string(
                u"var differ = [];"
                u"for (var i = 0; i < numbers.length; i++) {"
                u"  var read = JSON.parse(numbers[i]), converted = Number(numbers[i]);"
                u"  if (read !== converted || 1 / read !== 1 / converted) differ.push(numbers[i]);"
                u"}"
                u"differ.join(' ')"),
            u"");
  // Each of these texts breaks the JSON number grammar, and JSON.parse must reject it with a
  // SyntaxError, whose name is the value of the expression.
  for (std::u16string_view not_json : {u"[01]", u"[1.]", u"[-]", u"[1e]", u"[.5]", u"[+1]"}) {
    SCOPED_TRACE(std::string(not_json.begin(), not_json.end()));
    EXPECT_EQ(engine.eval_string(u"try { JSON.parse('" + std::u16string(not_json) +
                                 u"'); 'read' } catch (e) { e.name }"),
              u"SyntaxError");
  }
}

}  // namespace
}  // namespace platform
