// A fatal error of the runtime ends the process with _Exit, which libFuzzer cannot tell from a
// normal end and so never keeps the input that caused it. In a fuzz program the error's text is
// written out and the process aborts instead, which libFuzzer reports as a crash with its input.
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "runtime/fatal_error.h"

namespace {

void write_and_abort(std::string_view text) {
  std::fwrite(text.data(), 1, text.size(), stderr);
  std::abort();
}

const bool g_fatal_errors_abort = [] {
  show_fatal_errors_with(write_and_abort);
  return true;
}();

}  // namespace
