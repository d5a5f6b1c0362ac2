// http_request end to end: the real request component against a recording HTTPS server and a
// real proxy on loopback, and a recording stand-in where the calls themselves are the point.
#include "http/http_request.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <memory>

#include "https_recorder.h"
#include "local_proxy.h"
#include "platform/automation/automation_host.h"
#include "platform/http_exchange/http_request_component.h"
#include "recording_request.h"
#include "wine.h"
#include "wire_headers.h"

namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;
using tts_test::RecordedRequest;

// Copies the characters byte for byte so they can be compared with response bodies.
Bytes bytes_of(std::string_view text) { return Bytes(text.begin(), text.end()); }

// Uses the steady clock, so the elapsed-time bounds below are not disturbed by changes to the wall
// clock.
long long monotonic_ms() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// Each test initialises automation in SetUp and undoes it in TearDown, where the count must be
// back at zero. Any call that raised the count on its own must therefore have lowered it again.
// server_ is built fresh per test, so answers and recorded requests never carry over.
class HttpRequestTest : public ::testing::Test {
 protected:
  void SetUp() override { platform::ole_initialize(); }
  void TearDown() override {
    platform::ole_uninitialize();
    EXPECT_EQ(platform::initialisation_count(), 0);  // every call undid its own raise
  }
  // Returns the newest request the server saw, or a default RecordedRequest when none arrived, so
  // header lookups on it then give empty text.
  RecordedRequest last_request() const {
    std::vector<RecordedRequest> all = server_.requests();
    return all.empty() ? RecordedRequest{} : all.back();
  }

  tts_test::HttpsRecorder server_;
};

TEST_F(HttpRequestTest, TheSynthesisRequestOnTheWire) {
  server_.set_answer("/functions/tts/text", {.body = "{\"code\":0}"});
  const std::string url = server_.url("/functions/tts/text");
  Text headers = "User-Agent: Mozilla/5.0 (tts)";
  Bytes body = http_request(
      url, {.method = 1, .body_text = "value=你好&voice=x&volume=50", .headers = &headers});
  EXPECT_EQ(body, bytes_of("{\"code\":0}"));

  RecordedRequest wire = last_request();
  EXPECT_EQ(wire.method, "POST");
  EXPECT_EQ(wire.target, "/functions/tts/text");
  // The caller's User-Agent goes first, and the missing defaults follow in the order
  // add_default_headers appends them.
  EXPECT_THAT(wire.header_names(),
              ElementsAreArray(tts_test::wire_header_names(
                  {"User-Agent", "Accept", "Referer", "Accept-Language", "Content-Type"}, true)));
  EXPECT_EQ(wire.header("User-Agent"), "Mozilla/5.0 (tts)");
  EXPECT_EQ(wire.header("Referer"), url);
  EXPECT_EQ(wire.header("Content-Type"), "application/x-www-form-urlencoded");
  // The body text goes out as UTF-8 bytes.
  EXPECT_EQ(wire.body, reinterpret_cast<const char*>(u8"value=你好&voice=x&volume=50"));
  // The caller's block is left exactly as it was handed over.
  EXPECT_EQ(headers, "User-Agent: Mozilla/5.0 (tts)\r\nAccept: */*\r\nReferer: " + url +
                         "\r\nAccept-Language: zh-cn\r\n"
                         "Content-Type: application/x-www-form-urlencoded");
}

TEST_F(HttpRequestTest, MethodTableWithOutOfRangeIndicesMeaningGet) {
  // Index i picks the i-th verb, from 0 (GET) to 7 (CONNECT). The values -1 and 8, just outside
  // that range, both give GET.
  const std::pair<int, const char*> cases[] = {
      {-1, "GET"},    {0, "GET"},    {1, "POST"},  {2, "HEAD"},    {3, "PUT"},
      {4, "OPTIONS"}, {5, "DELETE"}, {6, "TRACE"}, {7, "CONNECT"}, {8, "GET"}};
  for (const auto& [index, method] : cases) {
    int status = 0;
    http_request(server_.url("/m"), {.method = index, .status_code = &status});
    RecordedRequest wire = last_request();
    EXPECT_EQ(wire.method, method) << "index " << index;
    // The recording server answers every verb with 200, HEAD and CONNECT included.
    EXPECT_EQ(status, 200) << "index " << index;
    // Only POST earns the form Content-Type default.
    EXPECT_EQ(wire.header("Content-Type").empty(), index != 1) << "index " << index;
  }
}

