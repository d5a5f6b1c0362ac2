// The header block: defaults, normalisation, line parts and the hand-over to a request object.
#include "http/header_block.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>

#include "recording_request.h"

namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// The same URL serves as the request address and as the expected Referer value, so the Referer
// default is taken from the URL argument.
constexpr const char* URL = "https://h:8443/functions/tts/text";
constexpr const char* ALL_DEFAULTS_FOR_POST =
    "\r\nAccept: */*\r\nReferer: https://h:8443/functions/tts/text\r\nAccept-Language: zh-cn"
    "\r\nUser-Agent: Mozilla/4.0 (compatible; MSIE 9.0; Windows NT 6.1)"
    "\r\nContent-Type: application/x-www-form-urlencoded";

// Each missing default is appended as CRLF plus its line. Only method 1 gets Content-Type, so
// methods 0 and 3 both stop after Accept-Language.
TEST(AddDefaultHeaders, AppendsWhatTheBlockLacksInTableOrder) {
  struct Case {
    const char* block;
    int method;
    std::string expected;
  };
  const Case cases[] = {
      {"", 1, ALL_DEFAULTS_FOR_POST},
      {"", 0,
       "\r\nAccept: */*\r\nReferer: https://h:8443/functions/tts/text\r\nAccept-Language: zh-cn"
       "\r\nUser-Agent: Mozilla/4.0 (compatible; MSIE 9.0; Windows NT 6.1)"},
      // Probes ignore case and match anywhere, also inside a longer name or a value.
      {"accept: text/html\r\nX-Referer: a\r\nv: accept-language:\r\nUser-Agent: X\r\n"
       "CONTENT-TYPE: t",
       1,
       "accept: text/html\r\nX-Referer: a\r\nv: accept-language:\r\nUser-Agent: X\r\n"
       "CONTENT-TYPE: t"},
      {"User-Agent: X", 3,
       "User-Agent: X\r\nAccept: */*\r\nReferer: https://h:8443/functions/tts/text"
       "\r\nAccept-Language: zh-cn"},
  };
  for (const Case& c : cases) {
    Text block = c.block;
    // add_default_headers edits the block in place, so the copy made on the line above is what
    // gets compared.
    add_default_headers(block, URL, c.method);
    EXPECT_EQ(block, c.expected) << "block: " << c.block << " method " << c.method;
  }
}

TEST(NormalizeHeaderBlock, CapitalisesNameWordsAndDropsLinesWithoutColon) {
  struct Case {
    const char* block;
    const char* expected;
  };
  // Only the name part before the colon changes. Its first byte and each byte after a '-' are
  // upper-cased, and other letters keep their case. Lines without a colon and empty lines are
  // dropped, and the survivors are rejoined with CRLF and no trailing break.
  const Case cases[] = {
      {"content-type: text/plain", "Content-Type: text/plain"},
      {"x-FOO-bar: 1", "X-FOO-Bar: 1"},
      {"user-agent:abc", "User-Agent:abc"},
      {"a--b-: 1", "A--B-: 1"},
      {"a\r\nb: 1\r\n\r\nc-d: 2", "B: 1\r\nC-D: 2"},
      {"referer: http://h:1/x-y", "Referer: http://h:1/x-y"},  // the value stays as it is
      {" x-y : v", " x-Y : v"},                                // a leading blank is the first byte
      {"中文-x: 值", "中文-X: 值"},
      {"no colon\r\n", ""},
      {"", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(normalize_header_block(c.block), c.expected) << c.block;
  }
  Text defaults = ALL_DEFAULTS_FOR_POST;
  // Worked case: the string's first line is empty and is dropped, and every later name is already
  // capitalised, so the result is the string from offset 2.
  EXPECT_EQ(normalize_header_block(defaults), defaults.substr(2));
}

TEST(HeaderLineParts, TrimmedNameAndValueAroundTheFirstColon) {
  struct Case {
    const char* line;
    const char* name;
    const char* value;
  };
  const Case cases[] = {
      {"X-Token:abc", "X-Token", "abc"},
      {"  Referer :  https://h:8443/x  ", "Referer", "https://h:8443/x"},
      {"\xA1\xA1Name\xA1\xA1: v", "Name", "v"},  // full-width blanks are trimmed too
      {"no colon", "", ""},
      {":", "", ""},
      {"", "", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(header_line_name(c.line), c.name) << c.line;
    EXPECT_EQ(header_line_value(c.line), c.value) << c.line;
  }
  // Only a leading ASCII lower-case letter is raised; digits and multi-byte characters pass
  // through.
  EXPECT_EQ(capitalize_first_letter(""), "");
  EXPECT_EQ(capitalize_first_letter("abc"), "Abc");
  EXPECT_EQ(capitalize_first_letter("中"), "中");
  EXPECT_EQ(capitalize_first_letter("1a"), "1a");
}

class HandOver : public ::testing::Test {
 protected:
  // The AutomationObject holds the shared recorder, so calls made through object land in
  // recorder->calls.
  HandOver() { object.reference() = recorder; }
  // Earlier calls are cleared first, so a test can hand over several blocks and see each one's
  // calls alone. Only the SetRequestHeader entries are returned.
  std::vector<std::string> handed(std::string_view block) {
    recorder->calls.clear();
    hand_over_header_block(block, object);
    return recorder->calls_of("SetRequestHeader");
  }
  std::shared_ptr<RecordingRequest> recorder = std::make_shared<RecordingRequest>();
  AutomationObject object;
};

TEST_F(HandOver, OneCallPerLineSkippingEmptyLinesAndExactKeepAlive) {
  // The only line skipped is exactly "Connection: keep-alive". A different value or different
  // letter case still goes through, as the next check shows.
  EXPECT_THAT(handed("Connection: keep-alive\r\nX: 1"), ElementsAre("SetRequestHeader(X, 1)"));
  EXPECT_THAT(
      handed("Connection: close\r\n\r\nconnection: keep-alive\r\nConnection: Keep-Alive"),
      ElementsAre("SetRequestHeader(Connection, close)", "SetRequestHeader(connection, keep-alive)",
                  "SetRequestHeader(Connection, Keep-Alive)"));
  // A line without a colon still goes over, as an empty name and value.
  EXPECT_THAT(handed("\r\nbare\r\nA: 1"),
              ElementsAre("SetRequestHeader(, )", "SetRequestHeader(A, 1)"));
}

// Without any CRLF the whole text, even an empty one, is treated as a single header line.
TEST_F(HandOver, ABlockWithoutLineBreakIsOneHeaderEvenWhenEmpty) {
  EXPECT_THAT(handed("X-Token:abc"), ElementsAre("SetRequestHeader(X-Token, abc)"));
  EXPECT_THAT(handed(""), ElementsAre("SetRequestHeader(, )"));
}

TEST_F(HandOver, ARefusedHeaderDoesNotStopTheLinesAfterIt) {
  // The recorder makes SetRequestHeader fail for "Bad". The refused call is still recorded, and
  // the following line is still sent.
  recorder->refused_header_names = {u"Bad"};
  EXPECT_THAT(handed("Bad: 1\r\nGood: 2"),
              ElementsAre("SetRequestHeader(Bad, 1)", "SetRequestHeader(Good, 2)"));
  AutomationObject empty;
  hand_over_header_block("A: 1\r\nB: 2", empty);  // no object: nothing happens, nothing throws
  EXPECT_THAT(recorder->calls_of("Open"), IsEmpty());
}

}  // namespace
