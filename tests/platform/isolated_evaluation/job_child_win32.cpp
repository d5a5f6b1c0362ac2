// The child that the job-process test runs. The first line of its input says what to do; the rest
// is data for "echo".
#include <windows.h>

#include <string>
#include <vector>

namespace {

// Reading a single byte at a time takes nothing past the newline, so the data after the mode line
// stays in the pipe for echo. The loop ends at end of input, on a failed read, or at '\n', which
// is not kept. A '\r' would be kept, so "echo\r" would match no mode.
std::string read_line(HANDLE input) {
  std::string line;
  char c;
  DWORD got = 0;
  while (ReadFile(input, &c, 1, &got, nullptr) && got == 1 && c != '\n') line += c;
  return line;
}

bool write_all(HANDLE output, const char* data, DWORD size) {
  DWORD written = 0;
  return WriteFile(output, data, size, &written, nullptr) && written == size;
}

// Copies input to output in 64 KiB chunks until a read fails or returns zero bytes, which is the
// end of the pipe. It returns 2 if any write falls short, otherwise 0.
int echo(HANDLE input, HANDLE output) {
  std::vector<char> buffer(64 * 1024);
  DWORD got = 0;
  while (ReadFile(input, buffer.data(), static_cast<DWORD>(buffer.size()), &got, nullptr) && got) {
    if (!write_all(output, buffer.data(), got)) return 2;
  }
  return 0;
}

// Allocates and touches memory until an allocation fails.
int allocate() {
  // 16 MiB per block; writing one byte per 4 KiB page puts every page to use. No block is ever
  // freed, so use only grows until VirtualAlloc fails and the function returns 3.
  constexpr SIZE_T block = 16 << 20;
  for (;;) {
    auto* memory = static_cast<volatile char*>(
        VirtualAlloc(nullptr, block, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE));
    if (!memory) return 3;
    for (SIZE_T at = 0; at < block; at += 4096) memory[at] = 1;
  }
}

// Writes 1 MiB blocks until a write fails, for instance once the reader stops reading or closes
// the pipe, and then returns 4.
int flood(HANDLE output) {
  const std::vector<char> block(1 << 20, 'x');
  while (write_all(output, block.data(), static_cast<DWORD>(block.size()))) {
  }
  return 4;
}

// Tries to start another copy of itself, and says whether it could.
int spawn(HANDLE output) {
  wchar_t path[MAX_PATH];
  GetModuleFileNameW(nullptr, path, MAX_PATH);
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION started{};
  // CREATE_SUSPENDED keeps the copy from ever running; when creation succeeds it is terminated at
  // once and both handles are closed.
  const bool created = CreateProcessW(path, nullptr, nullptr, nullptr, FALSE, CREATE_SUSPENDED,
                                      nullptr, nullptr, &startup, &started);
  if (created) {
    TerminateProcess(started.hProcess, 0);
    CloseHandle(started.hProcess);
    CloseHandle(started.hThread);
  }
  const std::string said = created ? "started" : "refused";
  return write_all(output, said.data(), static_cast<DWORD>(said.size())) ? 0 : 2;
}

}  // namespace

int main() {
  // This error mode suppresses the system's error dialogs, so a fault ends the process instead of
  // leaving it waiting.
  SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX);
  const HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
  const HANDLE output = GetStdHandle(STD_OUTPUT_HANDLE);
  const std::string mode = read_line(input);
  if (mode == "echo") return echo(input, output);
  if (mode == "exit 7") return 7;
  if (mode == "loop") {
    for (;;) Sleep(0);
  }
  if (mode == "allocate") return allocate();
  if (mode == "flood") return flood(output);
  if (mode == "crash") return *static_cast<volatile int*>(nullptr);
  if (mode == "spawn") return spawn(output);
  // Any mode not listed, including an empty first line, ends with code 1.
  return 1;
}
