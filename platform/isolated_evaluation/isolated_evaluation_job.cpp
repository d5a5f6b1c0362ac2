// The child process on Windows: the sandbox program in a job object (job_process_win32.h), which
// the system stops at the time limit, and whose commit the job caps.
#include "platform/isolated_evaluation/isolated_evaluation.h"

#include <windows.h>

#include "platform/code_pages/cesu8.h"
#include "platform/paths/program_folder.h"
#include "platform/isolated_evaluation/job_process_win32.h"

namespace platform {
namespace {

const std::wstring& sandbox_path() {
  static const std::wstring path = [] {
    const std::filesystem::path folder = program_folder();
    const std::string program = IsolatedEvaluation::PROGRAM;
    return folder.empty() ? std::wstring() : (folder / (program + ".exe")).wstring();
  }();
  return path;
}

}  // namespace

std::optional<std::string> evaluate_isolated(std::u16string_view script) {
  const std::string bytes = utf16_to_cesu8(script);
  const std::wstring& program = sandbox_path();
  if (bytes.size() > IsolatedEvaluation::MAX_SCRIPT_BYTES || program.empty()) return std::nullopt;
  JobRun run = run_in_job(program, bytes,
                          {.time = IsolatedEvaluation::TIME_LIMIT,
                           .memory = IsolatedEvaluation::ADDRESS_SPACE_LIMIT,
                           .output = IsolatedEvaluation::MAX_RESULT_BYTES + 1});
  if (run.ending != JobEnding::exited || run.exit_code != 0 || run.output.empty() ||
      run.output.back() != '\n') {
    return std::nullopt;
  }
  run.output.pop_back();
  return std::move(run.output);
}

}  // namespace platform
