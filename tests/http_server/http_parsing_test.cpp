// Reading requests as the HTTP server reads them: where a head ends (also one byte at a
// time, and when it never ends), what a head says (its target's two forms, Host, fields whose
// lines combine), bodies by Content-Length and chunked within the cap, and which byte range of a
// file a Range field gets. What the server answers on the wire is request_framing_test's.
#include <gtest/gtest.h>

#include <string>

#include "http_server/byte_range.h"
#include "http_server/request_body.h"
#include "http_server/request_head.h"
#include "http_server/request_target.h"

namespace http_server {
namespace {

// Runs one fresh scanner over all the bytes in a single call. The size is read whatever the state,
// so callers compare it only when the state is complete.
HeadScanner::State scan_whole(std::string_view bytes, std::size_t* size = nullptr) {
  HeadScanner scanner;
  const HeadScanner::State state = scanner.scan(bytes);
  if (size != nullptr) *size = scanner.size();
  return state;
}

// Offers growing prefixes, each starting at byte 0 (one byte, then two, and so on), so the scanner
// must give the same answer when a head arrives a byte at a time. It stops at the first prefix
// that is no longer incomplete. Empty input yields incomplete without any scan.
HeadScanner::State scan_byte_by_byte(std::string_view bytes) {
  HeadScanner scanner;
  HeadScanner::State state = HeadScanner::incomplete;
  for (std::size_t n = 1; n <= bytes.size() && state == HeadScanner::incomplete; ++n)
    state = scanner.scan(bytes.substr(0, n));
  return state;
}

TEST(HeadScanner, FindsTheEndWithinTheLimitsHoweverTheBytesArrive) {
  struct Case {
    std::string bytes;
    HeadScanner::State state;
    std::size_t size;  // when complete
  };
  // A request line and MAX_HEAD_LINES field lines with no blank line to end them. The last case
  // drops one field line and ends the head, so it must complete.
  std::string many_lines = "GET / HTTP/1.1\r\n";
  for (std::size_t i = 0; i < MAX_HEAD_LINES; ++i) many_lines += "X: 1\r\n";
  // The size runs up to and including the blank line, never past it. 16 bytes of request line, 9
  // of Host and 2 of blank line make 27; the LF-only form makes 15 + 8 + 1 = 24; leading CRLFs
  // count too (4 + 16 + 2 = 22). The last case swaps the final 6-byte field line for a 2-byte
  // blank line, giving many_lines.size() - 4.
  const Case cases[] = {
      {"GET / HTTP/1.1\r\nHost: a\r\n\r\nbody", HeadScanner::complete, 27},
      {"GET / HTTP/1.1\nHost: a\n\nbody", HeadScanner::complete, 24},
      {"\r\n\r\nGET / HTTP/1.1\r\n\r\n", HeadScanner::complete, 22},  // CRLF left over by a client
      {"GET / HTTP/1.1\r\nHost: a\r\n", HeadScanner::incomplete, 0},
      {"GET / HTTP/1.1\r\nHost: a\r\n\r", HeadScanner::incomplete, 0},
      {"GET /" + std::string(MAX_HEAD_BYTES, 'a'), HeadScanner::too_large, 0},
      {std::string(MAX_HEAD_BYTES + 1, '\n'), HeadScanner::too_large, 0},
      {many_lines, HeadScanner::too_large, 0},
      {many_lines.substr(0, many_lines.size() - 6) + "\r\n", HeadScanner::complete,
       many_lines.size() - 4},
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

// Any refusal alternative of the result becomes nullopt, so these tests see only accepted or
// refused, not why.
std::optional<RequestHead> parse(std::string_view bytes) {
  auto parsed = parse_request_head(bytes);
  if (auto* head = std::get_if<RequestHead>(&parsed)) return std::move(*head);
  return std::nullopt;
}

TEST(RequestHead, ReadsTheRequestLineAndFields) {
  // Covers value trimming ("  12 " gives "12"), an empty value that is present rather than absent,
  // lookup by lower-case name, and two Accept lines merged with ", " that lines_of still counts
  // separately.
  const auto head = parse(
      "POST /functions/tts/text?x=1 HTTP/1.1\r\nHost: localhost:8443\r\nContent-Length:  12 \r\n"
      "X-Empty:\r\nRange: bytes=0-1\r\nAccept: a\r\naccept: b\r\n\r\n");
  ASSERT_TRUE(head);
  EXPECT_EQ(head->method, "POST");
  EXPECT_EQ(head->target, "/functions/tts/text?x=1");
  EXPECT_EQ(head->path(), "/functions/tts/text");
  EXPECT_EQ(head->minor_version, 1);
  EXPECT_EQ(head->field("content-length"), "12");
  EXPECT_EQ(head->field("x-empty"), "");
  EXPECT_EQ(head->field("range"), "bytes=0-1");
  EXPECT_EQ(head->field("accept"), "a, b");  // a list field's lines, combined in order
  EXPECT_EQ(head->lines_of("accept"), 2u);
  EXPECT_FALSE(head->field("host:"));
}

// The authority replaces Host even when Host disagrees, and supplies one when an HTTP/1.0 request
// has none. The target becomes origin form, with "/" put before a query when the path is empty.
// The scheme matches in any letter case.
TEST(RequestHead, TakesTheAbsoluteFormsAuthorityAsHost) {
  const struct {
    std::string head;
    std::string target;
    std::string host;
  } cases[] = {
      {"GET http://a.example:8444/audio/x.mp3?q HTTP/1.1\r\nHost: b\r\n\r\n", "/audio/x.mp3?q",
       "a.example:8444"},
      {"GET HTTPS://a.example?q HTTP/1.1\r\nHost: a.example\r\n\r\n", "/?q", "a.example"},
      {"GET http://a.example HTTP/1.0\r\n\r\n", "/", "a.example"},
  };
  for (const auto& c : cases) {
    const auto head = parse(c.head);
    ASSERT_TRUE(head) << c.head;
    EXPECT_EQ(head->target, c.target);
    EXPECT_EQ(head->field("host"), c.host);
    EXPECT_EQ(head->lines_of("host"), 1u);
  }
}

TEST(RequestHead, RefusesWhatAServerMustNotGuessAt) {
  // Refused: an unknown version, an extra token, another scheme, a doubled space, a control byte
  // in the target, a non-token method, space before a colon, a folded line, DEL, a line without a
  // colon, HTTP/1.1 without Host, Host twice, a Host with a space, and blank lines alone.
  const std::string bad[] = {
      "GET / HTTP/2.0\r\nHost: a\r\n\r\n",
      "GET / HTTP/1.1 extra\r\nHost: a\r\n\r\n",
      "GET ftp://a/ HTTP/1.1\r\nHost: a\r\n\r\n",
      "GET  / HTTP/1.1\r\nHost: a\r\n\r\n",
      "GET /\x01 HTTP/1.1\r\nHost: a\r\n\r\n",
      "G(T / HTTP/1.1\r\nHost: a\r\n\r\n",
      "GET / HTTP/1.1\r\nHost : a\r\n\r\n",
      "GET / HTTP/1.1\r\nHost: a\r\nX: a\r\n folded\r\n\r\n",
      "GET / HTTP/1.1\r\nHost: a\r\nX: a\x7f\r\n\r\n",
      "GET / HTTP/1.1\r\nHost: a\r\nno colon\r\n\r\n",
      "GET / HTTP/1.1\r\n\r\n",
      "GET / HTTP/1.1\r\nHost: a\r\nhost: a\r\n\r\n",
      "GET / HTTP/1.0\r\nHost: a\r\nHost: b\r\n\r\n",
      "GET / HTTP/1.0\r\nHost: a b\r\n\r\n",
      "\r\n\r\n",
  };
  for (const std::string& head : bad) EXPECT_FALSE(parse(head)) << head;
}

// Percent-encoding stays as written in the authority but must be complete. User information, a
// non-numeric port, an empty host, a single slash after the scheme, the asterisk and authority
// forms, and an empty target are refused.
TEST(RequestTarget, ReadsTheOriginAndAbsoluteFormsAndHostValues) {
  const struct {
    std::string target;
    std::optional<std::string> origin;  // nothing: refused
    std::optional<std::string> authority;
  } targets[] = {
      {"/a?b", "/a?b", std::nullopt},
      {"http://h/a", "/a", "h"},
      {"hTtP://h:80", "/", "h:80"},
      {"https://[::1]:8443/a", "/a", "[::1]:8443"},
      {"http://h%41.example/", "/", "h%41.example"},
      {"http://u:p@h/", std::nullopt, std::nullopt},
      {"http://h:8x/", std::nullopt, std::nullopt},
      {"http://:80/", std::nullopt, std::nullopt},
      {"http://h%4/", std::nullopt, std::nullopt},
      {"http:/h/", std::nullopt, std::nullopt},
      {"*", std::nullopt, std::nullopt},
      {"h:443", std::nullopt, std::nullopt},
      {"", std::nullopt, std::nullopt},
  };
  for (const auto& c : targets) {
    const std::optional<RequestTarget> read = read_request_target(c.target);
    EXPECT_EQ(read ? std::optional(read->origin) : std::nullopt, c.origin) << c.target;
    EXPECT_EQ(read ? read->authority : std::nullopt, c.authority) << c.target;
  }
  // An empty value, an empty port and a bracketed IPv6 literal pass. Unbracketed or unclosed
  // literals, a non-numeric port, a bracketed zone identifier, "@", "/" and spaces do not.
  for (std::string_view host : {"", "a.example", "a.example:", "127.0.0.1:8443", "[::1]"})
    EXPECT_TRUE(is_host_value(host)) << host;
  for (std::string_view host : {"a b", "a/b", "a@b", "[::1", "::1", "a:b", "[fe80::1%25]"})
    EXPECT_FALSE(is_host_value(host)) << host;
}

// A close token on any Connection line, anywhere in its list and in any letter case, wins over
// keep-alive. HTTP/1.0 keeps alive only when asked.
TEST(RequestHead, KeepsAliveAsTheVersionAndConnectionFieldsSay) {
  const struct {
    std::string head;
    bool keeps_alive;
  } cases[] = {
      {"GET / HTTP/1.1\r\nHost: a\r\n\r\n", true},
      {"GET / HTTP/1.1\r\nHost: a\r\nConnection: Keep-Alive, Close\r\n\r\n", false},
      {"GET / HTTP/1.1\r\nHost: a\r\nConnection: keep-alive\r\nConnection: close\r\n\r\n", false},
      {"GET / HTTP/1.0\r\n\r\n", false},
      {"GET / HTTP/1.0\r\nConnection: keep-alive\r\n\r\n", true},
  };
  for (const auto& c : cases) EXPECT_EQ(parse(c.head)->keeps_alive(), c.keeps_alive) << c.head;
}

// Each field line must end in CRLF; the appended CRLF is the blank line ending the head. The
// result is dereferenced unchecked, so the head must parse.
RequestHead head_with(const std::string& fields) {
  return *parse("POST / HTTP/1.1\r\nHost: a\r\n" + fields + "\r\n");
}

// The reader for a head whose framing is readable.
BodyReader reader_for(const std::string& fields, std::size_t cap) {
  // std::get throws std::bad_variant_access when for_head returns a FramingRefusal, which fails
  // the calling test.
  return std::get<BodyReader>(BodyReader::for_head(head_with(fields), cap));
}

// Feeds the input in pieces of `step` bytes, as it might arrive; the bytes consumed in all.
std::size_t feed_in_steps(BodyReader& reader, std::string_view input, std::size_t step) {
  std::size_t used = 0;
  // Stops once the reader leaves reading, or when it takes less than a whole piece, since the rest
  // belongs to the next request. With "hello NEXT" in steps of 7, the reader takes 5 of "hello N"
  // and 5 is returned.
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
  // The used count covers every framing byte and nothing after. In the first chunked case, 10 + 9
  // (the chunk line with its extension) + 8 + 5 make 32. The trailer line is consumed in the
  // second case, and LF alone ends lines in the third.
  const Case cases[] = {
      {"Content-Length: 5\r\n", "hello NEXT", "hello", 5},
      {"", "GET / HTTP/1.1", "", 0},
      {"Transfer-Encoding: chunked\r\n", "5\r\nhello\r\n6;ext=1\r\n world\r\n0\r\n\r\nNEXT",
       "hello world", 32},
      {"Transfer-Encoding: Chunked\r\n", "A\r\n0123456789\r\n0\r\nTrailer: x\r\n\r\n", "0123456789",
       32},
      {"Transfer-Encoding: chunked\r\n", "3\nabc\n0\n\n", "abc", 9},
  };
  for (const Case& c : cases) {
    for (std::size_t step : {std::size_t{1}, std::size_t{7}, c.input.size()}) {
      SCOPED_TRACE(c.input + " in steps of " + std::to_string(step));
      BodyReader reader = reader_for(c.fields, 1024);
      // A head with neither framing field has no body, so the reader is never fed and must already
      // be complete and empty.
      const std::size_t used = c.used == 0 ? 0 : feed_in_steps(reader, c.input, step);
      EXPECT_EQ(reader.state(), BodyReader::complete);
      EXPECT_EQ(reader.body(), c.body);
      EXPECT_EQ(used, c.used);
    }
  }
}

TEST(BodyReader, HoldsTheCapForEveryFramingAndRefusesAmbiguousOnes) {
  // A declared length over the cap is known from the head alone, before any body byte.
  EXPECT_EQ(reader_for("Content-Length: 1025\r\n", 1024).state(), BodyReader::over_cap);
  // Hexadecimal sizes: 400 fills the cap of 1024 and the next chunk passes it, 401 declares 1025
  // at once, and the long size exceeds 64 bits.
  const std::string over_cap[] = {
      "400\r\n" + std::string(1024, 'a') + "\r\n1\r\nb\r\n",
      "ffffffffffffffffffffffff\r\n",
      "401\r\n",
  };
  for (const std::string& input : over_cap) {
    BodyReader reader = reader_for("Transfer-Encoding: chunked\r\n", 1024);
    reader.feed(input);
    EXPECT_EQ(reader.state(), BodyReader::over_cap) << input.substr(0, 30);
    EXPECT_LE(reader.body().size(), 1024u);
  }
  // Malformed: data longer than its size, a non-hexadecimal or empty size, junk after the size, an
  // over-long extension or trailer, a bare CR or NUL in an extension, and a trailer line without a
  // colon.
  const std::string malformed[] = {
      "5\r\nhelloX\r\n",
      "z\r\n",
      "\r\n",
      "5 x\r\n",
      "5;" + std::string(BodyReader::MAX_CHUNK_LINE, 'e') + "\r\n",
      "0\r\n" + std::string(BodyReader::MAX_TRAILER + 2, 'T'),
      "5;a\rb\r\n",
      std::string("5;a\0\r\n", 6),
      "0\r\nTrailer\r\n\r\n",
  };
  for (const std::string& input : malformed) {
    BodyReader reader = reader_for("Transfer-Encoding: chunked\r\n", 1024);
    reader.feed(input);
    EXPECT_EQ(reader.state(), BodyReader::malformed) << input.substr(0, 30);
  }
  // Ambiguous framing gets 400: both fields, a repeated, listed, negative or overflowing length,
  // or chunked not last exactly once. Another coding before chunked gets 501, whether on one line
  // or across lines.
  const struct {
    std::string fields;
    int status;
  } refused[] = {
      {"Content-Length: 5\r\nTransfer-Encoding: chunked\r\n", 400},
      {"Content-Length: 5\r\nContent-Length: 5\r\n", 400},
      {"Content-Length: 5, 5\r\n", 400},
      {"Content-Length: -1\r\n", 400},
      {"Content-Length: 99999999999999999999999\r\n", 400},
      {"Transfer-Encoding: identity\r\n", 400},
      {"Transfer-Encoding: chunked\r\nTransfer-Encoding: identity\r\n", 400},
      {"Transfer-Encoding: chunked, Chunked\r\n", 400},
      {"Transfer-Encoding: gzip, chunked\r\n", 501},
      {"Transfer-Encoding: gzip\r\nTransfer-Encoding: chunked\r\n", 501},
  };
  for (const auto& [fields, status] : refused) {
    const auto framing = BodyReader::for_head(head_with(fields), 1024);
    ASSERT_TRUE(std::holds_alternative<FramingRefusal>(framing)) << fields;
    EXPECT_EQ(std::get<FramingRefusal>(framing).status, status) << fields;
  }
}

// 100-continue is noted on any Expect line, but not when the declared length is already over the
// cap.
TEST(BodyReader, NotesAClientWaitingToSendItsBody) {
  EXPECT_TRUE(reader_for("Content-Length: 5\r\nExpect: 100-continue\r\n", 1024).expects_continue());
  EXPECT_TRUE(reader_for("Content-Length: 5\r\nExpect: x\r\nExpect: 100-continue\r\n", 1024)
                  .expects_continue());
  EXPECT_FALSE(
      reader_for("Content-Length: 5000\r\nExpect: 100-continue\r\n", 1024).expects_continue());
  EXPECT_FALSE(reader_for("Content-Length: 5\r\n", 1024).expects_continue());
}

TEST(ByteRange, GivesOneRangeOrTheWholeFileNeverManyParts) {
  using Choice = std::variant<WholeFile, ByteRange, Unsatisfiable>;
  const auto range = [](std::uint64_t first, std::uint64_t last) {
    return Choice(ByteRange{first, last});
  };
  std::string hundred_parts = "bytes=";
  for (int i = 0; i < 100; ++i) hundred_parts += "0-,";
  // For a 1000-byte file, ends past the file clamp to 999 and a suffix longer than the file takes
  // it all. Overlapping or adjacent parts merge into one range, while disjoint parts give the
  // whole file. Eight parts still merge, but nine or more give the whole file. The value 2^64−1
  // clamps, and one more is ignored. Parts wholly past the end, or a zero suffix, are
  // unsatisfiable.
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
  for (const auto& c : cases)
    EXPECT_EQ(choose_range(c.header, 1000), c.expected) << c.header.substr(0, 60);
  // An empty file has no byte for even "0-" to give.
  EXPECT_EQ(choose_range("bytes=0-", 0), Choice(Unsatisfiable{}));
}

}  // namespace
}  // namespace http_server
