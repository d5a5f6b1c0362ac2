#include "runtime/fatal_error.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

// The file's own name: enough to find the place, without the build machine's directories.
std::string_view base_name(std::string_view path) {
  const std::size_t slash = path.find_last_of('/');
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

void write_to_standard_error(std::string_view text) {
  std::fwrite(text.data(), 1, text.size(), stderr);
  std::fflush(stderr);
}

// Constant-initialised, so it holds its default before any other file's start-up code runs.
std::atomic<FatalErrorDisplay> g_display{write_to_standard_error};

}  // namespace

Text fatal_error_text(int code, std::string_view message, std::source_location where) {
  Text text = "运行时出错!\r\n";
  if (code != 0) text.append("\r\n错误代码：").append(std::to_string(code)).append("\r\n");
  if (!message.empty()) text.append("\r\n错误信息：").append(message).append("\r\n");
  text.append("\r\n出错位置：")
      .append(base_name(where.file_name()))
      .append(" 第 ")
      .append(std::to_string(where.line()))
      .append(" 行 第 ")
      .append(std::to_string(where.column()))
      .append(" 列\r\n");
  return text;
}

void show_fatal_errors_with(FatalErrorDisplay display) {
  g_display.store(display != nullptr ? display : write_to_standard_error);
}

void fatal_error(int code, std::string_view message, std::source_location where) {
  g_display.load()(fatal_error_text(code, message, where));
  // _Exit skips the exit routines, atexit handlers and static destructors alike: after a fatal
  // error nothing of the program's state is trusted to run again.
  std::fflush(nullptr);
  std::_Exit(-1);
}
