// Samples on their way from the speech engine's thread to the encoder's: a bounded hand-over, so
// that the engine runs ahead of the encoder by at most `capacity` samples and a long text never
// sits in memory whole, while a short one is spoken without waiting for the encoder at all.
//
//   SampleChannel channel(1 << 20);
//   engine thread:  if (!channel.push(samples)) stop speaking;  ...  channel.close();
//   encoder thread: std::vector<std::int16_t> piece; while (channel.pop(piece)) encode(piece);
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <span>
#include <vector>

namespace service {

class SampleChannel {
 public:
  explicit SampleChannel(std::size_t capacity) : capacity_(capacity) {}

  // Waits while the samples would not fit (a piece larger than the capacity goes into an empty
  // channel). False when the consumer has given up.
  bool push(std::span<const std::int16_t> samples);
  // No more samples will come.
  void close();
  // Waits for samples and moves all that wait into `out`; false once closed and empty.
  bool pop(std::vector<std::int16_t>& out);
  // The consumer takes nothing more: pushes fail from now on instead of waiting.
  void abandon();

 private:
  const std::size_t capacity_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<std::int16_t> waiting_;
  bool closed_ = false;
  bool abandoned_ = false;
};

}  // namespace service
