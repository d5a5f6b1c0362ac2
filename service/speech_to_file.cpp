#include "service/speech_to_file.h"

#include <unistd.h>

#include <cerrno>
#include <thread>
#include <vector>

#include "http_server/log.h"
#include "service/mp3_encoder.h"
#include "service/sample_channel.h"
#include "service/speech_plan.h"

namespace service {

using http_server::log_line;

namespace {

// About 45 s of speech (2 MiB): a short text is spoken whole without waiting for the encoder,
// which frees the engine for the next request sooner.
constexpr std::size_t CHANNEL_SAMPLES = 1 << 20;

bool write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

// Encodes everything that comes through the channel into the file; false on the first failure.
bool encode_into(SampleChannel& channel, Mp3Encoder& encoder, int fd) {
  std::vector<std::int16_t> samples;
  std::string mp3;
  while (channel.pop(samples)) {
    mp3.clear();
    if (!encoder.encode(samples, mp3) || !write_all(fd, mp3)) return false;
  }
  mp3.clear();
  if (!encoder.finish(mp3) || !write_all(fd, mp3)) return false;
  // The first frame was written as a placeholder; now that the length is known, fill it in.
  const std::string tag = encoder.info_tag();
  return ::pwrite(fd, tag.data(), tag.size(), 0) == static_cast<ssize_t>(tag.size());
}

}  // namespace

std::optional<Failure> speak_to_file(SpeechEngine& engine, EncoderStock& encoders,
                                     AudioStore& store, const SynthesisRequest& request,
                                     const std::string& key) {
  const SpeechPlan plan = plan_speech(*request.voice, request.text);
  if (!plan.fallback_note.empty())
    log_line("voice " + std::string(request.voice->id) + ": " + plan.fallback_note);
  std::optional<AudioStore::Writing> file = store.begin(key);
  const std::unique_ptr<Mp3Encoder> encoder = encoders.take();
  if (!file || !encoder) {
    log_line(std::string("synthesis for voice ") + std::string(request.voice->id) + ": " +
             (file ? "the encoder rejects the engine's sample rate"
                   : "cannot create a file in the audio store"));
    return SYNTHESIS_FAILED;
  }
  SampleChannel channel(CHANNEL_SAMPLES);
  bool spoken = false;
  std::thread speaker([&] {
    spoken = engine.synthesize(
        plan, {request.volume, request.speech_rate, request.pitch_rate},
        [&](std::span<const std::int16_t> samples) { return channel.push(samples); });
    channel.close();
  });
  const bool encoded = encode_into(channel, *encoder, file->fd());
  if (!encoded) channel.abandon();
  speaker.join();
  if (!spoken || !encoded || !store.commit(std::move(*file))) {
    log_line("synthesis for voice " + std::string(request.voice->id) + " failed: " +
             (!spoken    ? "the engine"
              : !encoded ? "encoding or writing the file"
                         : "storing the file"));
    return SYNTHESIS_FAILED;
  }
  return std::nullopt;
}

}  // namespace service
