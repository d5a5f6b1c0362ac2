// MP3 encoders set up ahead of need. Setting one up (LAME computes its tables) costs about an
// eighth of a short text's synthesis, and the encoder is what a synthesis waits for last: a
// thread of the stock makes the next encoders while the service is between requests, so that a
// synthesis takes one ready.
//
//   EncoderStock encoders(engine.sample_rate(), 2);
//   std::unique_ptr<Mp3Encoder> encoder = encoders.take();   // ready, or made now when none is
#pragma once

#include <condition_variable>
#include <cstddef>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "service/mp3_encoder.h"

namespace service {

class EncoderStock {
 public:
  // Keeps `spares` encoders ready for the sample rate.
  EncoderStock(int sample_rate, std::size_t spares);
  ~EncoderStock();
  EncoderStock(const EncoderStock&) = delete;
  EncoderStock& operator=(const EncoderStock&) = delete;

  // An encoder that has encoded nothing yet; nullptr when LAME rejects the sample rate.
  std::unique_ptr<Mp3Encoder> take();

 private:
  void keep_stocked();

  const int sample_rate_;
  const std::size_t spares_;
  std::mutex mutex_;
  std::condition_variable taken_;
  std::vector<std::unique_ptr<Mp3Encoder>> ready_;
  bool stopping_ = false;
  std::thread maker_;
};

}  // namespace service
