// The messages between a Windows test program running under Wine and `tts-test-servers`, the
// Linux program that runs the test servers for it (the recording HTTPS server, the proxy, the mute
// port) on the loopback they share. The Windows test support turns each call on those servers'
// classes into one request and waits for its reply.
//
// A message is a list of fields, each any bytes: "<count>\n", then for each field
// "<length>\n<bytes>". Each request gets one reply: "ok" followed by the results, or "error"
// followed by what went wrong.
//
//   open <port>                        ok <id> <port>     a recorder (port "0": any free one)
//   answer <id> <path> <answer...>     ok
//   default <id> <answer...>           ok
//   requests <id>                      ok <request...>...
//   connections <id>                   ok <count>
//   proxy <user> <password>            ok <id> <port>
//   log <id>                           ok <text>          the proxy's log
//   mute                               ok <id> <port>
//   reached <id>                       ok <0 or 1>        the mute port's was_reached()
//   close <id>                         ok                 any of the three
//   free-port                          ok <port>
//
//   std::string bytes = tts_test::frame({"open", "0"});
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "https_recorder.h"

namespace tts_test {

using Message = std::vector<std::string>;

// A field longer, or a message with more fields, is refused as malformed.
inline constexpr std::size_t MAX_FIELD_BYTES = std::size_t{64} << 20;
inline constexpr std::size_t MAX_FIELDS = 1 << 20;

std::string frame(const Message& message);

// One message, read through `read_exactly` (which fills the whole buffer or returns false); nothing
// when the stream ends first or the message is malformed.
std::optional<Message> read_message(const std::function<bool(char*, std::size_t)>& read_exactly);

// A canned answer or a recorded request as fields appended to a message, and read back from a
// message's fields from `at` on (which moves past them); nothing for fields that do not fit.
void append_answer(Message& message, const CannedAnswer& answer);
void append_request(Message& message, const RecordedRequest& request);
std::optional<CannedAnswer> take_answer(const Message& message, std::size_t& at);
std::optional<RecordedRequest> take_request(const Message& message, std::size_t& at);

}  // namespace tts_test
