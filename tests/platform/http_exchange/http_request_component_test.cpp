// The HTTP request component against a recording HTTPS server and a real proxy on loopback.
#include "platform/http_exchange/http_request_component.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <iostream>

#ifdef _WIN32
#include <windows.h>
#include <psapi.h>
#endif

#include "https_recorder.h"
#include "local_proxy.h"
#include "mute_listener.h"
#include "platform/automation/automation_host.h"
#include "slowdown.h"
#include "wine.h"
#include "wire_headers.h"

namespace {

using platform::InvokeKind;
using platform::Value;
using ::testing::ElementsAreArray;
using ::testing::HasSubstr;
using tts_test::CannedAnswer;
using tts_test::Misbehaviour;

// Wraps a UTF-16 string as a string Value, so tests can pass literal text as an invoke argument.
Value text(std::u16string s) { return Value::make_string(std::move(s)); }
Value number(int n) { return Value::make_int(n); }
// Each byte becomes one UTF-16 unit unchanged, so this is only meant for ASCII text such as
// methods, addresses and URLs.
std::u16string wide(std::string_view ascii) { return {ascii.begin(), ascii.end()}; }

// Written to option 4 by open(); the certificate test reads the same number back through the
// Option property.
constexpr int IGNORE_ALL_CERTIFICATE_ERRORS = 0x3300;

// Uses the steady clock, so a change of the wall clock during a Send cannot shorten or stretch the
// measured time.
long long milliseconds_since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() -
                                                               start)
      .count();
}

// Resident memory now, and its peak since the last reset_peak_memory(), in KiB. Windows keeps no
// peak that can be reset: there the peak is the highest since the process began, which can only
// overstate the growth measured from it.
#ifdef _WIN32
PROCESS_MEMORY_COUNTERS memory_counters() {
  // The counters start zeroed and cb must hold the structure's size before GetProcessMemoryInfo
  // will fill it.
  PROCESS_MEMORY_COUNTERS counters{};
  counters.cb = sizeof counters;
  GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof counters);
  return counters;
}
// WorkingSetSize is in bytes; dividing by 1024 gives the KiB that the Linux branch reads directly.
long long resident_kib() { return static_cast<long long>(memory_counters().WorkingSetSize / 1024); }
long long peak_kib() { return static_cast<long long>(memory_counters().PeakWorkingSetSize / 1024); }
// Nothing to reset here, so peak_kib() keeps the highest figure since the process began.
void reset_peak_memory() {}
#else
// Scans /proc/self/status for the line "field:"; the check for a ':' right after the name keeps a
// longer field that merely starts with it from matching. From "VmRSS:   20480 kB", stoll skips the
// spaces and stops at " kB", giving 20480. Returns -1 when no line matches.
long long status_kib(std::string_view field) {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);) {
    if (line.starts_with(field) && line.size() > field.size() && line[field.size()] == ':') {
      return std::stoll(line.substr(field.size() + 1));
    }
  }
  return -1;
}
long long resident_kib() { return status_kib("VmRSS"); }
long long peak_kib() { return status_kib("VmHWM"); }
// On Linux, writing "5" to clear_refs resets the process's peak resident size (VmHWM) to its
// current one, so a later peak_kib() measures from here.
void reset_peak_memory() { std::ofstream("/proc/self/clear_refs") << "5"; }
#endif

// How much the peak may rise during one exchange: the 16 MiB cap and some room. The address
// sanitizer keeps every freed block resident for a while (the body's earlier, smaller buffers
// and the TLS buffers at both ends), which takes it to several times that figure; the thread
// sanitizer's shadow memory raises it too (TTS_SLOWDOWN).
#if defined(__SANITIZE_ADDRESS__)
constexpr long long PEAK_GROWTH_LIMIT_KIB = 160LL * 1024;
#else
// 48 MiB leaves room above the 16 MiB cap, and it is scaled by TTS_SLOWDOWN for the thread
// sanitizer.
constexpr long long PEAK_GROWTH_LIMIT_KIB = 48LL * 1024 * TTS_SLOWDOWN;
#endif

