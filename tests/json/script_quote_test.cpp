// Quoting texts into script string literals, checked exhaustively over the byte pairs the code
// page converter splits differently from the runtime's text walk.
#include "json/script_quote.h"

#include <gtest/gtest.h>

#include "platform/code_pages/codepage.h"
#include "runtime/automation.h"
#include "tests/support/thread_initialised.h"

namespace {

class ScriptQuoteTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(object_create(engine, "MSScriptControl.ScriptControl"));
    ASSERT_TRUE(object_set(engine, "Language", {"JavaScript"}));
  }
  // The literal's value as the engine holds it; "<failed>" when the script fails.
  std::u16string value_of(const Text& literal) {
    const Variant result = object_call_variant(engine, "Eval", {literal});
    return result.value().type == platform::ValueType::string ? result.value().string : u"<failed>";
  }
  bool injected() { return object_call_text(engine, "Eval", {"typeof injected"}) != "undefined"; }

  tts_test::ThreadInitialised initialised;
  AutomationObject engine;
};

// Each byte from 0x80 on followed by every byte, each pair on its own between blanks (a blank is
// never a second byte), together with the characters a literal must escape.
Text pairs_after(int first) {
  Text text = "'\\\r\n\"";
  for (int second = 1; second < 256; ++second) {
    text += static_cast<char>(first);
    text += static_cast<char>(second);
    text += ' ';
  }
  return text;
}

TEST_F(ScriptQuoteTest, ALiteralHoldsExactlyTheTextTheEngineReceives) {
  for (int first = 0x80; first < 256; ++first) {
    SCOPED_TRACE(first);
    const Text text = pairs_after(first);
    EXPECT_EQ(value_of(script_string_literal(text)), platform::ansi_to_utf16(text));
  }
  EXPECT_EQ(script_string_literal("it's C:\\dir"), "'it\\'s C:\\\\dir'");
  EXPECT_EQ(script_string_literal(""), "''");
}

TEST_F(ScriptQuoteTest, ATextValueNeverEndsItsLiteralEarly) {
  for (int first = 0x80; first < 256; ++first) {
    SCOPED_TRACE(first);
    Text text = pairs_after(first);
    text.erase(1, 1);  // its backslash escapes are decoded: leave none that is not one
    const Text byte(1, static_cast<char>(first));
    for (const Text& sneak : {byte + "'; injected = 1; '", byte + "'\n+(injected = 1)+'",
                              "\\" + byte + "'; injected = 1; '"}) {
      EXPECT_NE(value_of(quote_script_text(text + sneak)), u"<failed>");
      EXPECT_FALSE(injected());
    }
  }
  EXPECT_EQ(value_of(quote_script_text("\\u4e2d")), u"中");
}

}  // namespace
