#include "service/mp3_encoder.h"

#include <lame/lame.h>

#include <algorithm>
#include <vector>

namespace service {
namespace {

// Speech at the engine's 22 kHz needs no more. Encoding is most of a synthesis's time; quality 7
// takes half as long as LAME's default 5, and on the engine's speech its decoded signal is even
// closer to the original (24.5 dB against 21.1 dB signal-to-noise, measured on a 12 s sentence).
constexpr int BIT_RATE = 48;
constexpr int QUALITY = 7;
constexpr std::size_t CHUNK_SAMPLES = 8192;
// LAME's documented worst case for one call: 1.25 * samples + 7200 bytes.
constexpr std::size_t OUTPUT_ROOM = CHUNK_SAMPLES * 5 / 4 + 7200;

}  // namespace

std::unique_ptr<Mp3Encoder> Mp3Encoder::open(int sample_rate) {
  lame_global_flags* lame = lame_init();
  if (lame == nullptr) return nullptr;
  std::unique_ptr<Mp3Encoder> encoder(new Mp3Encoder(lame));
  const bool ok = lame_set_in_samplerate(lame, sample_rate) == 0 &&
                  lame_set_num_channels(lame, 1) == 0 && lame_set_mode(lame, MONO) == 0 &&
                  lame_set_brate(lame, BIT_RATE) == 0 && lame_set_quality(lame, QUALITY) == 0 &&
                  lame_set_bWriteVbrTag(lame, 1) == 0 && lame_init_params(lame) >= 0;
  return ok ? std::move(encoder) : nullptr;
}

Mp3Encoder::~Mp3Encoder() { lame_close(lame_); }

bool Mp3Encoder::encode(std::span<const std::int16_t> samples, std::string& mp3) {
  unsigned char buffer[OUTPUT_ROOM];
  for (std::size_t at = 0; at < samples.size(); at += CHUNK_SAMPLES) {
    const std::size_t count = std::min(CHUNK_SAMPLES, samples.size() - at);
    // LAME's API takes non-const pointers but only reads the input.
    auto* input = const_cast<short*>(samples.data() + at);
    const int written =
        lame_encode_buffer(lame_, input, nullptr, static_cast<int>(count), buffer, sizeof buffer);
    if (written < 0) return false;
    mp3.append(reinterpret_cast<const char*>(buffer), static_cast<std::size_t>(written));
  }
  return true;
}

bool Mp3Encoder::finish(std::string& mp3) {
  unsigned char buffer[OUTPUT_ROOM];
  const int flushed = lame_encode_flush(lame_, buffer, sizeof buffer);
  if (flushed < 0) return false;
  mp3.append(reinterpret_cast<const char*>(buffer), static_cast<std::size_t>(flushed));
  return true;
}

std::string Mp3Encoder::info_tag() {
  unsigned char buffer[OUTPUT_ROOM];
  const std::size_t size = lame_get_lametag_frame(lame_, buffer, sizeof buffer);
  return size <= sizeof buffer ? std::string(reinterpret_cast<const char*>(buffer), size)
                               : std::string();
}

}  // namespace service
