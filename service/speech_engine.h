// espeak-ng inside the service. The library keeps its state in globals and is not thread-safe, so
// a process has one engine and it speaks one text at a time: synthesize() holds a lock for the
// whole synthesis. Its samples go to a sink as the engine makes them, so that they can be encoded
// meanwhile and a long text is never held whole.
//
//   std::string error;
//   SpeechEngine* engine = SpeechEngine::shared(error);
//   engine->synthesize(plan_speech(*find_voice("Ruoxi"), "你好"), {50, 0, 0},
//                      [&](std::span<const std::int16_t> samples) { return encode(samples); });
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <span>
#include <string>

#include "service/speech_plan.h"

namespace service {

// The request's ranges: volume 0..100 (50 is the engine's normal loudness), speech_rate and
// pitch_rate -500..500 (0 is normal; -500 halves the speed, 500 doubles it; pitch spans the
// engine's whole 0..100 scale).
struct Prosody {
  int volume;
  int speech_rate;
  int pitch_rate;
};

class SpeechEngine {
 public:
  // The process's engine, loaded at the first call and kept until the process ends: espeak-ng
  // 1.51 deadlocks when it is initialised again after being terminated. nullptr with the reason
  // in `error` when its data cannot be loaded (then every later call gives the same).
  static SpeechEngine* shared(std::string& error);
  SpeechEngine(const SpeechEngine&) = delete;
  SpeechEngine& operator=(const SpeechEngine&) = delete;

  int sample_rate() const { return sample_rate_; }

  // Receives 16-bit mono samples at sample_rate(), in order; returns false to stop the synthesis.
  using SampleSink = std::function<bool(std::span<const std::int16_t> samples)>;

  // Speaks all parts of the plan, one after another, into the sink. False when a part's engine
  // voice cannot be loaded, the engine fails or the sink stopped it. An empty plan: true, no
  // samples.
  bool synthesize(const SpeechPlan& plan, const Prosody& prosody, const SampleSink& sink);

 private:
  explicit SpeechEngine(int sample_rate) : sample_rate_(sample_rate) {}
  static std::unique_ptr<SpeechEngine> load(std::string& error);

  std::mutex mutex_;
  const int sample_rate_;
  std::string loaded_voice_;  // the engine voice loaded last; empty after a failed load
};

}  // namespace service
