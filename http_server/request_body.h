// A request body read by its framing, Content-Length or chunked, while its bytes arrive, up to a
// cap that holds for both: a body that would pass it is never held.
//
//   std::optional<BodyReader> reader = BodyReader::for_head(head, 64 * 1024);
//   if (!reader) ...                                    // framing we cannot read: 400
//   received.erase(0, reader->feed(received));         // takes body bytes, leaves what follows
//   if (reader->state() == BodyReader::complete) use(reader->body());
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "http_server/request_head.h"

namespace http_server {

class BodyReader {
 public:
  enum State { reading, complete, over_cap, malformed };

  // Nothing for framing that cannot be read safely: Content-Length together with
  // Transfer-Encoding, more than one Content-Length or one that is not a plain decimal, or a
  // transfer coding other than chunked alone. No framing at all is an empty body. A declared
  // length over the cap is over_cap before a byte is read.
  static std::optional<BodyReader> for_head(const RequestHead& head, std::size_t cap);

  // Consumes body bytes from the front of `input` and returns how many; stops at the body's end,
  // and takes nothing more once over_cap or malformed. In a chunked body, a size line or the
  // trailer section longer than kMaxChunkLine / kMaxTrailer bytes is malformed.
  std::size_t feed(std::string_view input);

  State state() const { return state_; }
  // The body so far (the whole body once complete, chunk framing removed).
  std::string& body() { return body_; }
  // True when the client announced the body with "Expect: 100-continue" and is waiting for a go.
  bool expects_continue() const { return expects_continue_; }

  static constexpr std::size_t kMaxChunkLine = 1024;
  static constexpr std::size_t kMaxTrailer = 4096;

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