// Each test gets OLE initialised, a fresh request object and its own recording server, so no
// request state or recorded traffic carries over between tests.
class HttpRequestComponentTest : public ::testing::Test {
 protected:
  // OLE is initialised before create_object; a failed ASSERT here stops the test before its body
  // runs.
  void SetUp() override {
    platform::ole_initialize();
    request_ = platform::create_object("winhttp.winhttprequest.5.1");
    ASSERT_NE(request_, nullptr);
  }
  void TearDown() override { platform::ole_uninitialize(); }

  // Looks the member up by name and kind and returns false when none exists. The result is still
  // copied to out when the invoke fails, so out then holds whatever the member left in it.
  bool invoke(std::string_view name, InvokeKind kind, std::vector<Value> args,
              Value* out = nullptr) {
    const platform::Member* member = platform::find_member(*request_, name, kind);
    if (member == nullptr) return false;
    Value result;
    bool ok = member->invoke(*request_, args, result);
    if (out) *out = result;
    return ok;
  }
  // A method call whose result is discarded; only success or failure counts.
  bool call(std::string_view name, std::vector<Value> args = {}) {
    return invoke(name, InvokeKind::method, std::move(args));
  }
  // A property read; a missing member or failed read gives a default Value, which tests then
  // compare against.
  Value get(std::string_view name, std::vector<Value> args = {}) {
    Value result;
    invoke(name, InvokeKind::property_get, std::move(args), &result);
    return result;
  }
  // Option is an indexed property: the index goes first, then the new value.
  bool set_option(int index, Value value) {
    return invoke("Option", InvokeKind::property_put, {number(index), std::move(value)});
  }
  // Opens a request that accepts the test server's throwaway certificate.
  bool open(std::string_view method, const std::string& url) {
    // The third argument false opens a synchronous request. Because of the &&, the certificate
    // option is set only when Open succeeded.
    return call("Open", {text(wide(method)), text(wide(url)), Value::make_bool(false)}) &&
           set_option(4, number(IGNORE_ALL_CERTIFICATE_ERRORS));
  }
  // An empty string when the call fails, which expect_failed_exchange relies on.
  std::u16string all_headers() {
    Value result;
    invoke("GetAllResponseHeaders", InvokeKind::method, {}, &result);
    return result.string;
  }
  // The state after a failed Send or a refused Open: status 0, no body and no response headers at
  // all.
  void expect_failed_exchange() {
    EXPECT_EQ(get("Status").int32, 0);
    EXPECT_TRUE(get("ResponseBody").bytes.empty());
    EXPECT_EQ(all_headers(), u"");
  }

  // A Send that the server's answer must fail within [min_ms, max_ms) and within the memory
  // limit, with the time-outs all at timeout_ms.
  struct BoundedFailure {
    // Both the server route for the canned answer and the label in the trace and printed line.
    const char* path;
    CannedAnswer answer;
    // Applied to all four SetTimeouts arguments.
    int timeout_ms;
    // Half-open bounds: elapsed must be at least min_ms and below max_ms.
    long long min_ms, max_ms;
  };
  void expect_bounded_failure(const BoundedFailure& c) {
    SCOPED_TRACE(c.path);
    server_.set_answer(c.path, c.answer);
    ASSERT_TRUE(open("GET", server_.url(c.path)));
    const int t = c.timeout_ms;
    EXPECT_TRUE(call("SetTimeouts", {number(t), number(t), number(t), number(t)}));
    // Resident size is read before the peak is reset, so growth is peak minus this figure. On
    // Windows the peak is never reset, which can only make the growth look larger.
    const long long resident = resident_kib();
    reset_peak_memory();
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(call("Send"));
    const long long elapsed = milliseconds_since(start);
    // For example, 30000 KiB resident and a peak of 52000 KiB give 22000 KiB growth, within the 48
    // MiB limit without sanitizers.
    const long long growth_kib = peak_kib() - resident;
    EXPECT_GE(elapsed, c.min_ms);
    EXPECT_LT(elapsed, c.max_ms);
    EXPECT_LT(growth_kib, PEAK_GROWTH_LIMIT_KIB);
    expect_failed_exchange();
    // Printed on success too, so the real time and memory of each failure show in the log next to
    // its limits.
    std::cout << c.path << ": failed after " << elapsed << " ms, peak memory +" << growth_kib
              << " KiB\n";
  }

