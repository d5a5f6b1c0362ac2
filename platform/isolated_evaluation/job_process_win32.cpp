#include "platform/isolated_evaluation/job_process_win32.h"

#include <windows.h>
#include <psapi.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

namespace platform {
namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// How often the child's memory is looked at while nothing else happens.
constexpr milliseconds MEMORY_LOOK_INTERVAL{10};
constexpr DWORD PIPE_BUFFER = 64 * 1024;
constexpr DWORD WRITE_CHUNK = 1024 * 1024;
constexpr UINT STOPPED_EXIT_CODE = 0xC000013A;  // what Windows reports for a process ended by force

// The one owner of a kernel handle.
class Handle {
 public:
  Handle() = default;
  explicit Handle(HANDLE handle) : handle_(handle == INVALID_HANDLE_VALUE ? nullptr : handle) {}
  ~Handle() { reset(); }
  Handle(Handle&& other) noexcept : handle_(std::exchange(other.handle_, nullptr)) {}
  Handle& operator=(Handle&& other) noexcept {
    if (this != &other) {
      reset();
      handle_ = std::exchange(other.handle_, nullptr);
    }
    return *this;
  }

  HANDLE get() const { return handle_; }
  explicit operator bool() const { return handle_ != nullptr; }
  void reset() {
    if (handle_) CloseHandle(handle_);
    handle_ = nullptr;
  }

 private:
  HANDLE handle_ = nullptr;
};

// A pipe between this process (overlapped, so that every wait can have a deadline) and the child.
struct Pipe {
  Handle ours;
  Handle childs;  // inheritable; closed here once the child has its copy
};

enum class Direction { to_child, from_child };

std::optional<Pipe> make_pipe(Direction direction) {
  static std::atomic<unsigned> serial{0};
  const std::wstring name = L"\\\\.\\pipe\\tts-job-" + std::to_wstring(GetCurrentProcessId()) +
                            L"-" + std::to_wstring(serial++);
  const DWORD access =
      direction == Direction::to_child ? PIPE_ACCESS_OUTBOUND : PIPE_ACCESS_INBOUND;
  Pipe pipe;
  pipe.ours = Handle(CreateNamedPipeW(name.c_str(),
                                      access | FILE_FLAG_OVERLAPPED | FILE_FLAG_FIRST_PIPE_INSTANCE,
                                      PIPE_TYPE_BYTE | PIPE_WAIT | PIPE_REJECT_REMOTE_CLIENTS, 1,
                                      PIPE_BUFFER, PIPE_BUFFER, 0, nullptr));
  if (!pipe.ours) return std::nullopt;
  SECURITY_ATTRIBUTES inheritable{sizeof inheritable, nullptr, TRUE};
  pipe.childs = Handle(CreateFileW(name.c_str(),
                                   direction == Direction::to_child ? GENERIC_READ : GENERIC_WRITE,
                                   0, &inheritable, OPEN_EXISTING, 0, nullptr));
  if (!pipe.childs) return std::nullopt;
  return pipe;
}

// One overlapped read or write at a time on our end of a pipe. An operation still pending when
// this goes is cancelled and waited for, so the system never writes into a buffer that is gone.
class Transfer {
 public:
  explicit Transfer(HANDLE pipe) : pipe_(pipe), done_(CreateEventW(nullptr, TRUE, FALSE, nullptr)) {
    operation_.hEvent = done_.get();
  }
  ~Transfer() { cancel(); }
  Transfer(const Transfer&) = delete;
  Transfer& operator=(const Transfer&) = delete;

  bool ready() const { return static_cast<bool>(done_); }
  bool pending() const { return pending_; }
  HANDLE event() const { return done_.get(); }

  // False when the pipe has ended.
  bool start_read(char* data, DWORD size) {
    return started(ReadFile(pipe_, data, size, nullptr, reset_operation()));
  }
  bool start_write(const char* data, DWORD size) {
    return started(WriteFile(pipe_, data, size, nullptr, reset_operation()));
  }

  // After the event fired: the bytes moved, or nothing when the pipe ended.
  std::optional<DWORD> finish() {
    pending_ = false;
    DWORD moved = 0;
    if (!GetOverlappedResult(pipe_, &operation_, &moved, FALSE)) return std::nullopt;
    return moved;
  }

