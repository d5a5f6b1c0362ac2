// Whether the test runs as a Windows program under Wine, whose versions of some system interfaces
// lack what Windows documents. A test of such a case skips itself there and says why:
//
//   if (running_under_wine()) GTEST_SKIP() << "Wine's JScript does not implement ...";
//
// Wine marks itself by an export of its own in ntdll; on Linux this is always false.
#pragma once

#ifdef _WIN32
#include <windows.h>
#endif

inline bool running_under_wine() {
#ifdef _WIN32
  const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
  return ntdll && GetProcAddress(ntdll, "wine_get_version") != nullptr;
#else
  return false;
#endif
}