  // Records every request that reaches it and serves the answers registered with set_answer for
  // each path.
  tts_test::HttpsRecorder server_;
  platform::ObjectRef request_;
};

TEST_F(HttpRequestComponentTest, HeadersGoOnTheWireInOrderAsGivenAndATextBodyAsUtf8) {
  ASSERT_TRUE(open("POST", server_.url("/form")));
  EXPECT_TRUE(call("SetRequestHeader", {text(u"x-LOWER"), text(u" padded ")}));
  EXPECT_TRUE(call("SetRequestHeader", {text(u"Accept"), text(u"*/*")}));
  EXPECT_TRUE(call("SetRequestHeader", {text(u"Cookie"), text(u"")}));
  EXPECT_TRUE(call("SetRequestHeader", {text(u"Content-Type"), text(u"text/plain")}));
  // The text body goes out as UTF-8: "a=" is 2 bytes and each of the two characters 3 more, 8
  // bytes in all, the length given to wire_header_lines.
  EXPECT_TRUE(call("Send", {text(u"a=\u4e2d\u6587")}));

  ASSERT_EQ(server_.requests().size(), 1u);
  const tts_test::RecordedRequest wire = server_.requests()[0];
  EXPECT_EQ(wire.method, "POST");
  EXPECT_EQ(wire.target, "/form");
  // Nothing of the transport's own beyond Host, the length and (WinHTTP) the connection's
  // keep-alive: no Expect, no default type, no user agent.
  EXPECT_THAT(
      wire.header_lines,
      ElementsAreArray(tts_test::wire_header_lines(
          "127.0.0.1:" + std::to_string(server_.port()),
          {"x-LOWER:  padded ", "Accept: */*", "Cookie:", "Content-Type: text/plain"}, "8")));
  // E4 B8 AD and E6 96 87 are the UTF-8 forms of U+4E2D and U+6587.
  EXPECT_EQ(wire.body, "a=\xE4\xB8\xAD\xE6\x96\x87");
  EXPECT_EQ(get("Status").int32, 200);
}

TEST_F(HttpRequestComponentTest, AByteBodyGoesOutAsItIs) {
  ASSERT_TRUE(open("PUT", server_.url("/bytes")));
  // The zero bytes at both ends show that a byte body is not cut short at a NUL.
  std::vector<std::uint8_t> bytes = {0x00, 0xFF, 0x80, 'a', 0x00};
  EXPECT_TRUE(call("Send", {Value::make_bytes(bytes)}));
  ASSERT_EQ(server_.requests().size(), 1u);
  EXPECT_EQ(server_.requests()[0].method, "PUT");
  EXPECT_EQ(server_.requests()[0].body, std::string("\0\xFF\x80"
                                                    "a\0",
                                                    5));
  // Unlike a text body with a type set by the caller, nothing adds a Content-Type for raw bytes.
  EXPECT_EQ(server_.requests()[0].header("Content-Type"), "");
}

