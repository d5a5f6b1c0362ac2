// A request body read by its framing, Content-Length or chunked, while its bytes arrive, up to a
// cap that holds for both: a body that would pass it is never held.
//
//   auto framing = BodyReader::for_head(head, 64 * 1024);
//   if (auto* refusal = std::get_if<FramingRefusal>(&framing)) ...  // answer refusal->status,
//   close BodyReader& reader = std::get<BodyReader>(framing); received.erase(0,
//   reader.feed(received));          // takes body bytes, leaves what follows if (reader.state() ==
//   BodyReader::complete) use(reader.body());
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "http_server/request_head.h"

namespace http_server {

// Framing that cannot be read safely: the status to answer with before closing, and why.
struct FramingRefusal {
  int status;
  std::string_view reason;
};

class BodyReader {
 public:
  enum State { reading, complete, over_cap, malformed };

  // Transfer-Encoding's lines are combined first, so that no coding can hide on a line of its
  // own. Refused with 400: Content-Length together with Transfer-Encoding, more than one
  // Content-Length or one that is not a plain decimal, codings whose last is not chunked or that
  // name chunked twice, Transfer-Encoding in an HTTP/1.0 request. Refused with 501: a coding
  // before chunked (gzip, say), which the server does not decode. No framing at all is an empty
  // body. A declared length over the cap is over_cap before a byte is read.
  static std::variant<BodyReader, FramingRefusal> for_head(const RequestHead& head,
                                                           std::size_t cap);

  // Consumes body bytes from the front of `input` and returns how many; stops at the body's end,
  // and takes nothing more once over_cap or malformed. In a chunked body, a size line or the
  // trailer section longer than MAX_CHUNK_LINE / MAX_TRAILER bytes is malformed, and so is a
  // control character in a chunk extension or a trailer line that is not a field line.
  std::size_t feed(std::string_view input);

  State state() const { return state_; }
  // The body so far (the whole body once complete, chunk framing removed).
  std::string& body() { return body_; }
  // True when the client announced the body with "Expect: 100-continue" and is waiting for a go.
  bool expects_continue() const { return expects_continue_; }

  static constexpr std::size_t MAX_CHUNK_LINE = 1024;
  static constexpr std::size_t MAX_TRAILER = 4096;

 private:
  enum Step { length_data, size_line, chunk_data, chunk_end, trailer };
  BodyReader(std::size_t cap, Step step, std::size_t remaining)
      : cap_(cap), step_(step), remaining_(remaining) {}
  // Collects one line into line_; true once the line is whole (its CR/LF dropped).
  bool take_line(std::string_view input, std::size_t& used, std::size_t limit);
  void end_size_line();

  std::size_t cap_;
  Step step_;
  std::size_t remaining_;  // bytes left in the body (length_data) or in the chunk (chunk_data)
  State state_ = reading;
  bool expects_continue_ = false;
  std::size_t trailer_bytes_ = 0;
  std::string line_;
  std::string body_;
};

}  // namespace http_server