TEST_F(HttpRequestTest, TimeoutsPassedToTheObject) {
  // Each case gives the milliseconds passed to all four SetTimeouts arguments. Unset, 0 and -5
  // give the 15000 default, and 30 s gives 30000. 3000000 s would be 3e9 ms, past 2147483647, so
  // it is clamped there. For -1 no SetTimeouts call is made at all.
  const std::pair<std::optional<int>, const char*> cases[] = {
      {std::nullopt, "SetTimeouts(15000, 15000, 15000, 15000)"},
      {0, "SetTimeouts(15000, 15000, 15000, 15000)"},
      {-5, "SetTimeouts(15000, 15000, 15000, 15000)"},
      {30, "SetTimeouts(30000, 30000, 30000, 30000)"},
      {3000000, "SetTimeouts(2147483647, 2147483647, 2147483647, 2147483647)"},
      {-1, nullptr}};
  for (const auto& [seconds, expected] : cases) {
    auto recorder = std::make_shared<RecordingRequest>();
    AutomationObject object;
    object.reference() = recorder;
    HttpRequestOptions options{.request_object = &object};
    if (seconds) options.timeout_seconds = *seconds;
    http_request("https://h/", options);
    std::vector<std::string> wanted;
    if (expected) wanted.push_back(expected);
    EXPECT_EQ(recorder->calls_of("SetTimeouts"), wanted) << "seconds " << seconds.value_or(-999);
  }
}

TEST_F(HttpRequestTest, ASilentServerEndsTheCallAfterTheTimeout) {
  server_.set_answer("/silent", {.misbehaviour = tts_test::Misbehaviour::silent});
  int status = -1;
  // The "old" value shows that a failed exchange overwrites the response headers with empty text
  // instead of leaving them as they were.
  Text response_headers = "old";
  long long start = monotonic_ms();
  Bytes body = http_request(
      server_.url("/silent"),
      {.response_headers = &response_headers, .status_code = &status, .timeout_seconds = 1});
  long long elapsed = monotonic_ms() - start;
  // With a 1-second time-out, the call must last at least about that long (900 ms), yet end well
  // before 2 s.
  EXPECT_GE(elapsed, 900);
  EXPECT_LT(elapsed, 2000);
  EXPECT_THAT(body, IsEmpty());
  EXPECT_EQ(status, 0);
  EXPECT_EQ(response_headers, "");
}

TEST_F(HttpRequestTest, AnUnreachablePortGivesAnEmptyBodyAndStatusZeroQuickly) {
  int status = -1;
  long long start = monotonic_ms();
  // Nothing listens on this port, so the connection is refused at once. The bound of 1000 ms is
  // far below the 15-second default time-out.
  std::string url = "https://127.0.0.1:" + std::to_string(tts_test::free_loopback_port()) + "/";
  Bytes body = http_request(url, {.method = 1, .body_text = "a=1", .status_code = &status});
  EXPECT_LT(monotonic_ms() - start, 1000);
  EXPECT_THAT(body, IsEmpty());
  EXPECT_EQ(status, 0);
}

TEST_F(HttpRequestTest, RedirectsFollowedUnlessDisabled) {
  server_.set_answer("/old", {.status = 301,
                              .reason = "Moved Permanently",
                              .header_lines = {"Location: /new"},
                              .body = "see /new"});
  server_.set_answer("/new", {.body = "here"});
  int status = 0;
  // By default the 301 is followed to /new, and the final status is 200. With disable_redirects,
  // the 301's own body and status come back.
  EXPECT_EQ(http_request(server_.url("/old"), {.status_code = &status}), bytes_of("here"));
  EXPECT_EQ(status, 200);
  EXPECT_EQ(http_request(server_.url("/old"), {.status_code = &status, .disable_redirects = true}),
            bytes_of("see /new"));
  EXPECT_EQ(status, 301);
}