TEST_F(HttpRequestComponentTest, ARefusedHeaderFailsOnlyItsOwnCall) {
  ASSERT_TRUE(open("GET", server_.url("/")));
  // An empty name, one with a space, one with a colon and one outside ASCII are all refused; the
  // trace shows the size because a UTF-16 string does not stream into the message.
  for (std::u16string name : {u"", u"Bad Name", u"X:Y", u"\u4e2d"}) {
    EXPECT_FALSE(call("SetRequestHeader", {text(name), text(u"v")})) << "name: " << name.size();
  }
  // A CR LF in the value is refused, so no second header can be smuggled onto the wire.
  EXPECT_FALSE(call("SetRequestHeader", {text(u"X-Split"), text(u"a\r\nInjected: 1")}));
  // Earlier refusals leave the request usable: this header is accepted and is the only one of the
  // caller's that reaches the server.
  EXPECT_TRUE(call("SetRequestHeader", {text(u"X-After"), text(u"1")}));
  EXPECT_TRUE(call("Send"));
  ASSERT_EQ(server_.requests().size(), 1u);
  EXPECT_THAT(server_.requests()[0].header_names(),
              ElementsAreArray(tts_test::wire_header_names({"X-After"}, false)));
}

// Before any Open, header and Send calls fail.
TEST_F(HttpRequestComponentTest, CallsBeforeOpenAndAsynchronousOpenAreRefused) {
  EXPECT_FALSE(call("SetRequestHeader", {text(u"A"), text(u"1")}));
  EXPECT_FALSE(call("Send"));
  // Asynchronous Open and a non-http scheme are refused; Open with only two arguments succeeds.
  EXPECT_FALSE(call("Open", {text(u"GET"), text(wide(server_.url())), Value::make_bool(true)}));
  EXPECT_FALSE(call("Open", {text(u"GET"), text(u"ftp://127.0.0.1/")}));
  EXPECT_TRUE(call("Open", {text(u"GET"), text(wide(server_.url()))}));  // async left out
}

TEST_F(HttpRequestComponentTest, CertificatesAreVerifiedUnlessTheErrorsAreIgnored) {
  // Without option 4 the default 0 applies, so the throwaway certificate fails verification and no
  // request reaches the server.
  ASSERT_TRUE(call("Open", {text(u"GET"), text(wide(server_.url())), Value::make_bool(false)}));
  EXPECT_EQ(get("Option", {number(4)}).int32, 0);
  EXPECT_FALSE(call("Send"));
  expect_failed_exchange();
  EXPECT_TRUE(server_.requests().empty());

  // Setting the option on the same open request lets the next Send pass the handshake.
  EXPECT_TRUE(set_option(4, number(IGNORE_ALL_CERTIFICATE_ERRORS)));
  EXPECT_EQ(get("Option", {number(4)}).int32, IGNORE_ALL_CERTIFICATE_ERRORS);
  EXPECT_TRUE(call("Send"));
  EXPECT_EQ(get("Status").int32, 200);
}

// Every request object makes a connection of its own, but a later one to the same server resumes
// the TLS session of an earlier one, as long as it checks certificates the same way.
TEST_F(HttpRequestComponentTest, LaterRequestsResumeTheTlsSessionMadeWithTheSameChecks) {
  if (running_under_wine()) GTEST_SKIP() << "Wine's secure channel resumes no TLS session";
  for (int i = 0; i < 2; ++i) {
    // A new object for each request, so any reuse can only come from TLS session resumption.
    request_ = platform::create_object("WinHttp.WinHttpRequest.5.1");
    ASSERT_TRUE(open("GET", server_.url()) && call("Send"));
  }
  const std::vector<tts_test::RecordedRequest> requests = server_.requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_FALSE(requests[0].resumed_tls_session);
  EXPECT_TRUE(requests[1].resumed_tls_session);

  // The session was made without checks: a request that checks must not slip past them on it.
  request_ = platform::create_object("WinHttp.WinHttpRequest.5.1");
  // This request keeps certificate checks on; Send must fail and the server count stay at 2.
  ASSERT_TRUE(call("Open", {text(u"GET"), text(wide(server_.url())), Value::make_bool(false)}));
  EXPECT_FALSE(call("Send"));
  EXPECT_EQ(server_.requests().size(), 2u);
}

