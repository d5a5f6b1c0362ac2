// The request head as a client might send it: found by the scanner however its bytes arrive, and
// read one way only. A head that is read must come out clean (a target in origin form, lower-case
// token names, values without line ends or control characters, one Host at most) and must read
// the same again when written back out; its framing must be decided without fault.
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
using http_server::HeadScanner;
using http_server::MalformedHead;
using http_server::RequestHead;

// The first byte says where the bytes are cut in two, as two reads of the socket would cut them.
HeadScanner::State scan_in_two(std::string_view bytes, std::size_t cut, std::size_t& size) {
  HeadScanner scanner;
  HeadScanner::State state = scanner.scan(bytes.substr(0, cut));
  if (state == HeadScanner::incomplete) state = scanner.scan(bytes);
  size = scanner.size();
  return state;
}

std::string written_out(const RequestHead& head) {
  std::string out =
      head.method + " " + head.target + " HTTP/1." + std::to_string(head.minor_version) + "\r\n";
  for (const auto& [name, value] : head.fields) out += name + ": " + value + "\r\n";
  return out + "\r\n";
}

void check_clean(const RequestHead& head) {
  require(head.target.starts_with('/'));
  require(head.minor_version == 0 || head.minor_version == 1);
  require(head.lines_of("host") <= 1);
  require(head.minor_version == 0 || head.lines_of("host") == 1);
  for (const auto& [name, value] : head.fields) {
    require(!name.empty());
    for (const char c : name) require(c > 0x20 && c < 0x7F && c != ':' && !(c >= 'A' && c <= 'Z'));
    for (const char c : value)
      require(c == '\t' || (static_cast<unsigned char>(c) >= 0x20 && c != 0x7F));
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::string_view bytes(reinterpret_cast<const char*>(data) + 1, size - 1);
  std::size_t whole_size = 0;
  std::size_t split_size = 0;
  const HeadScanner::State whole = scan_in_two(bytes, bytes.size(), whole_size);
  const HeadScanner::State split = scan_in_two(bytes, data[0] % (bytes.size() + 1), split_size);
  require(whole == split);
  if (whole != HeadScanner::complete) return 0;
  require(whole_size == split_size && whole_size <= bytes.size() &&
          whole_size <= http_server::MAX_HEAD_BYTES);

  auto parsed = http_server::parse_request_head(bytes.substr(0, whole_size));
  if (std::holds_alternative<MalformedHead>(parsed)) return 0;
  const RequestHead& head = std::get<RequestHead>(parsed);
  check_clean(head);
  auto again = http_server::parse_request_head(written_out(head));
  require(std::holds_alternative<RequestHead>(again));
  require(written_out(std::get<RequestHead>(again)) == written_out(head));
  auto framing = BodyReader::for_head(head, 64 * 1024);
  if (auto* reader = std::get_if<BodyReader>(&framing))
    require(reader->state() != BodyReader::malformed);
  return 0;
}
