// Reading requests as the HTTP server reads them: where a head ends (also one byte at a
// time, and when it never ends), what a head says, bodies by Content-Length and chunked within
// the cap, and which byte range of a file a Range field gets.
#include <gtest/gtest.h>

#include <string>

#include "http_server/byte_range.h"
#include "http_server/request_body.h"
#include "http_server/request_head.h"

namespace http_server {
namespace {

HeadScanner::State scan_whole(std::string_view bytes, std::size_t* size = nullptr) {
  HeadScanner scanner;
  const HeadScanner::State state = scanner.scan(bytes);
  if (size != nullptr) *size = scanner.size();
  return state;
}

HeadScanner::State scan_byte_by_byte(std::string_view bytes) {
  HeadScanner scanner;
  HeadScanner::State state = HeadScanner::incomplete;
  for (std::size_t n = 1; n <= bytes.size() && state == HeadScanner::incomplete; ++n) state = scanner.scan(bytes.substr(0, n));
  return state;
}

TEST(HeadScanner, FindsTheEndWithinTheLimitsHoweverTheBytesArrive) {
  struct Case {
    std::string bytes;
    HeadScanner::State state;
    std::size_t size;  // when complete
  };
  std::string many_lines = "GET / HTTP/1.1\r\n";
  for (std::size_t i = 0; i < kMaxHeadLines; ++i) many_lines += "X: 1\r\n";
  const Case cases[] = {
      {"GET / HTTP/1.1\r\nHost: a\r\n\r\nbody", HeadScanner::complete, 27},
      {"GET / HTTP/1.1\nHost: a\n\nbody", HeadScanner::complete, 24},
      {"\r\n\r\nGET / HTTP/1.1\r\n\r\n", HeadScanner::complete, 22},  // CRLF left over by a client
      {"GET / HTTP/1.1\r\nHost: a\r\n", HeadScanner::incomplete, 0},
      {"GET / HTTP/1.1\r\nHost: a\r\n\r", HeadScanner::incomplete, 0},
      {"GET /" + std::string(kMaxHeadBytes, 'a'), HeadScanner::too_large, 0},
      {std::string(kMaxHeadBytes + 1, '\n'), HeadScanner::too_large, 0},
      {many_lines, HeadScanner::too_large, 0},
      {many_lines.substr(0, many_lines.size() - 6) + "\r\n", HeadScanner::complete, many_lines.size() - 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bytes.substr(0, 40));
    std::size_t size = 0;
    EXPECT_EQ(scan_whole(c.bytes, &size), c.state);
    EXPECT_EQ(scan_byte_by_byte(c.bytes), c.state);
    if (c.state == HeadScanner::complete) {
      EXPECT_EQ(size, c.size);
    }
  }
}

TEST(RequestHead, ReadsTheRequestLineAndFields) {
  const auto head = parse_request_head(
      "POST /functions/tts/text?x=1 HTTP/1.1\r\nHost: localhost:8443\r\nContent-Length:  12 \r\n"
      "X-Empty:\r\nRange: bytes=0-1\r\n\r\n");
  ASSERT_TRUE(head);
  EXPECT_EQ(head->method, "POST");
  EXPECT_EQ(head->target, "/functions/tts/text?x=1");
  EXPECT_EQ(head->path(), "/functions/tts/text");
  EXPECT_EQ(head->minor_version, 1);
  EXPECT_EQ(head->field("content-length"), "12");
  EXPECT_EQ(head->field("x-empty"), "");
  EXPECT_EQ(head->field("range"), "bytes=0-1");
  EXPECT_FALSE(head->field("host:"));
}

TEST(RequestHead, RefusesWhatAServerMustNotGuessAt) {
  const std::string bad[] = {
      "GET / HTTP/2.0\r\n\r\n",
      "GET / HTTP/1.1 extra\r\n\r\n",
      "GET http://evil.example/ HTTP/1.1\r\n\r\n",
      "GET  / HTTP/1.1\r\n\r\n",
      "GET /\x01 HTTP/1.1\r\n\r\n",
      "G(T / HTTP/1.1\r\n\r\n",
      "GET / HTTP/1.1\r\nHost : a\r\n\r\n",
      "GET / HTTP/1.1\r\nX: a\r\n folded\r\n\r\n",
      "GET / HTTP/1.1\r\nX: a\x7f\r\n\r\n",
      "GET / HTTP/1.1\r\nno colon\r\n\r\n",
      "\r\n\r\n",
  };
  for (const std::string& head : bad) EXPECT_FALSE(parse_request_head(head)) << head;
}

TEST(RequestHead, KeepsAliveAsTheVersionAndConnectionFieldSay) {
  const struct {
    std::string head;
    bool keeps_alive;
  } cases[] = {
      {"GET / HTTP/1.1\r\n\r\n", true},
      {"GET / HTTP/1.1\r\nConnection: Keep-Alive, Close\r\n\r\n", false},
      {"GET / HTTP/1.0\r\n\r\n", false},
      {"GET / HTTP/1.0\r\nConnection: keep-alive\r\n\r\n", true},
  };
  for (const auto& c : cases) EXPECT_EQ(parse_request_head(c.head)->keeps_alive(), c.keeps_alive) << c.head;
}

RequestHead head_with(const std::string& fields) {
  return *parse_request_head("POST / HTTP/1.1\r\n" + fields + "\r\n");
}

// Feeds the input in pieces of `step` bytes, as it might arrive; the bytes consumed in all.
std::size_t feed_in_steps(BodyReader& reader, std::string_view input, std::size_t step) {
  std::size_t used = 0;
  while (used < input.size() && reader.state() == BodyReader::reading) {
    const std::string_view piece = input.substr(used, step);
    const std::size_t taken = reader.feed(piece);
    used += taken;
    if (taken < piece.size()) break;
  }
  return used;
}

TEST(BodyReader, ReadsBothFramingsInAnyPiecesAndStopsAtTheEnd) {
  struct Case {
    std::string fields;
    std::string input;
    std::string body;
    std::size_t used;
  };
  const Case cases[] = {
      {"Content-Length: 5\r\n", "hello NEXT", "hello", 5},
      {"", "GET / HTTP/1.1", "", 0},
      {"Transfer-Encoding: chunked\r\n", "5\r\nhello\r\n6;ext=1\r\n world\r\n0\r\n\r\nNEXT", "hello world", 32},
      {"Transfer-Encoding: Chunked\r\n", "A\r\n0123456789\r\n0\r\nTrailer: x\r\n\r\n", "0123456789", 32},
      {"Transfer-Encoding: chunked\r\n", "3\nabc\n0\n\n", "abc", 9},
  };
  for (const Case& c : cases) {
    for (std::size_t step : {std::size_t{1}, std::size_t{7}, c.input.size()}) {
      SCOPED_TRACE(c.input + " in steps of " + std::to_string(step));
      std::optional<BodyReader> reader = BodyReader::for_head(head_with(c.fields), 1024);
      ASSERT_TRUE(reader);
      const std::size_t used = c.used == 0 ? 0 : feed_in_steps(*reader, c.input, step);
      EXPECT_EQ(reader->state(), BodyReader::complete);
      EXPECT_EQ(reader->body(), c.body);
      EXPECT_EQ(used, c.used);
    }
  }
}

TEST(BodyReader, HoldsTheCapForEveryFramingAndRefusesAmbiguousOnes) {
  EXPECT_EQ(BodyReader::for_head(head_with("Content-Length: 1025\r\n"), 1024)->state(), BodyReader::over_cap);
  const std::string over_cap[] = {
      "400\r\n" + std::string(1024, 'a') + "\r\n1\r\nb\r\n",
      "ffffffffffffffffffffffff\r\n",
      "401\r\n",
  };
  for (const std::string& input : over_cap) {
    std::optional<BodyReader> reader = BodyReader::for_head(head_with("Transfer-Encoding: chunked\r\n"), 1024);
    reader->feed(input);
    EXPECT_EQ(reader->state(), BodyReader::over_cap) << input.substr(0, 30);
    EXPECT_LE(reader->body().size(), 1024u);
  }
  const std::string malformed[] = {
      "5\r\nhelloX\r\n", "z\r\n", "\r\n", "5 x\r\n", "5;" + std::string(BodyReader::kMaxChunkLine, 'e') + "\r\n",
      "0\r\n" + std::string(BodyReader::kMaxTrailer + 2, 'T'),
  };
  for (const std::string& input : malformed) {
    std::optional<BodyReader> reader = BodyReader::for_head(head_with("Transfer-Encoding: chunked\r\n"), 1024);
    reader->feed(input);
    EXPECT_EQ(reader->state(), BodyReader::malformed) << input.substr(0, 30);
  }
  const std::string refused[] = {
      "Content-Length: 5\r\nTransfer-Encoding: chunked\r\n",
      "Content-Length: 5\r\nContent-Length: 5\r\n",
      "Content-Length: 5, 5\r\n",
      "Content-Length: -1\r\n",
      "Content-Length: 99999999999999999999999\r\n",
      "Transfer-Encoding: gzip, chunked\r\n",
      "Transfer-Encoding: identity\r\n",
  };
  for (const std::string& fields : refused) EXPECT_FALSE(BodyReader::for_head(head_with(fields), 1024)) << fields;
}

TEST(BodyReader, NotesAClientWaitingToSendItsBody) {
  EXPECT_TRUE(BodyReader::for_head(head_with("Content-Length: 5\r\nExpect: 100-continue\r\n"), 1024)->expects_continue());
  EXPECT_FALSE(BodyReader::for_head(head_with("Content-Length: 5000\r\nExpect: 100-continue\r\n"), 1024)->expects_continue());
  EXPECT_FALSE(BodyReader::for_head(head_with("Content-Length: 5\r\n"), 1024)->expects_continue());
}

TEST(ByteRange, GivesOneRangeOrTheWholeFileNeverManyParts) {
  using Choice = std::variant<WholeFile, ByteRange, Unsatisfiable>;
  const auto range = [](std::uint64_t first, std::uint64_t last) { return Choice(ByteRange{first, last}); };
  std::string hundred_parts = "bytes=";
  for (int i = 0; i < 100; ++i) hundred_parts += "0-,";
  const struct {
    std::string header;
    Choice expected;
  } cases[] = {
      {"bytes=0-99", range(0, 99)},
      {"bytes=900-", range(900, 999)},
      {"bytes=900-5000", range(900, 999)},
      {"bytes=-100", range(900, 999)},
      {"bytes=-5000", range(0, 999)},
      {"bytes=0-9, 10-19,5-12", range(0, 19)},
      {"bytes=500-599,0-0,1-499", range(0, 599)},
      {"bytes=0-0,2-2", WholeFile{}},
      {hundred_parts, WholeFile{}},
      {"bytes=0-0,0-0,0-0,0-0,0-0,0-0,0-0,0-0", range(0, 0)},
      {"bytes=0-0,0-0,0-0,0-0,0-0,0-0,0-0,0-0,0-0", WholeFile{}},
      {"bytes=1000-", Unsatisfiable{}},
      {"bytes=-0", Unsatisfiable{}},
      {"bytes=1000-2000,2000-", Unsatisfiable{}},
      {"bytes=9-0", WholeFile{}},
      {"bytes=a-b", WholeFile{}},
      {"bytes=", WholeFile{}},
      {"items=0-1", WholeFile{}},
      {"bytes=0-18446744073709551615", range(0, 999)},
      {"bytes=0-18446744073709551616", WholeFile{}},
  };
  for (const auto& c : cases) EXPECT_EQ(choose_range(c.header, 1000), c.expected) << c.header.substr(0, 60);
  EXPECT_EQ(choose_range("bytes=0-", 0), Choice(Unsatisfiable{}));
}

}  // namespace
}  // namespace http_server