TEST_F(HttpRequestComponentTest, ResponseHeadersStatusAndText) {
  // The body D6 D0 CE C4 is code page 936 bytes, and the charset in Content-Type tells
  // ResponseText how to decode them.
  server_.set_answer("/gbk", {.status = 404,
                              .reason = "Not Found",
                              .header_lines = {"Content-Type: text/plain; charset=GBK",
                                               "Set-Cookie: a=1; Path=/", "X-Spaced:   v  "},
                              .body = "\xD6\xD0\xCE\xC4"});
  ASSERT_TRUE(open("GET", server_.url("/gbk")));
  EXPECT_TRUE(call("Send"));
  EXPECT_EQ(get("Status").int32, 404);
  EXPECT_EQ(get("StatusText").string, u"Not Found");
  EXPECT_EQ(get("ResponseBody").bytes, (std::vector<std::uint8_t>{0xD6, 0xD0, 0xCE, 0xC4}));
  EXPECT_EQ(get("ResponseText").string, u"\u4e2d\u6587");
  // The padding of X-Spaced is trimmed to "v", Content-Length follows the given headers, and lines
  // are joined by CR LF with none after the last.
  EXPECT_EQ(all_headers(),
            u"Content-Type: text/plain; charset=GBK\r\nSet-Cookie: a=1; Path=/\r\n"
            u"X-Spaced: v\r\nContent-Length: 4");
  Value header;
  // The name lookup ignores case: "set-cookie" finds Set-Cookie.
  EXPECT_TRUE(invoke("GetResponseHeader", InvokeKind::method, {text(u"set-cookie")}, &header));
  EXPECT_EQ(header.string, u"a=1; Path=/");
  // A header absent from the answer fails the call instead of giving an empty string.
  EXPECT_FALSE(invoke("GetResponseHeader", InvokeKind::method, {text(u"X-None")}, &header));
}

TEST_F(HttpRequestComponentTest, RedirectsAreFollowedUnlessOptionSixIsOff) {
  server_.set_answer("/from", {.status = 302,
                               .reason = "Found",
                               .header_lines = {"Location: /to", "X-Hop: 1"},
                               .body = "moved"});
  server_.set_answer("/to", {.header_lines = {"X-Final: 1"}, .body = "arrived"});

  ASSERT_TRUE(open("GET", server_.url("/from")));
  // Option 6 reads true before anything sets it.
  EXPECT_EQ(get("Option", {number(6)}).boolean, true);
  EXPECT_TRUE(call("Send"));
  EXPECT_EQ(get("Status").int32, 200);
  EXPECT_EQ(get("ResponseText").string, u"arrived");
  // After a followed redirect only the final answer's headers remain; X-Hop and Location are gone.
  EXPECT_EQ(all_headers(), u"X-Final: 1\r\nContent-Length: 7");

  ASSERT_TRUE(open("GET", server_.url("/from")));
  // With redirects off the 302 itself is the result.
  EXPECT_TRUE(set_option(6, number(0)));
  EXPECT_TRUE(call("Send"));
  EXPECT_EQ(get("Status").int32, 302);
  EXPECT_EQ(get("ResponseText").string, u"moved");
  EXPECT_NE(all_headers().find(u"Location: /to"), std::u16string::npos);
  // Three requests: /from and /to for the first Send, /from alone for the second.
  EXPECT_EQ(server_.requests().size(), 3u);
}