TEST_F(HttpRequestTest, AnErrorStatusComesBackWithItsBodyAndHeaders) {
  server_.set_answer("/fail", {.status = 500,
                               .reason = "Internal Server Error",
                               .header_lines = {"X-Why: broken"},
                               .body = "{\"code\":1,\"data\":\"no\"}"});
  int status = 0;
  Text response_headers;
  Bytes body = http_request(server_.url("/fail"),
                            {.response_headers = &response_headers, .status_code = &status});
  EXPECT_EQ(body, bytes_of("{\"code\":1,\"data\":\"no\"}"));
  EXPECT_EQ(status, 500);
  EXPECT_EQ(response_headers, "X-Why: broken\r\nContent-Length: 22");
}

TEST_F(HttpRequestTest, ABytesBodyWinsOverTheText) {
  const Bytes bytes = {0x00, 0xD6, 0xD0, 0x0A};
  // When body_bytes is given, body_text is ignored, and a zero byte inside the bytes is sent as it
  // is.
  http_request(server_.url("/b"), {.method = 3, .body_text = "ignored", .body_bytes = bytes});
  EXPECT_EQ(last_request().body, std::string("\0\xD6\xD0\n", 4));
}

TEST_F(HttpRequestTest, CookiesCarryAcrossCallsAndMerge) {
  server_.set_answer(
      "/login", {.header_lines = {"Set-Cookie: sid=abc; Path=/; HttpOnly", "Set-Cookie: lang=zh"}});
  server_.set_answer("/logout", {.header_lines = {"Set-Cookie: sid=deleted; Max-Age=0"}});
  Text cookies = "cookie: keep=1";
  Text received = "stale";
  // Worked case: "keep=1" is sent. The answer's cookies are reduced to name=value pairs, with
  // attributes such as Path and HttpOnly dropped, and placed ahead of the kept one, giving
  // "sid=abc; lang=zh; keep=1".
  http_request(server_.url("/login"), {.cookies = &cookies, .received_cookies = &received});
  EXPECT_EQ(last_request().header("Cookie"), "keep=1");  // "cookie:" removed, its space trimmed
  EXPECT_EQ(cookies, "sid=abc; lang=zh; keep=1");
  EXPECT_EQ(received, cookies);

  http_request(server_.url("/logout"), {.cookies = &cookies, .received_cookies = &received});
  EXPECT_EQ(last_request().header("Cookie"), "sid=abc; lang=zh; keep=1");
  // Max-Age=0 on sid removes it from the merged string, and the remaining cookies keep their
  // order.
  EXPECT_EQ(cookies, "lang=zh; keep=1");

  // Without merging the caller's string stays as sent; without cookies no header goes out.
  http_request(server_.url("/login"),
               {.cookies = &cookies, .received_cookies = &received, .merge_cookies = false});
  EXPECT_EQ(cookies, "lang=zh; keep=1");
  // With merge_cookies false, received holds only this answer's cookies.
  EXPECT_EQ(received, "sid=abc; lang=zh");
  http_request(server_.url("/login"), {.received_cookies = &received});
  EXPECT_THAT(last_request().header_names(), testing::Not(testing::Contains("Cookie")));
}

TEST_F(HttpRequestTest, CookieCallsOnTheObject) {
  auto recorder = std::make_shared<RecordingRequest>();
  AutomationObject object;
  object.reference() = recorder;
  // The Cookie header is set before the caller's headers. add_default_headers is false, so only
  // "A: 1" follows it.
  Text cookies;  // supplied and empty: the header still goes, with an empty value
  Text headers = "A: 1";
  http_request("https://h/", {.cookies = &cookies,
                              .headers = &headers,
                              .request_object = &object,
                              .add_default_headers = false});
  EXPECT_THAT(recorder->calls_of("SetRequestHeader"),
              ElementsAre("SetRequestHeader(Cookie, )", "SetRequestHeader(A, 1)"));
}

