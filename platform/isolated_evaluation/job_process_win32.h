// Runs a program as a child process inside a job object, which the system stops with everything
// in it: at the time limit (counted from the call, so starting the child counts), at the memory
// limit, once the output passes its limit, and whenever the call returns (nothing the child
// started outlives it).
//
// The input is written to the child's standard input, which then ends; the child's standard output
// is collected. The child runs without a window, with no environment but SystemRoot, cannot start
// further processes, and dies on an unhandled exception instead of waiting for a debugger (Wine
// enforces neither of the last two; there a child turns the debugger off itself, with
// SEM_NOGPFAULTERRORBOX). The memory limit is the job's commit limit, which Windows enforces by
// failing the child's allocations; Wine accepts that limit without enforcing it, so the child's
// memory is also watched from here every few milliseconds, and a child found over the limit is
// stopped (it may overshoot by what it allocates between two looks).
//
//   JobRun run = run_in_job(L"C:\\tool\\child.exe", "input",
//                           {.time = 2s, .memory = 256 << 20, .output = 16 << 20});
//   if (run.ending == JobEnding::exited && run.exit_code == 0) use(run.output);
#pragma once

#include <chrono>
#include <cstddef>
#include <string>
#include <string_view>

namespace platform {

enum class JobEnding {
  exited,        // the child ended by itself; see exit_code
  time_limit,    // stopped at the time limit
  memory_limit,  // stopped when found over the memory limit
  output_limit,  // stopped once its output passed the limit (output holds what came until then)
  not_started,   // the program could not be started (or the job set up)
};

struct JobLimits {
  std::chrono::milliseconds time;
  std::size_t memory;
  std::size_t output;
};

struct JobRun {
  JobEnding ending = JobEnding::not_started;
  unsigned long exit_code = 0;
  std::string output;
};

// `program` is the full path of the executable; it gets no arguments.
JobRun run_in_job(const std::wstring& program, std::string_view input, const JobLimits& limits);

}  // namespace platform