// The receive limit holds while the server is silent before answering, mid-body and in the TLS
// handshake; a closed connection or a refused port fails at once. Every failure leaves status 0
// and an empty body.
TEST_F(HttpRequestComponentTest, BrokenExchangesFailWithinTheirLimits) {
  struct Case {
    const char* path;
    Misbehaviour misbehaviour;
    int max_ms;
  };
  // Every case sets 1000 ms time-outs; the silent and stalled cases must then take at least 900
  // ms, while a closed connection must fail within 500.
  const Case cases[] = {{"/silent", Misbehaviour::silent, 2000},
                        {"/stall", Misbehaviour::stall_mid_body, 2000},
                        {"/closed", Misbehaviour::close_mid_body, 500}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    server_.set_answer(c.path, {.body = std::string(4096, 'x'), .misbehaviour = c.misbehaviour});
    ASSERT_TRUE(open("GET", server_.url(c.path)));
    EXPECT_TRUE(call("SetTimeouts", {number(1000), number(1000), number(1000), number(1000)}));
    auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(call("Send"));
    auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now() - start);
    EXPECT_LT(elapsed.count(), c.max_ms);
    // A closed connection fails as soon as it closes, so it gets no lower bound.
    if (c.misbehaviour != Misbehaviour::close_mid_body) {
      EXPECT_GE(elapsed.count(), 900);
    }
    expect_failed_exchange();
  }

  // The TCP connection stands; no TLS answer ever comes.
  tts_test::MuteListener mute;
  // The listener accepts the TCP connection but never answers, so the exchange waits inside the
  // TLS handshake.
  ASSERT_TRUE(open("GET", "https://127.0.0.1:" + std::to_string(mute.port()) + "/"));
  // Only the second time-out is long; the 2000 ms bound shows that the silent handshake is cut by
  // one of the 1000 ms ones.
  EXPECT_TRUE(call("SetTimeouts", {number(1000), number(5000), number(1000), number(1000)}));
  auto mute_start = std::chrono::steady_clock::now();
  EXPECT_FALSE(call("Send"));
  EXPECT_LT(std::chrono::steady_clock::now() - mute_start, std::chrono::milliseconds(2000));
  expect_failed_exchange();

  // Nothing listens on this port, so the connection is refused and must fail in under 500 ms.
  int closed_port = tts_test::free_loopback_port();
  ASSERT_TRUE(open("GET", "https://127.0.0.1:" + std::to_string(closed_port) + "/"));
  auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(call("Send"));
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(500));
  expect_failed_exchange();
}

// What no server can stretch: the time-out as a deadline for the whole answer (a drip keeps every
// pause short) and 16 MiB for head and body together, cut off as soon as it is passed.
TEST_F(HttpRequestComponentTest,
       AnswersThatOutlastTheTimeOutOrPassTheCapFailInBoundedTimeAndMemory) {
  const std::string body(100, 'x');
  // Each drip pause is shorter than the time-out, yet the whole answer must end near it: 2000 ms
  // gives a failure between 1900 and 3000. The flood cases allow 15000 ms but must fail within
  // 5000 because of the size cap; 16777217 announces one byte more than 16 MiB, which is 16777216.
  const BoundedFailure cases[] = {
      {"/drip-1s", {.body = body, .misbehaviour = Misbehaviour::drip}, 2000, 1900, 3000},
      {"/drip-200ms",
       {.body = body, .misbehaviour = Misbehaviour::drip, .drip_interval_ms = 200},
       1000,
       900,
       2000},
      {"/flood-body", {.body = body, .misbehaviour = Misbehaviour::flood_body}, 15000, 0, 5000},
      {"/flood-announced",
       {.header_lines = {"Content-Length: 16777217"},
        .body = body,
        .misbehaviour = Misbehaviour::flood_body},
       15000,
       0,
       5000},
  };
  for (const BoundedFailure& c : cases) expect_bounded_failure(c);
}