  void cancel() {
    if (!pending_) return;
    CancelIoEx(pipe_, &operation_);
    DWORD moved = 0;
    GetOverlappedResult(pipe_, &operation_, &moved, TRUE);
    pending_ = false;
  }

 private:
  OVERLAPPED* reset_operation() {
    const HANDLE event = operation_.hEvent;
    operation_ = OVERLAPPED{};
    operation_.hEvent = event;
    ResetEvent(event);
    return &operation_;
  }

  // An operation that completed at once signals its event all the same.
  bool started(BOOL completed) {
    pending_ = completed || GetLastError() == ERROR_IO_PENDING;
    return pending_;
  }

  HANDLE pipe_;
  Handle done_;
  OVERLAPPED operation_{};
  bool pending_ = false;
};

Handle make_job(std::size_t memory) {
  Handle job(CreateJobObjectW(nullptr, nullptr));
  if (!job) return job;
  JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
  limits.BasicLimitInformation.LimitFlags =
      JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE | JOB_OBJECT_LIMIT_DIE_ON_UNHANDLED_EXCEPTION |
      JOB_OBJECT_LIMIT_ACTIVE_PROCESS | JOB_OBJECT_LIMIT_JOB_MEMORY;
  limits.BasicLimitInformation.ActiveProcessLimit = 1;
  limits.JobMemoryLimit = memory;
  if (!SetInformationJobObject(job.get(), JobObjectExtendedLimitInformation, &limits,
                               sizeof limits)) {
    job.reset();
  }
  return job;
}

// The child's environment: only the system folder, which system libraries expand in their own
// paths (a component registered as "%SystemRoot%\system32\x.dll" cannot load without it).
std::wstring minimal_environment() {
  std::wstring environment;
  wchar_t folder[MAX_PATH];
  const DWORD length = GetEnvironmentVariableW(L"SystemRoot", folder, MAX_PATH);
  if (length > 0 && length < MAX_PATH) {
    environment = L"SystemRoot=" + std::wstring(folder, length);
    environment += L'\0';
  }
  return environment + L'\0';
}

// Started suspended and resumed only inside the job, so it never runs outside it. Inherits the
// two pipe ends and nothing else. Creations are serialised: while one child's pipe ends are
// inheritable, another child started here must not inherit them as well (its copy would keep
// the pipe open after this child ends).
Handle start_in_job(const std::wstring& program, HANDLE job, HANDLE input, HANDLE output) {
  static std::mutex creating;
  std::lock_guard lock(creating);

  SIZE_T size = 0;
  InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
  std::vector<std::byte> storage(size);
  auto* attributes = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(storage.data());
  if (!InitializeProcThreadAttributeList(attributes, 1, 0, &size)) return {};
  HANDLE inherited[] = {input, output};
  STARTUPINFOEXW startup{};
  startup.StartupInfo.cb = sizeof startup;
  startup.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
  startup.StartupInfo.hStdInput = input;
  startup.StartupInfo.hStdOutput = output;
  startup.lpAttributeList = attributes;
  std::wstring command_line = L"\"" + program + L"\"";
  std::wstring environment = minimal_environment();
  PROCESS_INFORMATION started{};
  const bool created = UpdateProcThreadAttribute(attributes, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST,
                                                 inherited, sizeof inherited, nullptr, nullptr) &&
                       CreateProcessW(program.c_str(), command_line.data(), nullptr, nullptr, TRUE,
                                      CREATE_SUSPENDED | CREATE_NO_WINDOW |
                                          EXTENDED_STARTUPINFO_PRESENT | CREATE_UNICODE_ENVIRONMENT,
                                      environment.data(), nullptr, &startup.StartupInfo, &started);
  DeleteProcThreadAttributeList(attributes);
  if (!created) return {};
  Handle process(started.hProcess);
  Handle thread(started.hThread);
  if (!AssignProcessToJobObject(job, process.get()) || ResumeThread(thread.get()) == DWORD(-1)) {
    TerminateProcess(process.get(), STOPPED_EXIT_CODE);
    return {};
  }
  return process;
}

std::size_t memory_in_use(HANDLE process) {
  PROCESS_MEMORY_COUNTERS counters{};
  counters.cb = sizeof counters;
  return GetProcessMemoryInfo(process, &counters, sizeof counters) ? counters.PagefileUsage : 0;
}

// Feeds the input, collects the output and watches the child until it ends or a limit stops it.
class Supervision {
 public:
  Supervision(HANDLE job, HANDLE process, Pipe& input, const Pipe& output, std::string_view text,
              const JobLimits& limits, Clock::time_point deadline)
      : job_(job),
        process_(process),
        input_(input),
        text_(text),
        deadline_(deadline),
        limits_(limits),
        writing_(input.ours.get()),
        reading_(output.ours.get()) {}

