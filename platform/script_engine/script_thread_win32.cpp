#include "platform/script_engine/script_thread_win32.h"

#include <objbase.h>
#include <windows.h>

namespace platform {
namespace {

// The system's own lock and condition variables: a hand-over costs a fraction of what the
// threads library's (which emulates them) costs, and there is one for every engine call.
class ScriptThread {
 public:
  ScriptThread() { CreateThread(nullptr, 0, serve, this, 0, &id_); }

  void run(void (*work)(void*), void* context) {
    if (GetCurrentThreadId() == id_) {
      work(context);
      return;
    }
    AcquireSRWLockExclusive(&callers_);
    AcquireSRWLockExclusive(&lock_);
    task_ = {work, context};
    WakeConditionVariable(&posted_);
    while (task_.work) SleepConditionVariableSRW(&finished_, &lock_, INFINITE, 0);
    ReleaseSRWLockExclusive(&lock_);
    ReleaseSRWLockExclusive(&callers_);
  }

 private:
  struct Task {
    void (*work)(void*) = nullptr;
    void* context = nullptr;
  };

  static DWORD WINAPI serve(void* self) {
    // A single-threaded apartment, which the engine runs in without a message loop since
    // nothing calls it from another apartment.
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    static_cast<ScriptThread*>(self)->serve_tasks();
    return 0;
  }

  [[noreturn]] void serve_tasks() {
    AcquireSRWLockExclusive(&lock_);
    for (;;) {
      while (!task_.work) SleepConditionVariableSRW(&posted_, &lock_, INFINITE, 0);
      const Task task = task_;
      ReleaseSRWLockExclusive(&lock_);
      task.work(task.context);
      AcquireSRWLockExclusive(&lock_);
      task_ = {};
      WakeConditionVariable(&finished_);
    }
  }

  SRWLOCK callers_ = SRWLOCK_INIT;  // one call at a time
  SRWLOCK lock_ = SRWLOCK_INIT;
  CONDITION_VARIABLE posted_ = CONDITION_VARIABLE_INIT;
  CONDITION_VARIABLE finished_ = CONDITION_VARIABLE_INIT;
  Task task_;
  DWORD id_ = 0;
};

}  // namespace

void run_on_script_thread(void (*work)(void*), void* context) {
  // Never destroyed: see the header.
  static ScriptThread* const thread = new ScriptThread;
  thread->run(work, context);
}

}  // namespace platform
