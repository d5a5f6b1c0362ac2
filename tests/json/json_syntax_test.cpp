// check_json_text: strict JSON only, told apart in one pass however deep the nesting; checked
// against the engine's own JSON reader on every case.
#include "json/json_syntax.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "runtime/automation.h"
#include "tests/support/thread_initialised.h"
#include "tests/support/wine.h"

namespace {

// Alternates arrays at even levels with objects holding k at odd levels around inner; depth 3
// gives [{"k":[1]}] and depth 0 gives inner alone.
std::string nested(std::size_t depth, std::string_view inner = "1") {
  std::string text;
  for (std::size_t i = 0; i < depth; ++i) text += i % 2 ? "{\"k\":" : "[";
  text += inner;
  for (std::size_t i = depth; i-- > 0;) text += i % 2 ? "}" : "]";
  return text;
}

// depth is the deepest nesting of arrays and objects: 0 for a scalar and for any rejected text.
// is_string holds only when an accepted text's top value is a string. Repeated names and __proto__
// are accepted as plain names.
const struct {
  std::string text;
  bool valid;
  bool is_string;
  std::size_t depth;
} CASES[] = {
    {"{\"a\":[1,2,{\"b\":null}],\"c\":\"中文\"}", true, false, 3},
    {" \t\r\n[ 1 , -0.5e+3 , 0E0 , true , false , null ] \n", true, false, 1},
    {"{}", true, false, 1},
    {"[[],{}]", true, false, 2},
    {"0", true, false, 0},
    {"-12.25E-3", true, false, 0},
    {"\"1+1\"", true, true, 0},
    {"[\"s\"]", true, false, 1},
    {"\"\\\" \\\\ \\/ \\b \\f \\n \\r \\t \\u0000 \\uD800 \\uABcd\"", true, true, 0},
    {"\"\x7f\x80\xff\"", true, true, 0},      // DEL, the euro sign and 0xFF are characters
    {"\"\xb0\xa1\x81\x5c\"", true, true, 0},  // 0x5C is the second byte of a character here
    {"{\"__proto__\":1,\"a\":1,\"a\":2}", true, false, 1},
    {"", false, false, 0},
    {"  ", false, false, 0},
    {"[1,]", false, false, 0},
    {"{\"a\":1,}", false, false, 0},
    {"[1 2]", false, false, 0},
    {"{\"a\" 1}", false, false, 0},
    {"{a:1}", false, false, 0},
    {"{'a':1}", false, false, 0},
    {"['a']", false, false, 0},
    {"[01]", false, false, 0},
    {"[1.]", false, false, 0},
    {"[.5]", false, false, 0},
    {"[+1]", false, false, 0},
    {"[1e]", false, false, 0},
    {"[-]", false, false, 0},
    {"[0x10]", false, false, 0},
    {"[NaN]", false, false, 0},
    {"[Infinity]", false, false, 0},
    {"[undefined]", false, false, 0},
    {"[tru]", false, false, 0},
    {"[nul]", false, false, 0},
    {"[1]]", false, false, 0},
    {"[1}", false, false, 0},
    {"{\"a\":1]", false, false, 0},
    {"[", false, false, 0},
    {"{\"a\":", false, false, 0},
    {"\"open", false, false, 0},
    {"\"a\tb\"", false, false, 0},  // a raw control character in a string
    {"\"a\nb\"", false, false, 0},
    {"\"\\x41\"", false, false, 0},
    {"\"\\u12\"", false, false, 0},
    {"\"\\u12G4\"", false, false, 0},
    {"\"\\'\"", false, false, 0},
    {"\"\\", false, false, 0},
    {"\"\x81\"", true, true, 0},     // a lead byte without a trail: the quote still closes
    {"\"\xb0\"]", false, false, 0},  // ... and what follows it is read on its own
    {"[1]/**/", false, false, 0},
    {"// c\n1", false, false, 0},
    {"{\"a\":1};var b = 2", false, false, 0},
    {"(1)", false, false, 0},
    {"1 2", false, false, 0},
    {"\xa1\xa1[1]", false, false, 0},  // a full-width blank is not a JSON blank
    {"\f1", false, false, 0},
    {"[1]\v", false, false, 0},
    {"1+1", false, false, 0},
    {"new Array(1e8).join('x').length", false, false, 0},
    {"({get a() { for (;;) {} }})", false, false, 0},
};

TEST(JsonSyntax, AcceptsJsonOnly) {
  for (const auto& c : CASES) {
    SCOPED_TRACE(c.text);
    const JsonTextShape shape = check_json_text(c.text);
    EXPECT_EQ(shape.valid, c.valid);
    EXPECT_EQ(shape.is_string, c.is_string);
    EXPECT_EQ(shape.depth, c.depth);
  }
}

// The same cases go through the engine's JSON.parse inside try, so both readers must agree on
// every text that reaches both.
TEST(JsonSyntax, TheEnginesJsonReaderAcceptsTheSameTexts) {
  if (running_under_wine()) {
    GTEST_SKIP() << "Wine's JSON.parse accepts texts that are not JSON (an empty text, [1,], "
                    "[1.], [.5], [-], a raw tab inside a string)";
  }
  tts_test::ThreadInitialised initialised;
  AutomationObject engine;
  ASSERT_TRUE(object_create(engine, "MSScriptControl.ScriptControl"));
  ASSERT_TRUE(object_set(engine, "Language", {"JavaScript"}));
  object_call(
      engine, "AddCode",
      {"function reads(t) { try { JSON.parse(t); return true; } catch (e) { return false; } }"});
  for (const auto& c : CASES) {
    // A quote, backslash, CR or LF cannot sit unchanged between the single quotes of the script
    // literal below, so such texts are skipped.
    if (c.text.find_first_of("'\\\n\r") != std::string::npos) continue;  // no literal holds it
    SCOPED_TRACE(c.text);
    EXPECT_EQ(object_call_bool(engine, "Eval", {"reads('" + Text(c.text) + "')"}), c.valid);
  }
}

// A lone byte inside a string is accepted from 0x20 up, except the quote, which would close the
// string early, and the backslash, which would escape the closing quote. Bytes below 0x20 are raw
// control characters, which JSON forbids.
TEST(JsonSyntax, EveryByteInsideAStringIsACharacterOrRejected) {
  for (int byte = 1; byte < 256; ++byte) {
    SCOPED_TRACE(byte);
    const std::string text = std::string("[\"") + static_cast<char>(byte) + "\"]";
    const bool valid = byte >= 0x20 && byte != '"' && byte != '\\';
    EXPECT_EQ(check_json_text(text).valid, valid);
  }
}

// Depths far beyond any recursion limit must still be measured exactly. Dropping the first bracket
// or putting a trailing comma inside must still be rejected.
TEST(JsonSyntax, DeepNestingIsMeasuredWithoutRecursionInLinearTime) {
  const auto start = std::chrono::steady_clock::now();
  for (std::size_t depth : {1u, 2u, 256u, 257u, 3000u, 1000000u}) {
    SCOPED_TRACE(depth);
    const JsonTextShape shape = check_json_text(nested(depth));
    EXPECT_TRUE(shape.valid);
    EXPECT_EQ(shape.depth, depth);
    EXPECT_FALSE(check_json_text(nested(depth).substr(1)).valid);
    EXPECT_FALSE(check_json_text(nested(depth, "1,")).valid);
  }
  // A million openers with nothing closing them must be rejected without running out of stack.
  EXPECT_FALSE(check_json_text(std::string(1000000, '[')).valid);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10))
      << "a few megabytes take milliseconds; this only catches a quadratic walk";
}

}  // namespace