TEST_F(HttpRequestTest, ProxyCredentialCalls) {
  struct Case {
    const char* proxy;
    std::optional<int> target;
    std::vector<std::string> expected;
  };
  // With a proxy, SetProxy gets 2 and the address. A credentials target left unset sends 1 to
  // SetCredentials and also sets a Proxy-Authorization header. Target 0 passes 0 and sets no
  // header.
  const Case cases[] = {
      {"127.0.0.1:3128",
       std::nullopt,
       {"SetProxy(2, 127.0.0.1:3128)", "SetCredentials(us, pw, 1)",
        "SetRequestHeader(Proxy-Authorization, Basic dXM6cHc=)"}},
      {"127.0.0.1:3128", 0, {"SetProxy(2, 127.0.0.1:3128)", "SetCredentials(us, pw, 0)"}},
      {"", std::nullopt, {}},  // no proxy: the user name alone does nothing
  };
  for (const Case& c : cases) {
    auto recorder = std::make_shared<RecordingRequest>();
    AutomationObject object;
    object.reference() = recorder;
    HttpRequestOptions options{.proxy = c.proxy,
                               .proxy_user = "us",
                               .proxy_password = "pw",
                               .request_object = &object,
                               .add_default_headers = false};
    if (c.target) options.credentials_target = *c.target;
    http_request("https://h/", options);
    std::vector<std::string> seen;
    for (const std::string& call : recorder->calls) {
      if (call.starts_with("SetProxy") || call.starts_with("SetCredentials") ||
          call.starts_with("SetRequestHeader(Proxy")) {
        seen.push_back(call);
      }
    }
    EXPECT_EQ(seen, c.expected) << "proxy " << c.proxy;
  }
}

TEST_F(HttpRequestTest, ThroughARealProxyWithBasicAuthentication) {
  if (running_under_wine()) {
    GTEST_SKIP() << "Wine's WinHTTP sends no credentials on a proxy's CONNECT and fails the "
                    "secure channel on its 407 (it also opens no tunnel through a proxy on the "
                    "server's host name)";
  }
  tts_test::LocalProxy proxy("tts", "secret1");
  int status = 0;
  Bytes body;
  server_.set_answer("/p", {.body = "through"});
  body = http_request(server_.url("/p"), {.status_code = &status,
                                          .proxy = proxy.address(),
                                          .proxy_user = "tts",
                                          .proxy_password = "secret1"});
  EXPECT_EQ(body, bytes_of("through")) << proxy.log();
  EXPECT_EQ(status, 200);
  // The credentials are used for the proxy and never appear among the headers the server receives.
  EXPECT_EQ(last_request().header("Proxy-Authorization"), "");  // stays with the proxy

  const std::pair<const char*, int> refused[] = {{"wrong", 1}, {"secret1", 0}};
  for (const auto& [password, target] : refused) {
    body = http_request(server_.url("/p"), {.status_code = &status,
                                            .proxy = proxy.address(),
                                            .proxy_user = "tts",
                                            .proxy_password = password,
                                            .credentials_target = target});
    EXPECT_THAT(body, IsEmpty()) << "target " << target;
    EXPECT_EQ(status, 0) << "target " << target;
  }
  EXPECT_EQ(server_.requests().size(), 1u);
}

