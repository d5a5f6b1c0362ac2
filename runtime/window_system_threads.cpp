#include "runtime/window_system_threads.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <list>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>

#include "platform/automation_host.h"
#include "runtime/window_system.h"

namespace {

struct BesideThread {
  std::thread thread;
  bool finished = false;  // guarded by Threads::mutex
};

struct Threads {
  std::mutex mutex;
  std::condition_variable one_finished;
  std::list<BesideThread> started;

  bool any_running() const {
    return std::any_of(started.begin(), started.end(),
                       [](const BesideThread& t) { return !t.finished; });
  }
};

// How long the program's end waits for work that is still running: enough for work that was told
// to stop (an abandoned exchange returns within milliseconds), short beside the one second in
// which a closed window must have ended the program.
constexpr std::chrono::milliseconds END_GRACE(250);

// Never destroyed: a test program may end while one of its threads still runs, and a joinable
// std::thread destroyed at exit would end it with std::terminate.
Threads& threads() {
  static Threads& instance = *new Threads;
  return instance;
}

void run_body(std::function<void()>& body) {
  const bool initialised = platform::ole_initialize();
  body();
  if (initialised) platform::ole_uninitialize();
  // What the body captured goes before its thread counts as finished.
  body = nullptr;
}

// Threads that have finished are joined as new ones start, so they never pile up.
void join_finished(Threads& all) {
  std::list<BesideThread> finished;
  {
    const std::lock_guard lock(all.mutex);
    for (auto it = all.started.begin(); it != all.started.end();) {
      const auto next = std::next(it);
      if (it->finished) finished.splice(finished.end(), all.started, it);
      it = next;
    }
  }
  for (BesideThread& done : finished) done.thread.join();
}

}  // namespace

void start_beside_window_thread(std::function<void()> body) {
  Threads& all = threads();
  join_finished(all);
  // Shared, so that the body is still at hand when the thread cannot be started.
  auto shared_body = std::make_shared<std::function<void()>>(std::move(body));
  {
    const std::lock_guard lock(all.mutex);
    BesideThread& entry = all.started.emplace_back();
    try {
      entry.thread = std::thread([&all, &entry, shared_body] {
        run_body(*shared_body);
        const std::lock_guard finished_lock(all.mutex);
        entry.finished = true;
        all.one_finished.notify_all();
      });
      return;
    } catch (const std::system_error&) {
      all.started.pop_back();
    }
  }
  run_body(*shared_body);
}

void end_program(int exit_code) {
  Threads& all = threads();
  {
    std::unique_lock lock(all.mutex);
    if (!all.one_finished.wait_for(lock, END_GRACE, [&all] { return !all.any_running(); })) {
      std::fflush(nullptr);
      std::_Exit(exit_code);
    }
  }
  join_finished(all);
  std::exit(exit_code);
}
