// The most memory this process has had resident at once, in KiB (Linux's peak resident set,
// Windows' peak working set).
//
//   const long before = peak_memory_kib();  ...  EXPECT_LT(peak_memory_kib() - before, 200 << 10);
#pragma once

#ifdef _WIN32
#include <windows.h>
#include <psapi.h>
#else
#include <sys/resource.h>
#endif

inline long peak_memory_kib() {
#ifdef _WIN32
  PROCESS_MEMORY_COUNTERS counters{};
  counters.cb = sizeof counters;
  GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof counters);
  return static_cast<long>(counters.PeakWorkingSetSize / 1024);
#else
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
#endif
}
