/*
 * One mutex and one condition variable serve both sides. Each change to waiting_ or to a flag
 * notifies all waiters, because producer and consumer wait for different conditions on the same
 * variable.
 */
#include "service/sample_channel.h"

namespace service {

bool SampleChannel::push(std::span<const std::int16_t> samples) {
  std::unique_lock lock(mutex_);
  changed_.wait(lock, [&] {
    return abandoned_ || waiting_.empty() || waiting_.size() + samples.size() <= capacity_;
  });
  if (abandoned_) return false;
  waiting_.insert(waiting_.end(), samples.begin(), samples.end());
  changed_.notify_all();
  return true;
}

void SampleChannel::close() {
  const std::lock_guard lock(mutex_);
  closed_ = true;
  changed_.notify_all();
}

bool SampleChannel::pop(std::vector<std::int16_t>& out) {
  std::unique_lock lock(mutex_);
  changed_.wait(lock, [&] { return closed_ || !waiting_.empty(); });
  out.clear();
  // Swapping hands over everything at once and leaves waiting_ empty, so a single pop frees the
  // whole capacity.
  out.swap(waiting_);
  changed_.notify_all();
  return !out.empty();
}

void SampleChannel::abandon() {
  const std::lock_guard lock(mutex_);
  abandoned_ = true;
  changed_.notify_all();
}

}  // namespace service
