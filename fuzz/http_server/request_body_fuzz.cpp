// A request body as a client might send it, by Content-Length or chunked: whatever the pieces it
// arrives in, the reader must end in the same state with the same body and take the same bytes
// (a reader that answered differently for another cut would let two readers disagree on where
// the next request begins), and it must never hold more than its cap.
//
// Input: a byte choosing the framing (even: chunked; odd: Content-Length from the next two bytes),
// a byte for the cap, a byte for the size of the pieces, then the bytes that follow the head.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <variant>

#include "fuzz/support/fuzz_check.h"
#include "http_server/request_body.h"
#include "http_server/request_head.h"

namespace {

using fuzz::require;
using http_server::BodyReader;
using http_server::RequestHead;

struct Outcome {
  BodyReader::State state;
  std::string body;
  std::size_t used;
};

Outcome read_in_pieces(BodyReader reader, std::string_view input, std::size_t piece) {
  std::size_t used = 0;
  while (used < input.size() && reader.state() == BodyReader::reading) {
    const std::string_view next = input.substr(used, piece);
    const std::size_t taken = reader.feed(next);
    require(taken <= next.size());
    used += taken;
    if (taken < next.size()) break;
  }
  return {reader.state(), reader.body(), used};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 5) return 0;
  const bool chunked = data[0] % 2 == 0;
  const std::size_t length = static_cast<std::size_t>(data[1]) << 8 | data[2];
  const std::size_t cap = static_cast<std::size_t>(data[3]) * 16;
  const std::size_t piece = std::max<std::size_t>(1, data[4] % 64);
  const std::string_view input(reinterpret_cast<const char*>(data) + 5, size - 5);

  const std::string framing =
      chunked ? "Transfer-Encoding: chunked" : "Content-Length: " + std::to_string(length);
  auto parsed =
      http_server::parse_request_head("POST / HTTP/1.1\r\nHost: a\r\n" + framing + "\r\n\r\n");
  auto made = BodyReader::for_head(std::get<RequestHead>(parsed), cap);
  const BodyReader& reader = std::get<BodyReader>(made);

  const Outcome whole = read_in_pieces(reader, input, input.size() + 1);
  const Outcome split = read_in_pieces(reader, input, piece);
  require(whole.state == split.state && whole.body == split.body && whole.used == split.used);
  require(whole.body.size() <= cap);
  if (!chunked && whole.state == BodyReader::complete) {
    require(whole.used == length && whole.body == input.substr(0, length));
  }
  if (!chunked && length > cap) require(whole.state == BodyReader::over_cap && whole.used == 0);
  return 0;
}
