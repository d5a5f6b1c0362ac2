// MP3 encoding of the engine's output with LAME, a piece at a time: mono, constant bit rate, with
// the LAME/Info tag in the first frame so that players and decoders know the exact length. The
// tag can only be written once the end is known: finish() gives it, to replace the first frame.
//
//   auto encoder = Mp3Encoder::open(22050);
//   std::string mp3;
//   encoder->encode(samples, mp3);            // appends what LAME has ready (maybe nothing)
//   encoder->finish(mp3);                     // the rest
//   std::string tag = encoder->info_tag();    // overwrite mp3's first tag.size() bytes with it
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>

struct lame_global_struct;  // LAME's encoder state

namespace service {

class Mp3Encoder {
 public:
  // Nothing when LAME rejects the sample rate.
  static std::unique_ptr<Mp3Encoder> open(int sample_rate);
  ~Mp3Encoder();
  Mp3Encoder(const Mp3Encoder&) = delete;
  Mp3Encoder& operator=(const Mp3Encoder&) = delete;

  // Appends the MP3 bytes LAME has ready; false when it fails.
  bool encode(std::span<const std::int16_t> samples, std::string& mp3);
  // Appends the last frames; false when LAME fails. No samples at all still make a valid file.
  bool finish(std::string& mp3);
  // The first frame again, now with the file's length in it (empty when LAME has none).
  std::string info_tag();

 private:
  explicit Mp3Encoder(lame_global_struct* lame) : lame_(lame) {}
  lame_global_struct* lame_;
};

}  // namespace service
