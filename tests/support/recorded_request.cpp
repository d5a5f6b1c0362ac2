/*
 * Looks up header values and names in a recorded request's header lines, matching names without
 * regard to case.
 */
#include <cctype>

#include "https_recorder.h"

namespace tts_test {
namespace {

std::string lowered(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

std::string_view trimmed(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

}  // namespace

// The first matching line wins, so a repeated header gives its first value; lines without a colon
// are skipped, and a missing header and an empty value both give an empty string.
std::string RecordedRequest::header(std::string_view name) const {
  std::string wanted = lowered(name);
  for (const std::string& line : header_lines) {
    size_t colon = line.find(':');
    if (colon != std::string::npos && lowered(std::string_view(line).substr(0, colon)) == wanted) {
      return std::string(trimmed(std::string_view(line).substr(colon + 1)));
    }
  }
  return {};
}

std::vector<std::string> RecordedRequest::header_names() const {
  std::vector<std::string> names;
  names.reserve(header_lines.size());
  // For a line without a colon, find gives npos and substr takes the whole line as the name.
  for (const std::string& line : header_lines) names.push_back(line.substr(0, line.find(':')));
  return names;
}

}  // namespace tts_test