TEST_F(HttpRequestComponentTest, AnEndlessHeadFailsInBoundedTimeAndMemory) {
  if (running_under_wine()) {
    GTEST_SKIP() << "Wine's WinHTTP sets no limit on a response's head (Windows' is "
                    "WINHTTP_OPTION_MAX_RESPONSE_HEADER_SIZE): it reads until the deadline";
  }
  // The head is flooded instead of the body; the same 5000 ms and memory bounds apply.
  expect_bounded_failure({"/flood-head",
                          {.body = std::string(100, 'x'), .misbehaviour = Misbehaviour::flood_head},
                          15000,
                          0,
                          5000});
}

TEST_F(HttpRequestComponentTest, AnAnswerUnderTheCapArrivesWhole) {
  // 15 << 20 is 15 MiB, 1 MiB under the cap, so it must arrive complete.
  server_.set_answer("/large", {.body = std::string(std::size_t{15} << 20, 'y')});
  ASSERT_TRUE(open("GET", server_.url("/large")));
  EXPECT_TRUE(call("Send"));
  EXPECT_EQ(get("Status").int32, 200);
  EXPECT_EQ(get("ResponseBody").bytes.size(), std::size_t{15} << 20);
}

// Once a request went out under TLS, a redirect may not carry it on in plain text: the exchange
// fails without connecting there. A redirect to https elsewhere is followed.
TEST_F(HttpRequestComponentTest, ARedirectFromHttpsToPlainHttpIsNotFollowed) {
  // Only the plain-text target; was_reached() tells whether any connection came to it.
  tts_test::MuteListener plain;
  const std::string plain_url = "http://127.0.0.1:" + std::to_string(plain.port()) + "/";
  server_.set_answer(
      "/down", {.status = 302, .reason = "Found", .header_lines = {"Location: " + plain_url}});
  ASSERT_TRUE(open("GET", server_.url("/down")));
  EXPECT_TRUE(call("SetTimeouts", {number(1000), number(1000), number(1000), number(1000)}));
  EXPECT_FALSE(call("Send"));
  expect_failed_exchange();
  // The redirect was refused before any connection, not after one failed.
  EXPECT_FALSE(plain.was_reached());

  // A redirect to another path on the same https server is followed.
  server_.set_answer(
      "/across",
      {.status = 302, .reason = "Found", .header_lines = {"Location: " + server_.url("/to")}});
  server_.set_answer("/to", {.body = "arrived"});
  ASSERT_TRUE(open("GET", server_.url("/across")));
  EXPECT_TRUE(call("Send"));
  EXPECT_EQ(get("ResponseText").string, u"arrived");
}

// A refused Open still starts afresh: the earlier request is not sent again, and its answer and
// headers are gone.
TEST_F(HttpRequestComponentTest, ARefusedOpenDropsTheEarlierRequest) {
  // Each pass makes one good exchange, then a refused Open; three passes give three requests in
  // all.
  for (std::u16string url : {u"ftp://127.0.0.1/", u"not a url", u""}) {
    ASSERT_TRUE(open("GET", server_.url("/first")));
    EXPECT_TRUE(call("SetRequestHeader", {text(u"X-First"), text(u"1")}));
    EXPECT_TRUE(call("Send"));
    EXPECT_EQ(get("Status").int32, 200);

    // A refused Open clears the earlier exchange's status, body and headers.
    EXPECT_FALSE(call("Open", {text(u"GET"), text(url), Value::make_bool(false)}));
    expect_failed_exchange();
    // With no request open, header and Send calls fail, so the earlier request is not sent again.
    EXPECT_FALSE(call("SetRequestHeader", {text(u"X-Second"), text(u"1")}));
    EXPECT_FALSE(call("Send"));
    expect_failed_exchange();
  }
  EXPECT_EQ(server_.requests().size(), 3u);
}

