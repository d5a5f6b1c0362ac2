#include "window_system/window_system_threads.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <list>
#include <mutex>
#include <system_error>
#include <thread>

#include "platform/automation/automation_host.h"
#include "window_system/window_system.h"

namespace {

// A thread kept for work beside the window. Between two bodies it waits: starting a thread and
// filling its thread-local state anew (code-page converters, automation) cost as much as a local
// exchange, so one thread serves one body after the other.
struct BesideThread {
  std::thread thread;
  std::condition_variable wake;
  std::function<void()> body;  // the body to run; empty while the thread is idle
  bool busy = false;           // holds a body that has not finished yet
  bool quit = false;
};

struct Threads {
  std::mutex mutex;  // guards everything here but each thread's std::thread
  std::condition_variable one_finished;
  std::list<BesideThread> started;

  bool any_busy() const {
    return std::any_of(started.begin(), started.end(),
                       [](const BesideThread& t) { return t.busy; });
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
  body();
  // What the body captured goes before it counts as finished.
  body = nullptr;
}

void serve(Threads& all, BesideThread& self) {
  const bool initialised = platform::ole_initialize();
  std::unique_lock lock(all.mutex);
  for (;;) {
    self.wake.wait(lock, [&self] { return self.busy || self.quit; });
    if (!self.busy) break;
    std::function<void()> body = std::move(self.body);
    lock.unlock();
    run_body(body);
    lock.lock();
    self.busy = false;
    all.one_finished.notify_all();
  }
  lock.unlock();
  if (initialised) platform::ole_uninitialize();
}

}  // namespace

void start_beside_window_thread(std::function<void()> body) {
  Threads& all = threads();
  {
    const std::lock_guard lock(all.mutex);
    const auto idle = std::find_if(all.started.begin(), all.started.end(),
                                   [](const BesideThread& t) { return !t.busy; });
    BesideThread& chosen = idle != all.started.end() ? *idle : all.started.emplace_back();
    chosen.body = std::move(body);
    chosen.busy = true;
    if (idle != all.started.end()) {
      chosen.wake.notify_one();
      return;
    }
    try {
      chosen.thread = std::thread(serve, std::ref(all), std::ref(chosen));
      return;
    } catch (const std::system_error&) {
      body = std::move(chosen.body);
      all.started.pop_back();
    }
  }
  const bool initialised = platform::ole_initialize();
  run_body(body);
  if (initialised) platform::ole_uninitialize();
}

void end_program(int exit_code) {
  Threads& all = threads();
  {
    std::unique_lock lock(all.mutex);
    if (!all.one_finished.wait_for(lock, END_GRACE, [&all] { return !all.any_busy(); })) {
      std::fflush(nullptr);
      std::_Exit(exit_code);
    }
    for (BesideThread& idle : all.started) {
      idle.quit = true;
      idle.wake.notify_one();
    }
  }
  for (BesideThread& idle : all.started) idle.thread.join();
  std::exit(exit_code);
}
