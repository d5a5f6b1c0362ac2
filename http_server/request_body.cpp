#include "http_server/request_body.h"

#include <algorithm>
#include <charconv>

#include "http_server/decimal.h"

namespace http_server {

namespace {

// The codings of a Transfer-Encoding value, in order, without the empty list elements a
// recipient must skip; refused unless chunked comes last and only there.
std::optional<FramingRefusal> check_codings(std::string_view codings) {
  bool chunked_last = false;
  bool chunked_before = false;
  bool other = false;
  while (!codings.empty()) {
    const std::size_t comma = codings.find(',');
    const std::string_view coding = trim_blanks(codings.substr(0, comma));
    codings.remove_prefix(comma == std::string_view::npos ? codings.size() : comma + 1);
    if (coding.empty()) continue;
    chunked_before = chunked_before || chunked_last;
    chunked_last = has_token(coding, "chunked");
    other = other || !chunked_last;
  }
  if (!chunked_last || chunked_before)
    return FramingRefusal{400, "Transfer-Encoding whose last coding is not chunked"};
  if (other) return FramingRefusal{501, "a transfer coding other than chunked"};
  return std::nullopt;
}

}  // namespace

std::variant<BodyReader, FramingRefusal> BodyReader::for_head(const RequestHead& head,
                                                              std::size_t cap) {
  const std::size_t lengths = head.lines_of("content-length");
  const std::optional<std::string> codings = head.field("transfer-encoding");
  std::optional<BodyReader> reader;
  if (codings) {
    // An HTTP/1.0 recipient may not know the field: whoever sent it along cannot have framed it.
    if (head.minor_version == 0)
      return FramingRefusal{400, "Transfer-Encoding in an HTTP/1.0 request"};
    if (lengths > 0) return FramingRefusal{400, "both Content-Length and Transfer-Encoding"};
    if (const std::optional<FramingRefusal> refusal = check_codings(*codings)) return *refusal;
    reader = BodyReader(cap, size_line, 0);
  } else if (lengths > 1) {
    return FramingRefusal{400, "more than one Content-Length"};
  } else {
    const std::optional<std::size_t> length =
        lengths == 0 ? 0 : read_decimal<std::size_t>(*head.field("content-length"));
    if (!length) return FramingRefusal{400, "a Content-Length that is not a decimal length"};
    reader = BodyReader(cap, length_data, *length);
    if (*length > cap) reader->state_ = over_cap;
    if (*length == 0) reader->state_ = complete;
  }
  reader->expects_continue_ = reader->state_ == reading && head.minor_version >= 1 &&
                              has_token(head.field("expect").value_or(""), "100-continue");
  return std::move(*reader);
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

// "1a;name=value": the hexadecimal size, then extensions (after a ';') that are ignored, but
// must not hide a bare CR or other control character that another reader could take for a line's
// end.
void BodyReader::end_size_line() {
  std::size_t size = 0;
  const auto [end, error] = std::from_chars(line_.data(), line_.data() + line_.size(), size, 16);
  std::string_view after(end, static_cast<std::size_t>(line_.data() + line_.size() - end));
  while (!after.empty() && (after.front() == ' ' || after.front() == '\t')) after.remove_prefix(1);
  const bool digits = end != line_.data();
  const bool extensions_only =
      after.empty() ||
      (after.front() == ';' && std::none_of(after.begin(), after.end(), [](char c) {
         return (static_cast<unsigned char>(c) < 0x20 && c != '\t') || c == 0x7F;
       }));
  line_.clear();
  // Once a digit is read, from_chars can fail only by overflowing.
  if (!digits || !extensions_only) {
    state_ = malformed;
  } else if (error == std::errc::result_out_of_range || size > cap_ - body_.size()) {
    state_ = over_cap;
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
        if (take_line(input, used, MAX_CHUNK_LINE)) end_size_line();
        break;
      case chunk_end:
        if (take_line(input, used, 1)) {
          if (!line_.empty()) state_ = malformed;
          step_ = size_line;
        }
        break;
      case trailer: {
        const std::size_t before = used;
        const bool whole = take_line(input, used, MAX_TRAILER);
        trailer_bytes_ += used - before;
        if (trailer_bytes_ > MAX_TRAILER) state_ = malformed;
        // Trailer fields are dropped, but only well-formed ones: the same rules as the head's.
        if (whole && state_ == reading) {
          if (line_.empty())
            state_ = complete;
          else if (!read_field_line(line_))
            state_ = malformed;
          line_.clear();
        }
        break;
      }
    }
  }
  return used;
}

}  // namespace http_server
