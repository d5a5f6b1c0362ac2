// Evaluating an untrusted script where the operating system can stop it: in a child process.
//
// The child is the program `tts-script-sandbox`, installed beside the running executable and
// found there. It reads the script on its standard input (CESU-8: UTF-8, with each half of a
// surrogate pair, and a lone surrogate, written as its own three bytes), evaluates it in a script
// engine of its own as eval(script) would, and writes JSON.stringify of the value, every
// character from U+0080 on written as a \u escape, then one line feed. Anything else (a script
// error, a value JSON cannot carry such as undefined or a function, an output cut short) is no
// result. The child inherits nothing but its standard input and output, no environment, and runs
// under limits that the system enforces: a wall-clock limit after which it is killed, an
// address-space cap and a CPU-time cap. At most MAX_RESULT_BYTES of its output are read.
// On Windows (isolated_evaluation_job.cpp) the child, `tts-script-sandbox.exe`, runs in a job
// object: killed at TIME_LIMIT, its commit capped at ADDRESS_SPACE_LIMIT (the wall-clock kill
// bounds its CPU time), its environment only SystemRoot, which the system's script engine needs.
//
// The output comes from a process running hostile code: check it before use. Safe to call from
// any thread, from several at once.
//
//   platform::evaluate_isolated(u"[1, 2].concat(['\u4e2d'])");  // "[1,2,\"\\u4e2d\"]"
//   platform::evaluate_isolated(u"for (;;) {}");                   // nullopt, after TIME_LIMIT
//   platform::evaluate_isolated(u"(function () {})");              // nullopt: no JSON form
#pragma once

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

struct IsolatedEvaluation {
  static constexpr const char* PROGRAM = "tts-script-sandbox";
  static constexpr std::chrono::milliseconds TIME_LIMIT{2000};
  static constexpr std::size_t ADDRESS_SPACE_LIMIT = std::size_t{1} << 30;
  static constexpr std::chrono::seconds CPU_TIME_LIMIT{2};
  static constexpr std::size_t MAX_SCRIPT_BYTES = std::size_t{64} << 20;
  static constexpr std::size_t MAX_RESULT_BYTES = std::size_t{16} << 20;
};

// The JSON text of the script's value, without the line feed; nullopt when there is none, when
// the script is longer than MAX_SCRIPT_BYTES once encoded, or when the child cannot be started.
std::optional<std::string> evaluate_isolated(std::u16string_view script);

}  // namespace platform
