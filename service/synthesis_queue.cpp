/*
 * Runs keyed syntheses on a fixed set of worker threads fed from one first-come deque, plus one
 * more thread that answers BUSY for keys whose deadline passes before any worker takes them.
 * submit either joins a key's existing job or adds a new job to jobs_ and its key to waiting_. A
 * worker pops the front key and runs the work without the lock, then finish removes the job and
 * calls each of its callers. All shared state sits under mutex_, and every Done callback runs with
 * the lock released.
 */
#include "service/synthesis_queue.h"

#include <algorithm>
#include <exception>

#include "http_server/log.h"

namespace service {

using http_server::log_line;

SynthesisQueue::SynthesisQueue(const Limits& limits, Work work)
    : limits_(limits), work_(std::move(work)) {
  // At least one worker is started, so a workers limit of 0 still works jobs off.
  for (std::size_t i = 0; i < std::max<std::size_t>(limits.workers, 1); ++i)
    threads_.emplace_back([this] { work_off(); });
  threads_.emplace_back([this] { expire_overdue(); });
}

SynthesisQueue::~SynthesisQueue() {
  std::unique_lock lock(mutex_);
  stopping_ = true;
  queued_.notify_all();
  front_moved_.notify_all();
  // The lock is released before joining because a worker still running a job must retake it to
  // finish that job.
  lock.unlock();
  for (std::thread& thread : threads_) thread.join();
  lock.lock();
  // With every thread joined, what remains in waiting_ never started, and each such key's callers
  // get BUSY.
  while (!waiting_.empty()) {
    const std::string key = waiting_.front();
    waiting_.pop_front();
    finish(lock, key, BUSY);
  }
}

void SynthesisQueue::submit(const std::string& key, const SynthesisRequest& request, Done done) {
  std::unique_lock lock(mutex_);
  // A key that is waiting or running gets one more caller and no second synthesis.
  if (const auto job = jobs_.find(key); job != jobs_.end()) {
    job->second.callers.push_back(std::move(done));
    return;
  }
  // The room grows by the number of idle workers, since each takes a key at once: with places 256
  // and one idle worker, 257 keys may wait.
  if (waiting_.size() >= limits_.places + idle_ || stopping_) {
    const std::size_t waiting = waiting_.size();
    // done runs unlocked: mutex_ is not recursive, so a callback that submits again would
    // otherwise deadlock.
    lock.unlock();
    log_line("busy: " + std::to_string(waiting) + " syntheses are waiting already");
    done(BUSY);
    return;
  }
  jobs_.emplace(key, Job{request, {}, Clock::now() + limits_.wait})
      .first->second.callers.push_back(std::move(done));
  waiting_.push_back(key);
  queued_.notify_one();
  // Only a key that becomes the new front can move the deadline thread's next wake; later keys
  // have later deadlines.
  if (waiting_.size() == 1) front_moved_.notify_one();
}

void SynthesisQueue::finish(std::unique_lock<std::mutex>& lock, const std::string& key,
                            const std::optional<Failure>& outcome) {
  const auto job = jobs_.find(key);
  // The callers are moved out and the job erased before unlocking, so a submit for this key during
  // the callbacks starts a new job instead of joining a finished one.
  std::vector<Done> callers = std::move(job->second.callers);
  jobs_.erase(job);
  lock.unlock();
  for (Done& done : callers) done(outcome);
  lock.lock();
}

void SynthesisQueue::work_off() {
  std::unique_lock lock(mutex_);
  for (;;) {
    ++idle_;
    // idle_ counts workers blocked here; submit's capacity check reads it.
    queued_.wait(lock, [&] { return stopping_ || !waiting_.empty(); });
    --idle_;
    if (stopping_) return;
    const std::string key = waiting_.front();
    waiting_.pop_front();
    // The front changed, so the deadline thread rechecks. The job stays in jobs_ while it runs, so
    // duplicate submits still join it.
    front_moved_.notify_one();
    const SynthesisRequest request = jobs_.at(key).request;
    lock.unlock();
    std::optional<Failure> outcome;
    try {
      outcome = work_(request, key);
    } catch (const std::exception& e) {  // a thread or memory the system could not give
      log_line(std::string("synthesis failed: ") + e.what());
      outcome = INTERNAL_ERROR;
    }
    lock.lock();
    // Counted whether the work succeeded, failed or threw.
    ++syntheses_;
    finish(lock, key, outcome);
  }
}

// Keys leave the queue in the order they came, and all wait the same time, so the front's
// deadline is always the next to pass.
void SynthesisQueue::expire_overdue() {
  std::unique_lock lock(mutex_);
  while (!stopping_) {
    if (waiting_.empty()) {
      // No timeout here: submit notifies front_moved_ when the queue goes from empty to one key.
      front_moved_.wait(lock);
      continue;
    }
    const std::string front = waiting_.front();
    const Clock::time_point deadline = jobs_.at(front).deadline;
    if (Clock::now() < deadline) {
      // Wakes at the deadline, or sooner when a worker takes the front or on stop, and then checks
      // again.
      front_moved_.wait_until(lock, deadline);
      continue;
    }
    waiting_.pop_front();
    log_line("busy: a synthesis waited " + std::to_string(limits_.wait.count()) +
             " ms for its turn");
    finish(lock, front, BUSY);
  }
}

std::size_t SynthesisQueue::syntheses() const {
  const std::lock_guard lock(mutex_);
  return syntheses_;
}

}  // namespace service
