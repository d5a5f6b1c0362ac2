// tts-script-sandbox: evaluates one untrusted script and writes the JSON text of its value, as
// isolated_evaluation.h describes. It is meant to run only as the child that evaluate_isolated
// starts, which limits and times it; on its own it still stops a script at the engine's time
// limit and memory cap.
#include <cstdio>
#include <optional>
#include <string>

#include "platform/code_pages/cesu8.h"
#include "platform/isolated_evaluation/isolated_evaluation.h"
#include "platform/script_engine/script_engine.h"

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <windows.h>
#endif

namespace {

// The whole input, or nullopt when it is longer than the parent would ever send.
std::optional<std::string> read_script() {
  std::string bytes;
  char buffer[65536];
  std::size_t got;
  while ((got = std::fread(buffer, 1, sizeof buffer, stdin)) > 0) {
    bytes.append(buffer, got);
    if (bytes.size() > platform::IsolatedEvaluation::MAX_SCRIPT_BYTES) return std::nullopt;
  }
  if (std::ferror(stdin)) return std::nullopt;
  return bytes;
}

// The script as a string literal of the engine's language, so that it reaches eval whole.
std::u16string string_literal(std::u16string_view text) {
  std::u16string literal = u"'";
  for (const char16_t c : text) {
    switch (c) {
      case u'\\':
        literal += u"\\\\";
        break;
      case u'\'':
        literal += u"\\'";
        break;
      case u'\n':
        literal += u"\\n";
        break;
      case u'\r':
        literal += u"\\r";
        break;
      case u'\u2028':
        literal += u"\\u2028";
        break;
      case u'\u2029':
        literal += u"\\u2029";
        break;
      default:
        literal += c;
    }
  }
  return literal + u"'";
}

// JSON text with every character from U+0080 on (only strings hold them) as a \u escape.
std::string ascii_json(std::u16string_view json) {
  static constexpr char HEX[] = "0123456789abcdef";
  std::string ascii;
  ascii.reserve(json.size());
  for (const char16_t c : json) {
    if (c < 0x80) {
      ascii += static_cast<char>(c);
    } else {
      ascii += "\\u";
      for (int shift = 12; shift >= 0; shift -= 4) ascii += HEX[(c >> shift) & 0xF];
    }
  }
  return ascii;
}

}  // namespace

int main() {
#ifdef _WIN32
  // The script and its result are bytes, not text with line ends and an end-of-file character to
  // translate. A crash ends the process at once instead of waiting for a debugger (the job that
  // runs it says so too, but Wine does not heed that).
  _setmode(_fileno(stdin), _O_BINARY);
  _setmode(_fileno(stdout), _O_BINARY);
  SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX);
#endif
  const std::optional<std::string> script = read_script();
  if (!script) return 1;
  platform::ScriptEngine engine;
  const std::optional<platform::Value> json = engine.eval(
      u"JSON.stringify(eval(" + string_literal(platform::cesu8_to_utf16(*script)) + u"))");
  if (!json || json->type != platform::ValueType::string) return 1;
  const std::string output = ascii_json(json->string) + '\n';
  const bool written = std::fwrite(output.data(), 1, output.size(), stdout) == output.size();
  return written && std::fflush(stdout) == 0 ? 0 : 1;
}
