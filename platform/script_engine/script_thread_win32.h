// The one thread on which every JScript engine of the process lives.
//
// The system's engine works only on the thread that created it, while the program uses its
// engines from whichever thread needs them (one caller at a time per engine, as with Duktape).
// So every engine call is carried over to this thread and the caller waits for it; callers from
// several threads take their turns. COM is initialised there once. The thread is never ended, so
// that engines destroyed while the program exits still reach it. A call made on the thread
// itself runs at once.
//
//   run_on_script_thread([&] { hr = parser->ParseScriptText(...); });
#pragma once

#include <type_traits>

namespace platform {

void run_on_script_thread(void (*work)(void* context), void* context);

template <class Work>
void run_on_script_thread(Work&& work) {
  run_on_script_thread(
      [](void* context) { (*static_cast<std::remove_reference_t<Work>*>(context))(); }, &work);
}

}  // namespace platform
