// Reading the synthesis request: the program's raw form body, a browser's encoded one, and every
// way a request is refused.
#include <gtest/gtest.h>

#include <string>

#include "service/synthesis_request.h"

namespace service {
namespace {

// These are the fields after the text, as the program sends them; every body built with TAIL
// expects voice Ruoxi.
constexpr std::string_view TAIL = "&voice=Ruoxi&volume=50&speech_rate=0&pitch_rate=0&type=1";

// The text goes in raw and unencoded before TAIL, as the program sends it.
std::string client_body(std::string_view text) {
  return "value=" + std::string(text) + std::string(TAIL);
}

std::string repeated(std::string_view piece, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += piece;
  return out;
}

TEST(SynthesisRequest, ReadsTheTextAsTheProgramAndABrowserSendIt) {
  struct Case {
    std::string body;
    std::string text;
  };
  // Each body must parse, with its text coming out exactly and the voice taken from TAIL or from
  // the body itself.
  const Case cases[] = {
      {client_body("我是一只小小鸟"), "我是一只小小鸟"},
      // The program sends its text unencoded: all of it up to the last "&voice=" is the text.
      {client_body("a&b=c"), "a&b=c"},
      {client_body("100% 对+错"), "100% 对+错"},
      {client_body("第一行\r\n第二行&voice=x"), "第一行\r\n第二行&voice=x"},
      {client_body("%E4%BD%A0 raw"), "%E4%BD%A0 raw"},  // a space: nothing an encoder would write
      // A browser encodes, possibly in another order.
      {"value=%E4%BD%A0%E5%A5%BD+a%26b%3Dc" + std::string(TAIL), "你好 a&b=c"},
      {"voice=Ruoxi&value=%E4%BD%A0&volume=50", "你"},
      {"type=1&value=x&voice=Ruoxi&", "x"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.body);
    const auto read = read_synthesis_request(c.body);
    // On a refusal, the Failure's message is printed, so a wrong case names its reason.
    ASSERT_TRUE(std::holds_alternative<SynthesisRequest>(read)) << std::get<Failure>(read).message;
    EXPECT_EQ(std::get<SynthesisRequest>(read).text, c.text);
    EXPECT_EQ(std::get<SynthesisRequest>(read).voice->id, "Ruoxi");
  }
}

TEST(SynthesisRequest, TakesTheNumbersAndDefaultsTheMissingOnes) {
  // The ends of the ranges are accepted: volume 0, and rates of -500 and 500.
  const auto full = std::get<SynthesisRequest>(read_synthesis_request(
      "value=x&voice=Harry&volume=0&speech_rate=-500&pitch_rate=500&type=1"));
  EXPECT_EQ(full.volume, 0);
  EXPECT_EQ(full.speech_rate, -500);
  EXPECT_EQ(full.pitch_rate, 500);
  // Only value and voice are required; volume defaults to 50 and both rates to 0.
  const auto bare = std::get<SynthesisRequest>(read_synthesis_request("value=x&voice=Harry"));
  EXPECT_EQ(bare.volume, 50);
  EXPECT_EQ(bare.speech_rate, 0);
  EXPECT_EQ(bare.pitch_rate, 0);
}

TEST(SynthesisRequest, RefusesWhatItCannotSpeakWithAMessage) {
  struct Case {
    std::string body;
    Failure expected;
  };
  // Malformed covers a missing value or voice, a field without '=', a repeated voice and an empty
  // name. "5.0", "+1", " 0", an empty value and a 20-digit one count as out of range, each with
  // its field's own code.
  const Case cases[] = {
      {"", MALFORMED_BODY},
      {"value=x", MALFORMED_BODY},
      {"voice=Ruoxi", MALFORMED_BODY},
      {"value=x&voice=Ruoxi&volume", MALFORMED_BODY},
      {"voice=Ruoxi&value=x&voice=Harry", MALFORMED_BODY},
      {"value=x&voice=Ruoxi&=1", MALFORMED_BODY},
      {client_body("\xC4\xE3\xBA\xC3"), TEXT_NOT_UTF8},  // GBK bytes of "你好"
      {"value=%FF&voice=Ruoxi", TEXT_NOT_UTF8},
      {client_body(""), EMPTY_TEXT},
      {client_body(repeated("语", 5001)), TEXT_TOO_LONG},
      {client_body(repeated("a", 5001)), TEXT_TOO_LONG},
      {"value=x&voice=ruoxi", UNKNOWN_VOICE},
      {"value=x&voice=", UNKNOWN_VOICE},
      {"value=x&voice=Ruoxi&volume=101", VOLUME_OUT_OF_RANGE},
      {"value=x&voice=Ruoxi&volume=-1", VOLUME_OUT_OF_RANGE},
      {"value=x&voice=Ruoxi&volume=5.0", VOLUME_OUT_OF_RANGE},
      {"value=x&voice=Ruoxi&volume=", VOLUME_OUT_OF_RANGE},
      {"value=x&voice=Ruoxi&volume=99999999999999999999", VOLUME_OUT_OF_RANGE},
      {"value=x&voice=Ruoxi&speech_rate=501", SPEECH_RATE_OUT_OF_RANGE},
      {"value=x&voice=Ruoxi&speech_rate=+1", SPEECH_RATE_OUT_OF_RANGE},
      {"value=x&voice=Ruoxi&pitch_rate=-501", PITCH_RATE_OUT_OF_RANGE},
      {"value=x&voice=Ruoxi&pitch_rate= 0", PITCH_RATE_OUT_OF_RANGE},
  };
  for (const Case& c : cases) {
    // The bodies run past 15,000 bytes, so the trace keeps only the first 80.
    SCOPED_TRACE(c.body.substr(0, 80));
    const auto read = read_synthesis_request(c.body);
    ASSERT_TRUE(std::holds_alternative<Failure>(read));
    // Only the codes are compared, not the messages.
    EXPECT_EQ(std::get<Failure>(read).code, c.expected.code);
  }
}

// The limit counts characters, not bytes: 5,000 "语" make 15,000 bytes and pass, while 5,001 of
// either "语" or "a" are refused above.
TEST(SynthesisRequest, AcceptsExactlyFiveThousandCharacters) {
  const auto read = read_synthesis_request(client_body(repeated("语", 5000)));
  ASSERT_TRUE(std::holds_alternative<SynthesisRequest>(read));
}

TEST(Answers, EscapeWhatJsonCannotHoldRaw) {
  EXPECT_EQ(success_answer("https://h/a\"b\\c\n"),
            R"({"code":0,"data":"https://h/a\"b\\c\u000a"})");
  EXPECT_EQ(failure_answer(EMPTY_TEXT), R"({"code":1003,"data":"文本不能为空"})");
}

}  // namespace
}  // namespace service