TEST_F(HttpRequestTest, ASuppliedObjectIsUsedAndStaysWithItsOwner) {
  AutomationObject object;
  ASSERT_TRUE(object_create(object, "WinHttp.WinHttpRequest.5.1"));
  const platform::Component* held = object.reference().get();
  server_.set_answer("/one", {.body = "1"});
  server_.set_answer("/two", {.body = "2"});
  EXPECT_EQ(http_request(server_.url("/one"), {.request_object = &object}), bytes_of("1"));
  EXPECT_EQ(http_request(server_.url("/two"), {.request_object = &object}), bytes_of("2"));
  // The caller's object is reused without being replaced, and a use count of 1 shows that
  // http_request kept no reference after returning.
  EXPECT_EQ(object.reference().get(), held);
  EXPECT_EQ(object.reference().use_count(), 1);
  EXPECT_EQ(object_get_number(object, "Status"), 200);  // still the caller's, still working

  AutomationObject empty;  // supplied but empty: nothing is created, nothing is sent
  int status = -1;
  EXPECT_THAT(http_request(server_.url("/one"), {.status_code = &status, .request_object = &empty}),
              IsEmpty());
  EXPECT_EQ(status, 0);
  EXPECT_TRUE(object_is_empty(empty));
  // Only the two good calls reached the server.
  EXPECT_EQ(server_.requests().size(), 2u);
}

// A supplied object that served a call and is then handed a URL it refuses: a failed exchange,
// nothing sent again, and no second set of default headers piling up on the object.
TEST_F(HttpRequestTest, ASuppliedObjectGivenAnUnusableUrlGivesAFailedExchange) {
  AutomationObject object;
  ASSERT_TRUE(object_create(object, "WinHttp.WinHttpRequest.5.1"));
  server_.set_answer("/one", {.header_lines = {"Set-Cookie: a=1"}, .body = "1"});
  Text headers = "User-Agent: t";
  EXPECT_EQ(http_request(server_.url("/one"), {.headers = &headers, .request_object = &object}),
            bytes_of("1"));
  for (const char* url : {"ftp://127.0.0.1/", "not a url", ""}) {
    SCOPED_TRACE(url);
    // Each unusable URL must reset received cookies, response headers and status, even though the
    // object served a call before.
    Text received = "old", response_headers = "old", block = "User-Agent: t";
    int status = -1;
    Bytes body = http_request(url, {.received_cookies = &received,
                                    .headers = &block,
                                    .response_headers = &response_headers,
                                    .status_code = &status,
                                    .request_object = &object});
    EXPECT_THAT(body, IsEmpty());
    EXPECT_EQ(status, 0);
    EXPECT_EQ(response_headers, "");
    EXPECT_EQ(received, "");
  }
  EXPECT_EQ(server_.requests().size(), 1u);

  // After the failed calls the object still works. The default headers appear once only, and
  // Content-Type is absent because the method is GET.
  EXPECT_EQ(http_request(server_.url("/one"), {.headers = &headers, .request_object = &object}),
            bytes_of("1"));
  EXPECT_THAT(last_request().header_names(),
              ElementsAreArray(tts_test::wire_header_names(
                  {"User-Agent", "Accept", "Referer", "Accept-Language"}, false)));
}

TEST_F(HttpRequestTest, CreationFailureLeavesTheCallersVariablesAlone) {
  // A factory returning null makes object creation fail.
  platform::register_component(platform::HTTP_REQUEST_PROG_ID, "", [] { return nullptr; });
  Text cookies = "Cookie: a=1", received = "r", headers = "h: 1", response_headers = "rh";
  int status = 7;
  Bytes body = http_request(server_.url("/"), {.method = 1,
                                               .cookies = &cookies,
                                               .received_cookies = &received,
                                               .headers = &headers,
                                               .response_headers = &response_headers,
                                               .status_code = &status});
  // The real factory is registered again before any check, so later tests create the real
  // component.
  platform::register_component(platform::HTTP_REQUEST_PROG_ID, "",
                               platform::make_http_request_component);
  EXPECT_THAT(body, IsEmpty());
  // With no object created, none of the caller's variables are touched: status stays 7 and the
  // cookie and header texts keep their values.
  EXPECT_EQ(cookies, "Cookie: a=1");
  EXPECT_EQ(received, "r");
  EXPECT_EQ(headers, "h: 1");
  EXPECT_EQ(response_headers, "rh");
  EXPECT_EQ(status, 7);
  EXPECT_THAT(server_.requests(), IsEmpty());
}

}  // namespace
