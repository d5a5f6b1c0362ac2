// Which espeak-ng voice speaks each voice of the table, and where it has to stand in.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "service/speech_plan.h"
#include "service/voices.h"

namespace service {
namespace {

// Checks the table's size and its first and last entries. Copying every id into a set shows all 48
// are distinct, since a duplicate would make the set smaller. find_voice matches ids with their
// exact letter case: "Ruoxi" is found, "RUOXI" gives null.
TEST(VoiceTable, HoldsTheProgramsFortyEightVoices) {
  ASSERT_EQ(voice_table().size(), 48u);
  EXPECT_EQ(voice_table().front().id, "Xiaoyun");
  EXPECT_EQ(voice_table().back().label, "美语女声-文学场景-Annie-仅支持英语");
  std::set<std::string_view> ids;
  for (const Voice& voice : voice_table()) ids.insert(voice.id);
  EXPECT_EQ(ids.size(), 48u);
  ASSERT_NE(find_voice("Ruoxi"), nullptr);
  EXPECT_EQ(find_voice("Ruoxi")->label, "温柔女声-通用场景-若兮");
  EXPECT_EQ(find_voice("RUOXI"), nullptr);
}

TEST(EngineVoice, FollowsTheLabelsLanguageAndSpeaker) {
  // Each row gives a voice id, the espeak-ng language it must map to, the first letter expected of
  // its variant, and whether a fallback note must be set.
  struct Case {
    std::string_view id;
    std::string_view language;
    char gender;  // 'm', 'f', or 'c' for the child variant
    bool stands_in;
  };
  const Case cases[] = {
      {"Xiaogang", "cmn-latn-pinyin", 'm', false},
      {"Ruoxi", "cmn-latn-pinyin", 'f', false},
      {"Sitong", "cmn-latn-pinyin", 'c', false},
      {"Xiaobei", "cmn-latn-pinyin", 'c', false},
      {"Harry", "en", 'm', false},
      {"Emily", "en", 'f', false},
      {"Abby", "en-us", 'f', false},
      {"Andy", "en-us", 'm', false},
      {"Annie", "en-us", 'f', false},
      {"Shanshan", "yue", 'f', false},
      {"Tomoka", "ja", 'f', false},
      {"Tomoya", "ja", 'm', false},
      {"Lydia", "cmn-latn-pinyin", 'f', false},
      {"Xiaoyue", "cmn-latn-pinyin", 'f', true},
      {"Qingqing", "cmn-latn-pinyin", 'f', true},
      {"Cuijie", "cmn-latn-pinyin", 'f', true},
      {"Xiaoze", "cmn-latn-pinyin", 'm', true},
      {"Aina", "cmn-latn-pinyin", 'f', true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    // find_voice is dereferenced without a check, so every id in the cases must be in the table.
    const EngineVoice engine = engine_voice_for(*find_voice(c.id));
    EXPECT_EQ(engine.language, c.language);
    // Child voices must get the "f5" variant. Other voices must get a variant starting with their
    // gender letter that is still not "f5", so an adult female voice cannot share the child's
    // variant.
    if (c.gender == 'c') {
      EXPECT_EQ(engine.variant, "f5");
    } else {
      EXPECT_EQ(engine.variant.front(), c.gender);
      EXPECT_NE(engine.variant, "f5");
    }
    // A non-empty fallback_note marks a voice that a different engine voice stands in for. The
    // note is streamed so that a failing row shows it.
    EXPECT_EQ(!engine.fallback_note.empty(), c.stands_in) << engine.fallback_note;
  }
}

// "今日はいい天気。" is split at each change of script. The kanji runs "今日" and "天気" go to Mandarin, the
// kana run "はいい" to Japanese, and "。" becomes a part of its own: four parts. Because kanji were
// read in Mandarin, a note is set. Text in kana alone stays one part with no note.
TEST(SpeechPlan, GivesKanjiToMandarinAndKanaToJapanese) {
  const SpeechPlan plan = plan_speech(*find_voice("Tomoka"), "今日はいい天気。");
  const std::string japanese = engine_voice_for(*find_voice("Tomoka")).name();
  // The Mandarin voice is built from the Mandarin language, "+", and Tomoka's own variant, so the
  // reading of kanji keeps the speaker's gender.
  const std::string mandarin = "cmn-latn-pinyin+" + engine_voice_for(*find_voice("Tomoka")).variant;
  ASSERT_EQ(plan.parts.size(), 4u);
  EXPECT_EQ(plan.parts[0].engine_voice, mandarin);
  EXPECT_EQ(plan.parts[0].text, "今日");
  EXPECT_EQ(plan.parts[1].engine_voice, japanese);
  EXPECT_EQ(plan.parts[1].text, "はいい");
  EXPECT_EQ(plan.parts[2].text, "天気");
  EXPECT_EQ(plan.parts[3].text, "。");
  EXPECT_FALSE(plan.fallback_note.empty());

  const SpeechPlan kana = plan_speech(*find_voice("Tomoya"), "こんにちは");
  ASSERT_EQ(kana.parts.size(), 1u);
  EXPECT_TRUE(kana.fallback_note.empty());
}

// A non-Japanese voice keeps mixed text (Han, Latin letters, spaces and digits) as a single part,
// unchanged. Empty text yields no parts at all, not one empty part.
TEST(SpeechPlan, KeepsOtherVoicesWholeAndEmptyTextSilent) {
  const SpeechPlan plan = plan_speech(*find_voice("Ruoxi"), "你好 hello 123");
  ASSERT_EQ(plan.parts.size(), 1u);
  EXPECT_EQ(plan.parts[0].text, "你好 hello 123");
  EXPECT_TRUE(plan_speech(*find_voice("Tomoka"), "").parts.empty());
}

}  // namespace
}  // namespace service
