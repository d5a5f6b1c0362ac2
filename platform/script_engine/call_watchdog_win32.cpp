#include "platform/script_engine/call_watchdog_win32.h"

#include <utility>

namespace platform {

CallWatchdog::CallWatchdog(std::function<void()> interrupt)
    : interrupt_(std::move(interrupt)), timer_(CreateThreadpoolTimer(on_time_up, this, nullptr)) {}

CallWatchdog::~CallWatchdog() {
  if (!timer_) return;
  stop();
  CloseThreadpoolTimer(timer_);
}

void CallWatchdog::start(std::chrono::milliseconds limit) {
  {
    std::lock_guard lock(mutex_);
    running_ = true;
  }
  // A negative due time is relative, in units of 100 ns.
  ULARGE_INTEGER due;
  due.QuadPart = static_cast<ULONGLONG>(-limit.count() * 10'000);
  FILETIME due_time{due.LowPart, due.HighPart};
  SetThreadpoolTimer(timer_, &due_time, 0, 0);
}

void CallWatchdog::stop() {
  {
    std::lock_guard lock(mutex_);
    running_ = false;
  }
  SetThreadpoolTimer(timer_, nullptr, 0, 0);
  WaitForThreadpoolTimerCallbacks(timer_, TRUE);
}

// Under the lock, so that `stop` cannot finish while an interruption is under way.
void CALLBACK CallWatchdog::on_time_up(PTP_CALLBACK_INSTANCE, void* context, PTP_TIMER) {
  auto* self = static_cast<CallWatchdog*>(context);
  std::lock_guard lock(self->mutex_);
  if (!self->running_) return;
  self->running_ = false;
  self->interrupt_();
}

}  // namespace platform
