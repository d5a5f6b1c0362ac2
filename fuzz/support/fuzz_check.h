// How a fuzz target reports a broken invariant: it names the check that failed and aborts, and
// libFuzzer keeps the input that broke it as a crash file beside the run.
//
//   fuzz::require(decoded == input);
#pragma once

#include <cstdio>
#include <cstdlib>
#include <source_location>

namespace fuzz {

inline void require(bool condition, std::source_location where = std::source_location::current()) {
  if (condition) return;
  std::fprintf(stderr, "invariant broken at %s:%u\n", where.file_name(),
               static_cast<unsigned>(where.line()));
  std::abort();
}

}  // namespace fuzz
