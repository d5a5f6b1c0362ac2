/*
 * Maps a catalogue voice to an espeak-ng voice and splits text into parts for the engine.
 * engine_voice_for takes the language from the first rule whose word the label contains, and the
 * variant from label words or from a sum over the id. plan_speech gives a single part, except for
 * Japanese. There the text is cut into runs of Han characters, read by the Mandarin voice, and
 * runs of everything else, read by the Japanese voice.
 */
#include "service/speech_plan.h"

#include <array>

#include "service/utf8.h"

namespace service {
namespace {

constexpr std::string_view MANDARIN = "cmn-latn-pinyin";
constexpr std::string_view JAPANESE = "ja";

struct LanguageRule {
  std::string_view label_word;
  std::string_view language;
  std::string_view fallback_note;
};

// Names are espeak-ng voice file names, which is what selecting a voice by name matches.
// First match wins; a label matching none is Mandarin (the bilingual voice included: the Mandarin
// voice switches to English for English words by itself).
constexpr std::array<LanguageRule, 10> LANGUAGE_RULES{{
    {"粤语", "yue", ""},
    {"日语", JAPANESE, ""},
    {"英音", "en", ""},  // espeak-ng names its British English voice file "en", not "en-gb"
    {"美音", "en-us", ""},
    {"美语", "en-us", ""},
    {"四川话", MANDARIN, "espeak-ng has no Sichuanese voice; Mandarin instead"},
    {"台湾话", MANDARIN, "espeak-ng has no Taiwanese voice; Mandarin instead"},
    {"东北话", MANDARIN, "espeak-ng has no Northeastern Mandarin voice; standard Mandarin instead"},
    {"湖南", MANDARIN, "espeak-ng has no Hunan-accented voice; standard Mandarin instead"},
    {"浙普", MANDARIN, "espeak-ng has no Zhejiang-accented voice; standard Mandarin instead"},
}};

constexpr std::array<std::string_view, 7> MALE_VARIANTS{"m1", "m2", "m3", "m4", "m5", "m6", "m7"};
constexpr std::array<std::string_view, 4> FEMALE_VARIANTS{"f1", "f2", "f3", "f4"};
constexpr std::string_view CHILD_VARIANT = "f5";  // the highest-pitched variant

bool contains(std::string_view text, std::string_view word) {
  return text.find(word) != std::string_view::npos;
}

template <std::size_t N>
std::string_view pick(const std::array<std::string_view, N>& variants, std::string_view id) {
  std::size_t sum = 0;
  for (char c : id) sum += static_cast<unsigned char>(c);
  return variants[sum % N];
}

}  // namespace

EngineVoice engine_voice_for(const Voice& voice) {
  // Starts as Mandarin with no fallback note; the variant is always set below.
  EngineVoice result{std::string(MANDARIN), "", ""};
  for (const LanguageRule& rule : LANGUAGE_RULES) {
    if (contains(voice.label, rule.label_word)) {
      result.language = rule.language;
      result.fallback_note = rule.fallback_note;
      break;
    }
  }
  // Either of these words gives the child variant ahead of any gender word; a label without the
  // male word gets a female variant.
  if (contains(voice.label, "儿童") || contains(voice.label, "萝莉")) {
    result.variant = CHILD_VARIANT;
  } else if (contains(voice.label, "男")) {
    result.variant = pick(MALE_VARIANTS, voice.id);
  } else {
    result.variant = pick(FEMALE_VARIANTS, voice.id);
  }
  return result;
}

SpeechPlan plan_speech(const Voice& voice, std::string_view text) {
  const EngineVoice engine = engine_voice_for(voice);
  SpeechPlan plan{{}, engine.fallback_note};
  if (text.empty()) return plan;
  if (engine.language != JAPANESE) {
    plan.parts.push_back({engine.name(), std::string(text)});
    return plan;
  }
  const std::string kanji_voice = std::string(MANDARIN) + "+" + engine.variant;
  std::size_t pos = 0;
  char32_t c = 0;
  while (pos < text.size()) {
    const std::size_t start = pos;
    if (!next_code_point(text, pos, c)) pos = start + 1;  // a stray byte stays with its neighbours
    const std::string& wanted = is_han_character(c) ? kanji_voice : engine.name();
    // A new part starts only when the voice changes, so two Han characters followed by two others
    // make two parts.
    if (plan.parts.empty() || plan.parts.back().engine_voice != wanted) {
      plan.parts.push_back({wanted, ""});
    }
    plan.parts.back().text.append(text.substr(start, pos - start));
    // Reset so that a failed decode on the next step leaves c at 0 instead of the last character's
    // value.
    c = 0;
  }
  // parts is not empty here because text is not. The note is set when any kanji part exists: two
  // or more parts mean both voices occur, and a single part may be kanji alone.
  if (plan.parts.size() > 1 || plan.parts.front().engine_voice == kanji_voice) {
    plan.fallback_note = "espeak-ng reads no kanji; the Mandarin voice reads them";
  }
  return plan;
}

}  // namespace service