TEST_F(HttpRequestComponentTest, ServerCredentialsAnswerTheChallenge) {
  // The first answer is a Basic challenge; credentials set beforehand are sent only in reply to
  // it.
  server_.set_answer("/private", {.status = 401,
                                  .reason = "Unauthorized",
                                  .header_lines = {"WWW-Authenticate: Basic realm=\"t\""}});
  ASSERT_TRUE(open("GET", server_.url("/private")));
  // 0 is the value used for server credentials here and 1 for the proxy below; 7 is refused.
  EXPECT_TRUE(call("SetCredentials", {text(u"user"), text(u"pw"), number(0)}));
  EXPECT_FALSE(call("SetCredentials", {text(u"user"), text(u"pw"), number(7)}));
  EXPECT_TRUE(call("Send"));
  std::vector<tts_test::RecordedRequest> requests = server_.requests();
  // Two requests: the first without credentials draws the 401, the second carries them.
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0].header("Authorization"), "");
  EXPECT_EQ(requests[1].header("Authorization"), "Basic dXNlcjpwdw==");  // user:pw
}

// The same fixture with a proxy that requires Basic credentials in front of the recording server.
class HttpRequestThroughProxyTest : public HttpRequestComponentTest {
 protected:
  // The order is SetProxy, Open, then credentials and header, each step optional by an empty
  // argument; only Send's result is returned.
  bool send_through_proxy(const std::u16string& user, const std::u16string& password,
                          const std::u16string& authorization) {
    // The first argument of SetProxy is 2, given with the proxy's address.
    EXPECT_TRUE(call("SetProxy", {number(2), text(wide(proxy_.address()))}));
    EXPECT_TRUE(open("GET", server_.url("/via")));
    if (!user.empty()) {
      EXPECT_TRUE(call("SetCredentials", {text(user), text(password), number(1)}));
    }
    if (!authorization.empty()) {
      EXPECT_TRUE(call("SetRequestHeader", {text(u"Proxy-Authorization"), text(authorization)}));
    }
    return call("Send");
  }

  // The proxy accepts only this user and password.
  tts_test::LocalProxy proxy_{"proxyuser", "secret"};
};

TEST_F(HttpRequestThroughProxyTest, CredentialsOrTheHeaderOpenTheProxy) {
  if (running_under_wine()) {
    GTEST_SKIP() << "Wine's WinHTTP sends no credentials on a proxy's CONNECT and fails the "
                    "secure channel on its 407 (it also opens no tunnel through a proxy on the "
                    "server's host name)";
  }
  const std::u16string good = u"Basic cHJveHl1c2VyOnNlY3JldA==";  // proxyuser:secret
  struct Case {
    std::u16string user, password, authorization;
    bool passes;
  };
  // Credentials, the header, or both pass; a wrong password or nothing at all is refused.
  const Case cases[] = {{u"proxyuser", u"secret", u"", true},
                        {u"", u"", good, true},
                        {u"proxyuser", u"secret", good, true},
                        {u"proxyuser", u"wrong", u"", false},
                        {u"", u"", u"", false}};
  for (const Case& c : cases) {
    // Traced by sizes, as the UTF-16 strings do not stream into the message.
    SCOPED_TRACE(testing::Message()
                 << "user " << c.user.size() << " header " << c.authorization.size());
    size_t before = server_.requests().size();
    EXPECT_EQ(send_through_proxy(c.user, c.password, c.authorization), c.passes) << proxy_.log();
    // A refused proxy leaves status 0, and the server's count only grows when the case passes.
    EXPECT_EQ(get("Status").int32, c.passes ? 200 : 0);
    EXPECT_EQ(server_.requests().size(), before + (c.passes ? 1 : 0));
  }
  // The proxy's credentials stay with the proxy.
  for (const tts_test::RecordedRequest& request : server_.requests()) {
    // Neither credentials nor the caller's Proxy-Authorization header reach the target server.
    EXPECT_EQ(request.header("Proxy-Authorization"), "");
  }
  // HTTPS goes through the proxy as a CONNECT tunnel.
  EXPECT_THAT(proxy_.log(), HasSubstr("CONNECT"));
}

}  // namespace
