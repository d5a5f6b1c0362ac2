// Child processes in a job object: input and output through pipes, and each limit stopping them.
#include "platform/isolated_evaluation/job_process_win32.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <thread>
#include <vector>

#include "tests/support/wine.h"

namespace platform {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// The child program lies beside this test program.
std::wstring child_program() {
  wchar_t path[MAX_PATH];
  const DWORD length = GetModuleFileNameW(nullptr, path, MAX_PATH);
  std::wstring folder(path, length);
  return folder.substr(0, folder.find_last_of(L"\\/") + 1) + L"job_child.exe";
}

constexpr JobLimits LIMITS{.time = 3000ms, .memory = 256 << 20, .output = 8 << 20};
// For runs that must end by themselves: one that waits for something instead ends at this time
// limit, which its ending tells apart (a busy machine cannot make it fail).
constexpr JobLimits PATIENT{.time = 60s, .memory = LIMITS.memory, .output = LIMITS.output};

JobRun run(std::string_view input, const JobLimits& limits = PATIENT) {
  return run_in_job(child_program(), input, limits);
}

// Every byte value, in a text larger than any pipe buffer.
std::string large_data(std::size_t size) {
  std::string data(size, '\0');
  for (std::size_t i = 0; i < size; ++i) data[i] = static_cast<char>(i * 7 + i / 256);
  return data;
}

TEST(JobProcessTest, InputReachesTheChildAndItsOutputComesBackWhole) {
  const std::string data = large_data(5 << 20);
  const JobRun echoed = run("echo\n" + data);
  ASSERT_EQ(echoed.ending, JobEnding::exited);
  EXPECT_EQ(echoed.exit_code, 0u);
  EXPECT_TRUE(echoed.output == data) << echoed.output.size() << " bytes came back";

  const JobRun empty = run("echo\n");
  EXPECT_EQ(empty.ending, JobEnding::exited);
  EXPECT_EQ(empty.output, "");
}

TEST(JobProcessTest, AChildThatEndsWithoutReadingItsInputEndsTheRun) {
  const JobRun run7 = run("exit 7\n" + large_data(4 << 20));
  EXPECT_EQ(run7.ending, JobEnding::exited);
  EXPECT_EQ(run7.exit_code, 7u);
}

TEST(JobProcessTest, EachLimitStopsTheChild) {
  const struct {
    const char* mode;
    const JobLimits& limits;
    JobEnding ending;
  } cases[] = {{"loop", LIMITS, JobEnding::time_limit},
               {"flood", PATIENT, JobEnding::output_limit}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mode);
    const auto start = Clock::now();
    const JobRun stopped = run(std::string(c.mode) + "\n", c.limits);
    EXPECT_EQ(stopped.ending, c.ending);
    EXPECT_EQ(stopped.output, "");
    EXPECT_LT(Clock::now() - start, c.limits.time + 10s) << "stopping it does not hang";
  }
}

TEST(JobProcessTest, AChildAllocatingWithoutEndGetsNoMoreThanTheMemoryLimit) {
  // Windows fails the allocation past the job's limit (the child then ends by itself, code 3);
  // under Wine, which does not enforce it, the watch from outside stops the child.
  const JobLimits limits{.time = PATIENT.time, .memory = 64 << 20, .output = 1024};
  const JobRun run_out = run("allocate\n", limits);
  if (run_out.ending == JobEnding::exited) {
    EXPECT_EQ(run_out.exit_code, 3u);
  } else {
    EXPECT_EQ(run_out.ending, JobEnding::memory_limit);
  }
}

// The job's flag does this on Windows; under Wine the child's error mode (job_child_win32.cpp).
TEST(JobProcessTest, ACrashingChildEndsWithoutWaitingForADebugger) {
  const JobRun crashed = run("crash\n");
  EXPECT_EQ(crashed.ending, JobEnding::exited);
  EXPECT_NE(crashed.exit_code, 0u);
}

TEST(JobProcessTest, TheChildCannotStartAnotherProcess) {
  if (running_under_wine()) {
    GTEST_SKIP() << "Wine does not enforce a job's limit on its number of processes";
  }
  const JobRun spawned = run("spawn\n");
  EXPECT_EQ(spawned.ending, JobEnding::exited);
  EXPECT_EQ(spawned.output, "refused");
}

TEST(JobProcessTest, AProgramThatCannotStartIsReportedSo) {
  const JobRun missing = run_in_job(child_program() + L".missing", "echo\n", LIMITS);
  EXPECT_EQ(missing.ending, JobEnding::not_started);
}

TEST(JobProcessTest, ChildrenStartedFromSeveralThreadsAtOnceKeepTheirOwnPipes) {
  // A pipe end inherited by the wrong child would keep that pipe open: its run would then end
  // only at the time limit.
  std::vector<JobRun> runs(4);
  std::vector<std::thread> threads;
  for (std::size_t i = 0; i < runs.size(); ++i) {
    threads.emplace_back([&runs, i] { runs[i] = run("echo\n" + std::to_string(i)); });
  }
  for (std::thread& thread : threads) thread.join();
  for (std::size_t i = 0; i < runs.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(runs[i].ending, JobEnding::exited);
    EXPECT_EQ(runs[i].output, std::to_string(i));
  }
}

}  // namespace
}  // namespace platform
