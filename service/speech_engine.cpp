/*
 * Drives espeak-ng in synchronous mode. load() initialises the library and installs pass_samples
 * as its callback, and shared() keeps the one engine in a function-local static. synthesize()
 * speaks each part of a plan under mutex_ and passes a Speaking record as user data, through which
 * the callback forwards samples to the caller's sink and stops the engine once the sink declines.
 */
#include "service/speech_engine.h"

#include <espeak-ng/espeak_ng.h>

#include <cmath>

#include "http_server/log.h"

namespace service {

using http_server::log_line;

namespace {

// espeak-ng hands over its output in pieces; the synthesis in progress travels as the events'
// user data. Returning 1 makes the engine stop.
struct Speaking {
  const SpeechEngine::SampleSink& sink;
  bool stopped = false;
};

int pass_samples(short* samples, int count, espeak_EVENT* events) {
  auto* speaking = static_cast<Speaking*>(events->user_data);
  // Calls that carry no samples forward nothing; once stopped, every later call keeps returning 1.
  if (samples == nullptr || count <= 0 || speaking->stopped) return speaking->stopped ? 1 : 0;
  speaking->stopped =
      !speaking->sink(std::span<const std::int16_t>(samples, static_cast<std::size_t>(count)));
  return speaking->stopped ? 1 : 0;
}

std::string status_message(espeak_ng_STATUS status) {
  char buffer[512] = {};
  espeak_ng_GetStatusCodeMessage(status, buffer, sizeof buffer);
  return buffer;
}

espeak_ng_STATUS apply_prosody(const Prosody& prosody) {
  const int volume = prosody.volume * 2;  // the engine's 100 is its normal loudness
  // Each 500 of speech_rate doubles the speed: 500 gives twice espeakRATE_NORMAL, -500 half of it,
  // and 250 about 1.41 times.
  const int rate =
      static_cast<int>(std::lround(espeakRATE_NORMAL * std::exp2(prosody.speech_rate / 500.0)));
  // Maps -500..500 onto 0..100 with 50 at 0; 250 gives 75, and integer division makes -15 give 49.
  const int pitch = 50 + prosody.pitch_rate / 10;
  espeak_ng_STATUS status = espeak_ng_SetParameter(espeakVOLUME, volume, 0);
  if (status == ENS_OK) status = espeak_ng_SetParameter(espeakRATE, rate, 0);
  if (status == ENS_OK) status = espeak_ng_SetParameter(espeakPITCH, pitch, 0);
  return status;
}

}  // namespace

std::unique_ptr<SpeechEngine> SpeechEngine::load(std::string& error) {
  espeak_ng_InitializePath(nullptr);
  espeak_ng_ERROR_CONTEXT context = nullptr;
  espeak_ng_STATUS status = espeak_ng_Initialize(&context);
  // The context is freed unused; the status code alone carries the message.
  espeak_ng_ClearErrorContext(&context);
  if (status == ENS_OK) status = espeak_ng_InitializeOutput(ENOUTPUT_MODE_SYNCHRONOUS, 0, nullptr);
  if (status != ENS_OK) {
    error = "espeak-ng: " + status_message(status);
    return nullptr;
  }
  espeak_SetSynthCallback(pass_samples);
  return std::unique_ptr<SpeechEngine>(new SpeechEngine(espeak_ng_GetSampleRate()));
}

SpeechEngine* SpeechEngine::shared(std::string& error) {
  static std::string load_error;
  // Initialised exactly once, even when first calls come at the same time. A failed load stays
  // failed for the process, with its message kept in load_error.
  static const std::unique_ptr<SpeechEngine> engine = load(load_error);
  if (!engine) error = load_error;
  return engine.get();
}

bool SpeechEngine::synthesize(const SpeechPlan& plan, const Prosody& prosody,
                              const SampleSink& sink) {
  Speaking speaking{sink};
  const std::lock_guard lock(mutex_);
  for (const SpeechPart& part : plan.parts) {
    // Loading a voice reads its files again, so the voice stays loaded until another is wanted.
    espeak_ng_STATUS status = ENS_OK;
    if (part.engine_voice != loaded_voice_) {
      status = espeak_ng_SetVoiceByName(part.engine_voice.c_str());
      // Clearing on failure makes the next part with the same voice try loading it again.
      loaded_voice_ = status == ENS_OK ? part.engine_voice : "";
    }
    // Prosody after the voice: loading a voice may reset the engine's parameters.
    if (status == ENS_OK) status = apply_prosody(prosody);
    if (status == ENS_OK) {
      // The length passed counts the terminating NUL of c_str().
      status = espeak_ng_Synthesize(part.text.c_str(), part.text.size() + 1, 0, POS_CHARACTER, 0,
                                    espeakCHARS_UTF8, nullptr, &speaking);
    }
    // Checked before the status, so a stop asked for by the sink returns false without a log line.
    if (speaking.stopped) return false;
    if (status != ENS_OK) {
      log_line("espeak-ng with voice " + part.engine_voice + ": " + status_message(status));
      return false;
    }
  }
  return true;
}

}  // namespace service
