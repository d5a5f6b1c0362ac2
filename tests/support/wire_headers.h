// The header lines a request carries on the wire, around those its caller set, as each platform's
// HTTP request component sends them. On Debian (libcurl) Host comes first and the length last, and
// each line goes out as the caller wrote it. On Windows, WinHTTP writes the caller's lines first,
// each with exactly one space after its colon, then Host, the length and
// "Connection: Keep-Alive" of its own.
//
//   EXPECT_THAT(wire.header_lines,
//               ElementsAreArray(tts_test::wire_header_lines(host, {"Accept: */*"}, "3")));
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace tts_test {

// `host` and `content_length` are values; no length means the request carries none.
inline std::vector<std::string> wire_header_lines(
    const std::string& host, const std::vector<std::string>& callers,
    const std::optional<std::string>& content_length) {
  std::vector<std::string> lines;
#ifdef _WIN32
  for (const std::string& line : callers) {
    const std::size_t colon = line.find(':');
    const std::size_t value = line.find_first_not_of(" \t", colon + 1);
    lines.push_back(line.substr(0, colon) + ": " +
                    (value == std::string::npos ? "" : line.substr(value)));
  }
  lines.push_back("Host: " + host);
  if (content_length) lines.push_back("Content-Length: " + *content_length);
  lines.push_back("Connection: Keep-Alive");
#else
  lines.push_back("Host: " + host);
  lines.insert(lines.end(), callers.begin(), callers.end());
  if (content_length) lines.push_back("Content-Length: " + *content_length);
#endif
  return lines;
}

// The names of those lines, in the same order.
inline std::vector<std::string> wire_header_names(const std::vector<std::string>& callers,
                                                  bool with_length) {
  std::vector<std::string> caller_lines;
  caller_lines.reserve(callers.size());
  for (const std::string& name : callers) caller_lines.push_back(name + ":");
  std::vector<std::string> names;
  for (const std::string& line : wire_header_lines(
           "", caller_lines, with_length ? std::optional<std::string>("0") : std::nullopt)) {
    names.push_back(line.substr(0, line.find(':')));
  }
  return names;
}

}  // namespace tts_test
