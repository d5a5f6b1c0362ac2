/*
 * A maker thread keeps up to `spares` encoders ready in ready_, all guarded by mutex_. take()
 * hands out the newest one, or opens one itself when none waits, and each take wakes the maker
 * through taken_ to refill. The destructor sets stopping_ under the lock before joining the maker.
 */
#include "service/encoder_stock.h"

namespace service {

EncoderStock::EncoderStock(int sample_rate, std::size_t spares)
    : sample_rate_(sample_rate), spares_(spares), maker_([this] { keep_stocked(); }) {}

EncoderStock::~EncoderStock() {
  {
    const std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  taken_.notify_all();
  maker_.join();
}

std::unique_ptr<Mp3Encoder> EncoderStock::take() {
  std::unique_lock lock(mutex_);
  if (ready_.empty()) {
    lock.unlock();
    return Mp3Encoder::open(sample_rate_);
  }
  std::unique_ptr<Mp3Encoder> encoder = std::move(ready_.back());
  ready_.pop_back();
  lock.unlock();
  taken_.notify_one();
  return encoder;
}

void EncoderStock::keep_stocked() {
  std::unique_lock lock(mutex_);
  for (;;) {
    taken_.wait(lock, [this] { return stopping_ || ready_.size() < spares_; });
    if (stopping_) return;
    lock.unlock();
    // Opened without the lock, so take() is not held up while LAME sets an encoder up.
    std::unique_ptr<Mp3Encoder> encoder = Mp3Encoder::open(sample_rate_);
    lock.lock();
    // A rate LAME rejects gives nothing to keep; take() reports it to each synthesis.
    if (!encoder) return;
    ready_.push_back(std::move(encoder));
  }
}

}  // namespace service
