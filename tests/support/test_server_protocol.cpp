/*
 * Encodes and decodes the length-prefixed messages of the test-server protocol, and lays out
 * canned answers and recorded requests as runs of fields. frame writes a message; read_message
 * reads one back through the caller's read function, refusing counts over the limits. Each append_
 * and take_ pair must keep its fields in the same order, because take_ reads by position from an
 * index it advances.
 */
#include "test_server_protocol.h"

#include <charconv>

namespace tts_test {
namespace {

// The whole text must be a decimal number that fits a long long; from_chars takes a leading '-'
// but not '+', so "-3" parses while "", "+3" and "3x" give nothing.
std::optional<long long> number(const std::string& text) {
  long long value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

// A decimal count ended by a line feed, at most 20 digits.
std::optional<std::size_t> read_count(const std::function<bool(char*, std::size_t)>& read_exactly) {
  std::string digits;
  char c = 0;
  // Reads one byte at a time up to the line feed; a non-digit or a 21st digit refuses the count.
  // For example, "12\n" gives 12.
  while (read_exactly(&c, 1) && c != '\n') {
    if (c < '0' || c > '9' || digits.size() == 20) return std::nullopt;
    digits.push_back(c);
  }
  // The loop also ends when the stream does, leaving c something other than a line feed; a bare
  // "\n" with no digits is refused too.
  if (c != '\n' || digits.empty()) return std::nullopt;
  const std::optional<long long> value = number(digits);
  // Twenty digits can exceed a long long, and number then gives nothing.
  if (!value) return std::nullopt;
  return static_cast<std::size_t>(*value);
}

// The next field as a number, or nothing.
std::optional<long long> take_number(const Message& message, std::size_t& at) {
  if (at >= message.size()) return std::nullopt;
  return number(message[at++]);
}

std::optional<std::vector<std::string>> take_list(const Message& message, std::size_t& at) {
  const std::optional<long long> count = take_number(message, at);
  // The count is checked against the fields left after it, so a list never runs past the end. For
  // example, with 5 fields and at 2 holding "2", at becomes 3, two fields remain, and the list is
  // fields 3 and 4.
  if (!count || *count < 0 || static_cast<std::size_t>(*count) > message.size() - at) {
    return std::nullopt;
  }
  std::vector<std::string> list(message.begin() + static_cast<std::ptrdiff_t>(at),
                                message.begin() + static_cast<std::ptrdiff_t>(at + *count));
  at += static_cast<std::size_t>(*count);
  return list;
}

void append_list(Message& message, const std::vector<std::string>& list) {
  message.push_back(std::to_string(list.size()));
  message.insert(message.end(), list.begin(), list.end());
}

}  // namespace

std::string frame(const Message& message) {
  // For example, frame({"open", "0"}) gives "2\n4\nopen1\n0".
  std::string bytes = std::to_string(message.size()) + "\n";
  for (const std::string& field : message) {
    bytes.append(std::to_string(field.size())).append("\n").append(field);
  }
  return bytes;
}

std::optional<Message> read_message(const std::function<bool(char*, std::size_t)>& read_exactly) {
  const std::optional<std::size_t> count = read_count(read_exactly);
  // Limits are checked before anything is sized by a count, so a huge prefix allocates nothing.
  if (!count || *count > MAX_FIELDS) return std::nullopt;
  Message message;
  for (std::size_t i = 0; i < *count; ++i) {
    const std::optional<std::size_t> length = read_count(read_exactly);
    if (!length || *length > MAX_FIELD_BYTES) return std::nullopt;
    std::string field(*length, '\0');
    // A zero-length field needs no read.
    if (*length > 0 && !read_exactly(field.data(), field.size())) return std::nullopt;
    message.push_back(std::move(field));
  }
  return message;
}

void append_answer(Message& message, const CannedAnswer& answer) {
  message.push_back(std::to_string(answer.status));
  message.push_back(answer.reason);
  append_list(message, answer.header_lines);
  message.push_back(answer.body);
  message.push_back(std::to_string(answer.delay_ms));
  // The misbehaviour is sent as its enum's integer; take_answer accepts only 0 up to flood_head's
  // value.
  message.push_back(std::to_string(static_cast<int>(answer.misbehaviour)));
  message.push_back(std::to_string(answer.drip_interval_ms));
}

void append_request(Message& message, const RecordedRequest& request) {
  message.push_back(request.method);
  message.push_back(request.target);
  append_list(message, request.header_lines);
  message.push_back(request.body);
  message.push_back(request.raw);
  message.push_back(request.resumed_tls_session ? "1" : "0");
}

std::optional<CannedAnswer> take_answer(const Message& message, std::size_t& at) {
  CannedAnswer answer;
  const std::optional<long long> status = take_number(message, at);
  // A reason field must follow the status.
  if (!status || at >= message.size()) return std::nullopt;
  answer.status = static_cast<int>(*status);
  answer.reason = message[at++];
  std::optional<std::vector<std::string>> headers = take_list(message, at);
  if (!headers || at >= message.size()) return std::nullopt;
  answer.header_lines = std::move(*headers);
  answer.body = message[at++];
  const std::optional<long long> delay = take_number(message, at);
  const std::optional<long long> misbehaviour = take_number(message, at);
  const std::optional<long long> drip = take_number(message, at);
  // Any of the three numbers missing, or a misbehaviour out of range, refuses the whole answer,
  // though at may already have moved.
  if (!delay || !misbehaviour || !drip || *misbehaviour < 0 ||
      *misbehaviour > static_cast<long long>(Misbehaviour::flood_head)) {
    return std::nullopt;
  }
  answer.delay_ms = static_cast<int>(*delay);
  answer.misbehaviour = static_cast<Misbehaviour>(*misbehaviour);
  answer.drip_interval_ms = static_cast<int>(*drip);
  return answer;
}

std::optional<RecordedRequest> take_request(const Message& message, std::size_t& at) {
  RecordedRequest request;
  // std::min keeps the subtraction from wrapping when at is already past the end.
  if (message.size() - std::min(at, message.size()) < 2) return std::nullopt;
  request.method = message[at++];
  request.target = message[at++];
  std::optional<std::vector<std::string>> headers = take_list(message, at);
  // Body, raw text and the resumption flag must all remain after the header list.
  if (!headers || message.size() - at < 3) return std::nullopt;
  request.header_lines = std::move(*headers);
  request.body = message[at++];
  request.raw = message[at++];
  // Any field other than "1" reads as false.
  request.resumed_tls_session = message[at++] == "1";
  return request;
}

}  // namespace tts_test