  JobRun run() {
    if (!writing_.ready() || !reading_.ready()) return stop(JobEnding::not_started);
    write_next();
    read_next();
    for (;;) {
      if (exited_ && !reading_.pending()) return finished();
      if (!exited_ && memory_in_use(process_) > limits_.memory) {
        return stop(JobEnding::memory_limit);
      }
      const Clock::time_point now = Clock::now();
      if (now >= deadline_) return stop(JobEnding::time_limit);
      const auto wait =
          std::min(std::chrono::ceil<milliseconds>(deadline_ - now), MEMORY_LOOK_INTERVAL);
      HANDLE events[3];
      DWORD count = 0;
      if (!exited_) events[count++] = process_;
      if (reading_.pending()) events[count++] = reading_.event();
      if (writing_.pending()) events[count++] = writing_.event();
      const DWORD woken =
          WaitForMultipleObjects(count, events, FALSE, static_cast<DWORD>(wait.count()));
      if (woken >= WAIT_OBJECT_0 + count) continue;  // the interval passed
      const HANDLE event = events[woken - WAIT_OBJECT_0];
      if (event == process_) {
        exited_ = true;
      } else if (event == reading_.event()) {
        if (!took_output()) return stop(JobEnding::output_limit);
      } else {
        took_input();
      }
    }
  }

 private:
  void write_next() {
    const std::size_t left = text_.size() - written_;
    const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(left, WRITE_CHUNK));
    // Once everything is written (or the child stopped reading), the child's input ends.
    if (chunk == 0 || !writing_.start_write(text_.data() + written_, chunk)) input_.ours.reset();
  }

  void took_input() {
    const std::optional<DWORD> moved = writing_.finish();
    if (!moved) {
      input_.ours.reset();
      return;
    }
    written_ += *moved;
    write_next();
  }

  void read_next() { reading_.start_read(buffer_, sizeof buffer_); }

  // False once the output passes its limit.
  bool took_output() {
    const std::optional<DWORD> moved = reading_.finish();
    if (!moved) return true;  // the child's end is closed: no more output
    if (*moved > limits_.output - std::min(limits_.output, collected_.size())) return false;
    collected_.append(buffer_, *moved);
    read_next();
    return true;
  }

  JobRun finished() {
    JobRun run;
    run.ending = JobEnding::exited;
    GetExitCodeProcess(process_, &run.exit_code);
    run.output = std::move(collected_);
    end_job();
    return run;
  }

  JobRun stop(JobEnding ending) {
    end_job();
    JobRun run;
    run.ending = ending;
    run.exit_code = STOPPED_EXIT_CODE;
    return run;
  }

  void end_job() {
    TerminateJobObject(job_, STOPPED_EXIT_CODE);
    writing_.cancel();
    reading_.cancel();
  }

  HANDLE job_;
  HANDLE process_;
  Pipe& input_;
  std::string_view text_;
  Clock::time_point deadline_;
  const JobLimits& limits_;
  Transfer writing_;
  Transfer reading_;
  std::size_t written_ = 0;
  std::string collected_;
  char buffer_[PIPE_BUFFER];
  bool exited_ = false;
};

}  // namespace

JobRun run_in_job(const std::wstring& program, std::string_view input, const JobLimits& limits) {
  const Clock::time_point deadline = Clock::now() + limits.time;  // starting the child counts too
  std::optional<Pipe> to_child = make_pipe(Direction::to_child);
  std::optional<Pipe> from_child = make_pipe(Direction::from_child);
  Handle job = make_job(limits.memory);
  if (!to_child || !from_child || !job) return {};
  Handle process =
      start_in_job(program, job.get(), to_child->childs.get(), from_child->childs.get());
  // The child has its copies; ours would keep the pipes open after it ends.
  to_child->childs.reset();
  from_child->childs.reset();
  if (!process) return {};
  return Supervision(job.get(), process.get(), *to_child, *from_child, input, limits, deadline)
      .run();
}

}  // namespace platform
