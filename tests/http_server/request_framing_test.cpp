// What the server makes of requests whose head or framing another reader could take otherwise: a
// proxy in front of it, say, that sees one request where the server would see two (a desync) or
// the other way round. Each case is sent on a connection of its own, often with a second request
// hidden where only a lenient reader would find it; the answers must be exactly those listed, and
// a refused connection must close without answering what followed.
#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "tests/http_server/loop_server.h"
#include "tests/http_server/raw_connection.h"

namespace http_server {
namespace {

using namespace std::chrono_literals;
using namespace std::string_literals;
using http_server_test::HttpAnswer;
using http_server_test::LoopServer;
using http_server_test::RawConnection;

// The handler says what reached it: method, target, Host and body.
void echo(Request& request, Reply reply) {
  if (request.body_over_cap) return reply.send(text_response(200, "over cap"));
  reply.send(text_response(200, request.head.method + " " + request.head.target +
                                    " host=" + request.head.field("host").value_or("-") +
                                    " body=" + request.body));
}

const std::string HIDDEN = "GET /hidden HTTP/1.1\r\nHost: h\r\n\r\n";

struct Case {
  std::string name;
  std::string bytes;
  std::vector<std::string> answers;  // "status body" of each answer, in order
  bool closes;
};

std::string post(const std::string& fields, const std::string& body) {
  return "POST /p HTTP/1.1\r\nHost: h\r\n" + fields + "\r\n" + body;
}

TEST(RequestFraming, EveryRequestIsReadOneWayOnlyAndDoubtfulOnesCloseTheConnection) {
  const std::string chunked_body = "5\r\nhello\r\n0\r\n\r\n";
  const Case cases[] = {
      // Transfer-Encoding: lines combine before framing is decided; chunked must come last, once.
      {"codings on two lines, chunked not last",
       post("Transfer-Encoding: chunked\r\nTransfer-Encoding: identity\r\n", chunked_body) + HIDDEN,
       {"400"},
       true},
      {"chunked twice on two lines",
       post("Transfer-Encoding: chunked\r\nTransfer-Encoding: chunked\r\n", chunked_body) + HIDDEN,
       {"400"},
       true},
      {"chunked not last in one line",
       post("Transfer-Encoding: chunked, gzip\r\n", chunked_body) + HIDDEN,
       {"400"},
       true},
      {"a coding the server does not decode",
       post("Transfer-Encoding: gzip, chunked\r\n", chunked_body) + HIDDEN,
       {"501"},
       true},
      {"an empty Transfer-Encoding", post("Transfer-Encoding:\r\n", "") + HIDDEN, {"400"}, true},
      {"chunked on two lines, empty list elements",
       post("Transfer-Encoding: ,\r\nTransfer-Encoding: chunked ,\r\n", chunked_body) + HIDDEN,
       {"200 POST /p host=h body=hello", "200 GET /hidden host=h body="},
       false},
      {"Transfer-Encoding in HTTP/1.0",
       "POST /p HTTP/1.0\r\nTransfer-Encoding: chunked\r\n\r\n" + chunked_body + HIDDEN,
       {"400"},
       true},
      {"Content-Length beside Transfer-Encoding",
       post("Content-Length: 4\r\nTransfer-Encoding: chunked\r\n", chunked_body) + HIDDEN,
       {"400"},
       true},
      // Content-Length: one plain decimal.
      {"two Content-Lengths",
       post("Content-Length: 5\r\nContent-Length: 6\r\n", "hello!") + HIDDEN,
       {"400"},
       true},
      {"a list of lengths", post("Content-Length: 5, 5\r\n", "hello") + HIDDEN, {"400"}, true},
      {"a signed length", post("Content-Length: +5\r\n", "hello") + HIDDEN, {"400"}, true},
      {"a hexadecimal length", post("Content-Length: 0x5\r\n", "hello") + HIDDEN, {"400"}, true},
      {"a length past 64 bits",
       post("Content-Length: 18446744073709551621\r\n", "hello") + HIDDEN,
       {"400"},
       true},
      // Chunk sizes: hexadecimal digits only, within the cap.
      {"a signed chunk size",
       post("Transfer-Encoding: chunked\r\n", "+5\r\nhello\r\n0\r\n\r\n") + HIDDEN,
       {"400"},
       true},
      {"a chunk size with 0x",
       post("Transfer-Encoding: chunked\r\n", "0x5\r\nhello\r\n0\r\n\r\n") + HIDDEN,
       {"400"},
       true},
      {"a chunk size past 64 bits",
       post("Transfer-Encoding: chunked\r\n", "10000000000000005\r\nhello\r\n0\r\n\r\n") + HIDDEN,
       {"200 over cap"},
       true},
      {"a bare CR in a chunk extension",
       post("Transfer-Encoding: chunked\r\n", "5;a\rb\r\nhello\r\n0\r\n\r\n") + HIDDEN,
       {"400"},
       true},
      {"a malformed trailer line",
       post("Transfer-Encoding: chunked\r\n", "5\r\nhello\r\n0\r\nno colon\r\n\r\n") + HIDDEN,
       {"400"},
       true},
      {"a chunk longer than its size",
       post("Transfer-Encoding: chunked\r\n", "3\r\nhello\r\n0\r\n\r\n") + HIDDEN,
       {"400"},
       true},
      // The head: no folding, no control characters, no whitespace before a colon.
      {"a folded field line",
       "GET /p HTTP/1.1\r\nHost: h\r\nX: a\r\n b\r\n\r\n" + HIDDEN,
       {"400"},
       true},
      {"whitespace before a colon",
       "GET /p HTTP/1.1\r\nHost: h\r\nTransfer-Encoding : chunked\r\n\r\n" + HIDDEN,
       {"400"},
       true},
      {"a NUL in a field",
       "GET /p HTTP/1.1\r\nHost: h\r\nX: a\0b\r\n\r\n"s + HIDDEN,
       {"400"},
       true},
      {"a bare CR in a field",
       "GET /p HTTP/1.1\r\nHost: h\r\nX: a\rb\r\n\r\n" + HIDDEN,
       {"400"},
       true},
      {"a DEL in a field",
       "GET /p HTTP/1.1\r\nHost: h\r\nX: a\x7f\r\n\r\n" + HIDDEN,
       {"400"},
       true},
      {"a head over 16 KiB",
       "GET /p HTTP/1.1\r\nHost: h\r\nX: " + std::string(std::size_t{17} * 1024, 'a') + "\r\n\r\n",
       {"431"},
       true},
      // Host: exactly one in HTTP/1.1, at most one before, always a host.
      {"HTTP/1.1 without Host", "GET /p HTTP/1.1\r\n\r\n" + HIDDEN, {"400"}, true},
      {"two Host fields", "GET /p HTTP/1.1\r\nHost: h\r\nHost: h\r\n\r\n" + HIDDEN, {"400"}, true},
      {"two Host fields in HTTP/1.0",
       "GET /p HTTP/1.0\r\nHost: h\r\nHost: i\r\n\r\n",
       {"400"},
       true},
      {"a Host that is no host", "GET /p HTTP/1.1\r\nHost: h/x\r\n\r\n" + HIDDEN, {"400"}, true},
      {"HTTP/1.0 without Host", "GET /p HTTP/1.0\r\n\r\n", {"200 GET /p host=- body="}, true},
      {"an empty Host", "GET /p HTTP/1.1\r\nHost:\r\n\r\n", {"200 GET /p host= body="}, false},
      // The absolute form: accepted, its authority in place of Host.
      {"the absolute form",
       "GET HTTP://a.example:8444/audio/x.mp3?q=1 HTTP/1.1\r\nHost: other\r\n\r\n" + HIDDEN,
       {"200 GET /audio/x.mp3?q=1 host=a.example:8444 body=", "200 GET /hidden host=h body="},
       false},
      {"the absolute form without a path",
       "GET https://[::1]:8443 HTTP/1.1\r\nHost: [::1]:8443\r\n\r\n",
       {"200 GET / host=[::1]:8443 body="},
       false},
      {"the absolute form in HTTP/1.0",
       "GET http://a.example/x HTTP/1.0\r\n\r\n",
       {"200 GET /x host=a.example body="},
       true},
      {"user information in the absolute form",
       "GET http://u@a.example/x HTTP/1.1\r\nHost: a.example\r\n\r\n",
       {"400"},
       true},
      {"the absolute form without a host",
       "GET http:///x HTTP/1.1\r\nHost: a.example\r\n\r\n",
       {"400"},
       true},
      {"another scheme",
       "GET ftp://a.example/x HTTP/1.1\r\nHost: a.example\r\n\r\n",
       {"400"},
       true},
      {"the authority form",
       "CONNECT a.example:443 HTTP/1.1\r\nHost: a.example:443\r\n\r\n",
       {"400"},
       true},
      // What stays allowed: pipelining, a client waiting for 100 Continue, a closing request.
      {"two requests at once",
       post("Content-Length: 5\r\n", "hello") + HIDDEN,
       {"200 POST /p host=h body=hello", "200 GET /hidden host=h body="},
       false},
      {"Expect: 100-continue",
       post("Expect: 100-continue\r\nContent-Length: 5\r\n", "hello"),
       {"100", "200 POST /p host=h body=hello"},
       false},
      {"Connection: close on a second line",
       "GET /p HTTP/1.1\r\nHost: h\r\nConnection: keep-alive\r\nConnection: close\r\n\r\n" + HIDDEN,
       {"200 GET /p host=h body="},
       true},
  };
  LoopServer server(echo, ServerSettings{.body_cap = 1024});
  ASSERT_TRUE(server.ok()) << server.error();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RawConnection connection(server.port(), {.tls = false});
    ASSERT_TRUE(connection.send(c.bytes));
    std::vector<std::string> answers;
    for (std::size_t i = 0; i < c.answers.size(); ++i) {
      const std::optional<HttpAnswer> answer = connection.read_answer(2s);
      if (!answer) break;
      const bool refusal =
          answer->status == 100 || answer->status >= 400;  // its text is the log's, not the test's
      answers.push_back(std::to_string(answer->status) + (refusal ? "" : " " + answer->body));
    }
    EXPECT_EQ(answers, c.answers);
    if (c.closes) {
      EXPECT_TRUE(connection.closed_within(2s));
    } else {
      EXPECT_FALSE(connection.read_answer(200ms))
          << "an answer to a request the client did not send";
    }
  }
}

}  // namespace
}  // namespace http_server
