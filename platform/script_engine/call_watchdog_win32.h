// Interrupts a call that runs past its time limit, from a thread-pool thread.
//
// Each call is bracketed by `start` and `stop`. The interruption comes only between them, at
// most once, and `stop` returns only when none of that call can still come, so a late timer
// never reaches the next call. The interruption runs on another thread than the call.
//
//   CallWatchdog watchdog([&] { script->InterruptScriptThread(...); });
//   watchdog.start(2s);  run_the_call();  watchdog.stop();
#pragma once

#include <windows.h>

#include <chrono>
#include <functional>
#include <mutex>

namespace platform {

class CallWatchdog {
 public:
  explicit CallWatchdog(std::function<void()> interrupt);
  ~CallWatchdog();
  CallWatchdog(const CallWatchdog&) = delete;
  CallWatchdog& operator=(const CallWatchdog&) = delete;

  // False when the system gave no timer; such a watchdog must not be started.
  bool ready() const { return timer_ != nullptr; }
  void start(std::chrono::milliseconds limit);
  void stop();

 private:
  static void CALLBACK on_time_up(PTP_CALLBACK_INSTANCE, void* context, PTP_TIMER);

  std::function<void()> interrupt_;
  PTP_TIMER timer_;
  std::mutex mutex_;
  bool running_ = false;
};

}  // namespace platform
