// Syntheses waiting for their turn: a bounded first-come queue worked off by a few threads. A
// request that finds every worker busy waits instead of being refused; it is answered "busy"
// only when the queue is full or it has waited past the deadline. A key that is already queued or
// being synthesized is not queued again: its callers all get that one synthesis's outcome.
//
//   SynthesisQueue queue({.workers = 2, .places = 256, .wait = 10s},
//                        [&](const SynthesisRequest& r, const std::string& key) { return speak(r,
//                        key); });
//   queue.submit(key, request, [](std::optional<Failure> failure) { ... });   // on a worker thread
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "service/answers.h"
#include "service/synthesis_request.h"

namespace service {

class SynthesisQueue {
 public:
  struct Limits {
    std::size_t workers = 2;                // syntheses at once
    std::size_t places = 256;               // distinct keys waiting while every worker is busy
    std::chrono::milliseconds wait{10000};  // the longest a key waits for a worker
  };
  // Makes the key's audio; nothing on success.
  using Work = std::function<std::optional<Failure>(const SynthesisRequest& request,
                                                    const std::string& key)>;
  // Told the outcome, exactly once per submit: nothing for success, BUSY, or the work's failure.
  using Done = std::function<void(std::optional<Failure> failure)>;

  SynthesisQueue(const Limits& limits, Work work);
  // Lets running syntheses finish and answers whatever still waits "busy".
  ~SynthesisQueue();
  SynthesisQueue(const SynthesisQueue&) = delete;
  SynthesisQueue& operator=(const SynthesisQueue&) = delete;

  // Never blocks. A full queue answers BUSY on the calling thread, at once.
  void submit(const std::string& key, const SynthesisRequest& request, Done done);

  // How often the work has run.
  std::size_t syntheses() const;

 private:
  using Clock = std::chrono::steady_clock;
  struct Job {
    SynthesisRequest request;
    std::vector<Done> callers;
    Clock::time_point deadline;
  };
  void work_off();
  void expire_overdue();
  // Removes the key's job and tells its callers the outcome, outside the lock.
  void finish(std::unique_lock<std::mutex>& lock, const std::string& key,
              const std::optional<Failure>& outcome);

  const Limits limits_;
  const Work work_;
  mutable std::mutex mutex_;
  std::condition_variable queued_;             // for the workers
  std::condition_variable front_moved_;        // for the thread that enforces the deadline
  std::deque<std::string> waiting_;            // keys in the order they came
  std::unordered_map<std::string, Job> jobs_;  // waiting and running
  std::size_t syntheses_ = 0;
  std::size_t idle_ = 0;  // workers waiting for a key
  bool stopping_ = false;
  std::vector<std::thread> threads_;
};

}  // namespace service
