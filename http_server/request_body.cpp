#include "http_server/request_body.h"

#include <algorithm>
#include <charconv>

#include "http_server/decimal.h"

namespace http_server {

std::optional<BodyReader> BodyReader::for_head(const RequestHead& head, std::size_t cap) {
  const auto lengths = std::count_if(head.fields.begin(), head.fields.end(),
                                     [](const auto& field) { return field.first == "content-length"; });
  const std::optional<std::string_view> coding = head.field("transfer-encoding");
  std::optional<BodyReader> reader;
  if (coding) {
    if (lengths > 0 || !has_token(*coding, "chunked") || coding->find(',') != std::string_view::npos) return std::nullopt;
    reader = BodyReader(cap, size_line, 0);
  } else if (lengths > 1) {
    return std::nullopt;
  } else {
    const std::optional<std::size_t> length = lengths == 0 ? 0 : read_decimal<std::size_t>(*head.field("content-length"));
    if (!length) return std::nullopt;
    reader = BodyReader(cap, length_data, *length);
    if (*length > cap) reader->state_ = over_cap;
    if (*length == 0) reader->state_ = complete;
  }
  reader->expects_continue_ = reader->state_ == reading && head.minor_version >= 1 &&
                              has_token(head.field("expect").value_or(""), "100-continue");
  return reader;
}

bool BodyReader::take_line(std::string_view input, std::size_t& used, std::size_t limit) {
  while (used < input.size()) {
    const char c = input[used++];
    if (c == '\n') {
      if (!line_.empty() && line_.back() == '\r') line_.pop_back();
      return true;
    }
    if (line_.size() >= limit) {
      state_ = malformed;
      return false;
    }
    line_.push_back(c);
  }
  return false;
}

// "1a;name=value": the hexadecimal size, then extensions (after a ';') that are ignored.
void BodyReader::end_size_line() {
  std::size_t size = 0;
  const auto [end, error] = std::from_chars(line_.data(), line_.data() + line_.size(), size, 16);
  std::string_view after(end, static_cast<std::size_t>(line_.data() + line_.size() - end));
  while (!after.empty() && (after.front() == ' ' || after.front() == '\t')) after.remove_prefix(1);
  const bool digits = end != line_.data();
  const bool extensions_only = after.empty() || after.front() == ';';
  line_.clear();
  if (!digits || !extensions_only) {
    state_ = malformed;
  } else if (error == std::errc::result_out_of_range || size > cap_ - body_.size()) {
    state_ = over_cap;
  } else if (error != std::errc()) {
    state_ = malformed;
  } else {
    remaining_ = size;
    step_ = size == 0 ? trailer : chunk_data;
  }
}

std::size_t BodyReader::feed(std::string_view input) {
  std::size_t used = 0;
  while (state_ == reading && used < input.size()) {
    switch (step_) {
      case length_data:
      case chunk_data: {
        const std::size_t n = std::min(remaining_, input.size() - used);
        body_.append(input.substr(used, n));
        used += n;
        remaining_ -= n;
        if (remaining_ == 0 && step_ == length_data) state_ = complete;
        if (remaining_ == 0 && step_ == chunk_data) step_ = chunk_end;
        break;
      }
      case size_line:
        if (take_line(input, used, kMaxChunkLine)) end_size_line();
        break;
      case chunk_end:
        if (take_line(input, used, 1)) {
          if (!line_.empty()) state_ = malformed;
          step_ = size_line;
        }
        break;
      case trailer: {
        const std::size_t before = used;
        const bool whole = take_line(input, used, kMaxTrailer);
        trailer_bytes_ += used - before;
        if (trailer_bytes_ > kMaxTrailer) state_ = malformed;
        if (whole && state_ == reading) {
          if (line_.empty()) state_ = complete;
          line_.clear();
        }
        break;
      }
    }
  }
  return used;
}

}  // namespace http_server
