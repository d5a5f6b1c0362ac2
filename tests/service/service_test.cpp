// The service over real HTTPS, in this process on ports the system picks: answers, audio that an
// independent decoder plays from the address given out, the store, the queue, byte ranges, and
// every voice of the table.
#include <gtest/gtest.h>
#include <httplib.h>
#include <mpg123.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <future>
#include <memory>
#include <set>
#include <thread>

#include "service/tts_server.h"
#include "service/voices.h"
#include "tests/http_server/raw_connection.h"

namespace service {
namespace {

// What decode_mp3 measures: seconds is the sample count divided by the rate the stream reports.
struct Decoded {
  double seconds = 0;
  int peak = 0;  // largest absolute sample
};

// Decodes a whole MP3 with libmpg123 into 16-bit samples. Fails the test when it cannot.
Decoded decode_mp3(const std::string& mp3) {
  // Frees the handle on every return, failing ones included.
  struct Deleter {
    void operator()(mpg123_handle* handle) const { mpg123_delete(handle); }
  };
  int error = 0;
  std::unique_ptr<mpg123_handle, Deleter> handle(mpg123_new(nullptr, &error));
  Decoded decoded;
  // The comma operator returns the empty Decoded after recording the failure, so 0 s and a peak of
  // 0 also fail the caller's own checks.
  if (!handle) return ADD_FAILURE() << "mpg123_new", decoded;
  mpg123_handle* mh = handle.get();
  mpg123_param(mh, MPG123_ADD_FLAGS, MPG123_QUIET, 0);
  // Every output format is cleared, then only mono signed 16-bit is allowed at each rate the
  // library knows. Each output short is then one sample, and done / sizeof(short) counts samples.
  mpg123_format_none(mh);
  const long* rates = nullptr;
  std::size_t rate_count = 0;
  mpg123_rates(&rates, &rate_count);
  for (std::size_t i = 0; i < rate_count; ++i)
    mpg123_format(mh, rates[i], MPG123_MONO, MPG123_ENC_SIGNED_16);
  // In feed mode, the bytes are handed to mpg123_decode instead of being read from a file.
  if (mpg123_open_feed(mh) != MPG123_OK) return ADD_FAILURE() << "mpg123_open_feed", decoded;
  long rate = 0;
  std::size_t samples = 0;
  std::vector<short> out(8192);
  const auto* input = reinterpret_cast<const unsigned char*>(mp3.data());
  std::size_t input_size = mp3.size();
  // The first call feeds the whole file. Later calls pass no input and only drain what is already
  // decoded, until the library asks for more or reports the end.
  for (;;) {
    std::size_t done = 0;
    const int status =
        mpg123_decode(mh, input, input_size, reinterpret_cast<unsigned char*>(out.data()),
                      out.size() * sizeof(short), &done);
    input = nullptr;
    input_size = 0;
    // The rate is taken when the stream announces its format.
    if (status == MPG123_NEW_FORMAT) {
      int channels = 0, encoding = 0;
      mpg123_getformat(mh, &rate, &channels, &encoding);
    }
    for (std::size_t i = 0; i < done / sizeof(short); ++i)
      decoded.peak = std::max(decoded.peak, std::abs(int{out[i]}));
    samples += done / sizeof(short);
    // NEED_MORE here means the fed file is used up, the normal end in feed mode. Example: 24,000
    // samples at 16,000 Hz give 1.5 s.
    if (status == MPG123_NEED_MORE || status == MPG123_DONE) break;
    // Any other status is a decoding error; the result comes back with seconds still 0.
    if (status != MPG123_OK && status != MPG123_NEW_FORMAT)
      return ADD_FAILURE() << "mpg123 status " << status, decoded;
  }
  EXPECT_GT(rate, 0);
  if (rate > 0) decoded.seconds = static_cast<double>(samples) / static_cast<double>(rate);
  return decoded;
}

// One server serves the whole suite on a thread of its own, and each test gets a fresh HTTPS
// client. The statics are raw pointers, created in SetUpTestSuite and deleted in
// TearDownTestSuite.
class ServiceTest : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    // The data folder is named after the process, so concurrent runs of the suite do not share a
    // store.
    folder_ = new std::filesystem::path(std::filesystem::temp_directory_path() /
                                        ("tts-service-test-" + std::to_string(::getpid())));
    std::string error;
    // Port 0 lets the system choose. release hands ownership to server_, which TearDownTestSuite
    // deletes. A failure here leaves server_ null, which every SetUp then reports.
    server_ = TtsServer::create({.port = 0, .data_folder = *folder_}, error).release();
    ASSERT_NE(server_, nullptr) << error;
    thread_ = new std::thread([] { server_->run(); });
  }
  static void TearDownTestSuite() {
    if (server_ != nullptr) {
      server_->stop();
      thread_->join();
    }
    // Deleting null pointers does nothing, so this also holds when the server could not be
    // created.
    delete thread_;
    delete server_;
    std::filesystem::remove_all(*folder_);
    delete folder_;
  }

  void SetUp() override {
    ASSERT_NE(server_, nullptr);
    // Each test gets a new client, so headers a test sets, such as Host below, do not reach the
    // next test.
    client_ = std::make_unique<httplib::SSLClient>("localhost", server_->port());
    // The client is given no certificate to check the service's own against, so verification stays
    // off.
    client_->enable_server_certificate_verification(false);
    client_->set_read_timeout(60, 0);  // a 5,000-character text on a busy machine takes seconds
  }

  // POSTs the body exactly as given, as the program does; fails the test on a transport error.
  httplib::Result post(const std::string& body) {
    // The body goes out exactly as given, so raw texts with '&', '%' or CRLF reach the service
    // unchanged.
    auto result = client_->Post("/functions/tts/text", body, "application/x-www-form-urlencoded");
    EXPECT_TRUE(result) << httplib::to_string(result.error());
    return result;
  }

  // The audio address that a successful answer carries.
  std::string synthesize(const std::string& body) {
    const auto result = post(body);
    if (!result) return "";
    EXPECT_EQ(result->status, 200);
    const std::string prefix = R"({"code":0,"data":")";
    EXPECT_TRUE(result->body.starts_with(prefix)) << result->body;
    if (!result->body.starts_with(prefix)) return "";
    return result->body.substr(prefix.size(), result->body.size() - prefix.size() - 2);
  }

  // GETs an address the service gave out: plain HTTP on the audio port, as a browser would.
  std::string fetch_audio(const std::string& address) {
    // The address must begin with the audio prefix; only its path from "/audio/" on is requested,
    // over plain HTTP.
    EXPECT_TRUE(address.starts_with(server_->audio_prefix())) << address;
    httplib::Client audio("localhost", server_->audio_port());
    const auto result = audio.Get(address.substr(address.find("/audio/")));
    EXPECT_TRUE(result);
    if (!result) return "";
    EXPECT_EQ(result->status, 200);
    EXPECT_EQ(result->get_header_value("Content-Type"), "audio/mpeg");
    return result->body;
  }

  // The text goes in unencoded, as the program sends it; the defaults are voice Ruoxi, volume 50
  // and speech rate 0.
  static std::string body(std::string_view text, std::string_view voice = "Ruoxi", int volume = 50,
                          int rate = 0) {
    return "value=" + std::string(text) + "&voice=" + std::string(voice) +
           "&volume=" + std::to_string(volume) + "&speech_rate=" + std::to_string(rate) +
           "&pitch_rate=0&type=1";
  }

  static std::filesystem::path* folder_;
  static TtsServer* server_;
  static std::thread* thread_;
  std::unique_ptr<httplib::SSLClient> client_;
};

std::filesystem::path* ServiceTest::folder_ = nullptr;
TtsServer* ServiceTest::server_ = nullptr;
std::thread* ServiceTest::thread_ = nullptr;

TEST_F(ServiceTest, AnswersWithAPlainLoopbackAddressWhoseAudioDecodes) {
  const std::string address = synthesize(body("我是一只小小鸟"));
  const std::string expected_prefix =
      "http://localhost:" + std::to_string(server_->audio_port()) + "/audio/";
  EXPECT_TRUE(address.starts_with(expected_prefix)) << address;
  EXPECT_TRUE(address.ends_with(".mp3")) << address;
  EXPECT_NE(server_->audio_port(), server_->port());
  const Decoded decoded = decode_mp3(fetch_audio(address));
  // More than half a second, with a peak above 1000 out of 32767, rules out an empty or silent
  // file.
  EXPECT_GT(decoded.seconds, 0.5);
  EXPECT_GT(decoded.peak, 1000);

  // The address names the host the service was started for, whatever a request says.
  for (const char* host : {"evil.example", "tts.example:8443", "[::1]:1"}) {
    // Each Host header, odd ones included, must give back the very same address.
    client_->set_default_headers({{"Host", host}});
    EXPECT_EQ(synthesize(body("我是一只小小鸟")), address) << host;
  }
  // The audio port serves audio and nothing else: the synthesis endpoint stays HTTPS.
  httplib::Client plain("localhost", server_->audio_port());
  const auto refused =
      plain.Post("/functions/tts/text", body("你好"), "application/x-www-form-urlencoded");
  ASSERT_TRUE(refused);
  EXPECT_EQ(refused->status, 404);
}

TEST_F(ServiceTest, DurationGrowsWithTheTextAndFollowsTheRate) {
  // Three ratios are checked. A longer text lasts over twice as long. Speech rate -500 lasts over
  // 2.5 times as long as rate 500. Volume 100 peaks over 4 times higher than volume 5.
  const double short_text = decode_mp3(fetch_audio(synthesize(body("你好")))).seconds;
  const double long_text =
      decode_mp3(fetch_audio(synthesize(body("你好，今天天气很好，我们一起去公园散步吧。"))))
          .seconds;
  EXPECT_GT(long_text, short_text * 2) << short_text << " " << long_text;

  const std::string sentence = "今天天气很好，我们一起去公园散步吧。";
  const double slow =
      decode_mp3(fetch_audio(synthesize(body(sentence, "Ruoxi", 50, -500)))).seconds;
  const double fast = decode_mp3(fetch_audio(synthesize(body(sentence, "Ruoxi", 50, 500)))).seconds;
  EXPECT_GT(slow, fast * 2.5) << slow << " " << fast;

  const int quiet = decode_mp3(fetch_audio(synthesize(body(sentence, "Ruoxi", 5)))).peak;
  const int loud = decode_mp3(fetch_audio(synthesize(body(sentence, "Ruoxi", 100)))).peak;
  EXPECT_GT(loud, quiet * 4) << quiet << " " << loud;
}

TEST_F(ServiceTest, ARepeatedRequestComesFromTheStore) {
  // The pid makes the text this run's own, so the first request is a synthesis and the counter can
  // tell store hits from new syntheses.
  const std::string text = "重复的请求 " + std::to_string(::getpid());
  const std::string first = synthesize(body(text));
  // A store hit must leave this counter where it was.
  const std::size_t syntheses = server_->syntheses();
  EXPECT_EQ(synthesize(body(text)), first);
  EXPECT_EQ(server_->syntheses(), syntheses);
  // The same text percent-encoded, as a browser sends it, is the same request.
  EXPECT_EQ(synthesize("voice=Ruoxi&value=%E9%87%8D%E5%A4%8D%E7%9A%84%E8%AF%B7%E6%B1%82+" +
                       std::to_string(::getpid()) + "&volume=50&speech_rate=0&pitch_rate=0"),
            first);
  EXPECT_EQ(server_->syntheses(), syntheses);
  // The same text in another voice is another request, so it makes exactly one new synthesis.
  synthesize(body(text, "Harry"));
  EXPECT_EQ(server_->syntheses(), syntheses + 1);
}

TEST_F(ServiceTest, TheProgramsRawTextWithFormCharactersIsSpokenWhole) {
  // The whole raw text, with '&', '=', '%', '+' and CRLF, must be spoken. Its audio lasts more
  // than twice as long as that of "a", which is all a cut at the first '&' would leave.
  const std::string raw = synthesize(body("a&b=c 50%+1\r\n第二行"));
  const std::string cut = synthesize(body("a"));
  EXPECT_NE(raw, cut);
  EXPECT_GT(decode_mp3(fetch_audio(raw)).seconds, decode_mp3(fetch_audio(cut)).seconds * 2);
}

TEST_F(ServiceTest, BadInputGetsACodeAndAChineseMessageWithStatus200) {
  // The bodies are an empty text, an unknown voice, an out-of-range volume, an out-of-range rate,
  // a pitch of 600, 5,001 characters, no form at all, and non-UTF-8 bytes.
  const std::string bodies[] = {
      body(""),
      body("你好", "Nobody"),
      body("你好", "Ruoxi", 101),
      body("你好", "Ruoxi", 50, -501),
      "value=x&voice=Ruoxi&pitch_rate=600",
      body(std::string(5001, 'a')),
      "not a form",
      body("\xC4\xE3"),
  };
  for (const std::string& b : bodies) {
    SCOPED_TRACE(b.substr(0, 60));
    const auto result = post(b);
    ASSERT_TRUE(result);
    // Refusals keep status 200; the JSON code carries the error, and every refusal code here
    // starts with 1.
    EXPECT_EQ(result->status, 200);
    EXPECT_EQ(result->get_header_value("Content-Type"), "application/json; charset=utf-8");
    EXPECT_TRUE(result->body.starts_with(R"({"code":1)")) << result->body;
    const std::size_t data = result->body.find(R"("data":")");
    ASSERT_NE(data, std::string::npos) << result->body;
    // data + 8 skips "data":" to the message's first byte. Lead bytes 0xE4 to 0xE9 open the
    // three-byte UTF-8 forms of U+4000 to U+9FFF, where the common CJK ideographs lie.
    const auto lead = static_cast<unsigned char>(result->body[data + 8]);
    EXPECT_TRUE(lead >= 0xE4 && lead <= 0xE9) << result->body;  // the message opens with a hanzi
  }
}

TEST_F(ServiceTest, ServesByteRangesAndNothingOutsideTheStore) {
  const std::string address = synthesize(body("范围请求"));
  const std::string whole = fetch_audio(address);
  const std::string path = address.substr(address.find("/audio/"));
  // This range is asked of the HTTPS port, which serves the audio too. bytes=10-109 is 100 bytes,
  // both ends included.
  const auto part = client_->Get(path, {{"Range", "bytes=10-109"}});
  ASSERT_TRUE(part);
  EXPECT_EQ(part->status, 206);
  EXPECT_EQ(part->body, whole.substr(10, 100));
  EXPECT_EQ(part->get_header_value("Content-Range"),
            "bytes 10-109/" + std::to_string(whole.size()));

  struct RangeCase {
    std::string range;
    int status;
    std::string body;
  };
  const std::string size = std::to_string(whole.size());
  // A start equal to the size lies past the last byte, so it gets 416. An unknown unit such as
  // items is ignored, and the whole file is sent with 200.
  const RangeCase cases[] = {
      {"bytes=0-9,10-19", 206, whole.substr(0, 20)},  // adjacent parts merge
      {"bytes=-5", 206, whole.substr(whole.size() - 5)},
      {"bytes=0-0,100-100", 200, whole},  // parts that stay apart: the whole file
      {"bytes=" + size + "-", 416, ""},
      {"items=0-9", 200, whole},
  };
  for (const RangeCase& c : cases) {
    const auto answer = client_->Get(path, {{"Range", c.range}});
    ASSERT_TRUE(answer) << c.range;
    EXPECT_EQ(answer->status, c.status) << c.range;
    EXPECT_EQ(answer->body, c.body) << c.range;
  }
  // HEAD reports the file's full length with no body.
  const auto head = client_->Head(path);
  ASSERT_TRUE(head);
  EXPECT_EQ(head->status, 200);
  EXPECT_EQ(head->get_header_value("Content-Length"), size);
  EXPECT_TRUE(head->body.empty());

  // All of these must get 404: an unknown 64-digit name, a path leading out of the store, a name
  // of 64 'A' characters, the root, a GET of the synthesis endpoint and the key.pem name.
  const std::string missing[] = {"/audio/" + std::string(64, '0') + ".mp3",
                                 "/audio/../cert.pem",
                                 "/audio/" + std::string(64, 'A') + ".mp3",
                                 "/",
                                 "/functions/tts/text",
                                 "/key.pem"};
  for (const std::string& p : missing) {
    const auto result = client_->Get(p);
    ASSERT_TRUE(result);
    EXPECT_EQ(result->status, 404) << p;
  }
}

// The program's own posts, and a browser's: a 5,000-character text fits whatever its encoding and
// Content-Type; one more character is refused with the protocol's answer, never an empty 413.
TEST_F(ServiceTest, AFiveThousandCharacterTextFitsInEveryEncoding) {
  // The text is 5,000 characters, alternating two, each sent as 9 percent-encoded bytes.
  std::string encoded;
  for (int i = 0; i < 5000; ++i)
    encoded += i % 2 == 0 ? "%E8%AF%AD" : "%E9%9F%B3";  // 语音…, 45,000 bytes
  // speech_rate 500 is the fastest the request allows, which keeps the long audio short.
  const std::string tail = "&voice=Ruoxi&volume=50&speech_rate=500&pitch_rate=0&type=1";
  const auto form = client_->Post("/functions/tts/text", "value=" + encoded + tail,
                                  "application/x-www-form-urlencoded");
  ASSERT_TRUE(form);
  EXPECT_EQ(form->status, 200);
  EXPECT_TRUE(form->body.starts_with(R"({"code":0,"data":")")) << form->body.substr(0, 200);

  // One character more, 5,001 in all, gets code 1004 while the status stays 200.
  const auto longer = client_->Post("/functions/tts/text", "value=" + encoded + "%E8%AF%AD" + tail,
                                    "application/x-www-form-urlencoded");
  ASSERT_TRUE(longer);
  EXPECT_EQ(longer->status, 200);
  EXPECT_EQ(longer->body, R"({"code":1004,"data":"文本过长：最多 5000 个字符"})");

  // Far over any text's size: the same answer, before the body is read.
  const auto huge = client_->Post("/functions/tts/text", "value=" + std::string(200000, 'a') + tail,
                                  "text/plain");
  ASSERT_TRUE(huge);
  EXPECT_EQ(huge->status, 200);
  EXPECT_EQ(huge->body, R"({"code":1004,"data":"文本过长：最多 5000 个字符"})");
}

TEST_F(ServiceTest, IdenticalTextsAtOnceAreSynthesizedOnce) {
  // The pid keeps the text out of the store, so exactly one synthesis is expected.
  const std::string text = "同时到达的相同文本 " + std::to_string(::getpid());
  const std::size_t before = server_->syntheses();
  constexpr int CLIENTS = 16;
  std::vector<std::future<std::string>> answers;
  answers.reserve(CLIENTS);
  for (int i = 0; i < CLIENTS; ++i) {
    // Each thread has its own client and connection, so the 16 requests reach the service
    // together.
    answers.push_back(std::async(std::launch::async, [&] {
      httplib::SSLClient client("localhost", server_->port());
      client.enable_server_certificate_verification(false);
      const auto result = client.Post("/functions/tts/text", body(text), "text/plain");
      return result ? result->body : std::string("no answer");
    }));
  }
  std::set<std::string> distinct;
  // One distinct body means every client got the same address. The counter rising by exactly one
  // means the others waited for that synthesis instead of starting their own.
  for (auto& answer : answers) distinct.insert(answer.get());
  ASSERT_EQ(distinct.size(), 1u);
  EXPECT_TRUE(distinct.begin()->starts_with(R"({"code":0,)")) << *distinct.begin();
  EXPECT_EQ(server_->syntheses(), before + 1);
}

// More distinct texts at once than there are workers: they wait their turn instead of "busy".
TEST_F(ServiceTest, DistinctTextsBeyondTheWorkersWaitTheirTurn) {
  constexpr int CLIENTS = 24;
  std::vector<std::future<std::string>> answers;
  answers.reserve(CLIENTS);
  for (int i = 0; i < CLIENTS; ++i) {
    // i is captured by value, which gives each thread its own text. The rest is captured by
    // reference and lives until every get below.
    answers.push_back(std::async(std::launch::async, [&, i] {
      httplib::SSLClient client("localhost", server_->port());
      client.enable_server_certificate_verification(false);
      const std::string text =
          "排队的文本 " + std::to_string(::getpid()) + " 第" + std::to_string(i) + "个";
      const auto result = client.Post("/functions/tts/text", body(text), "text/plain");
      return result ? result->body : std::string("no answer");
    }));
  }
  // Every answer must succeed; a "busy" answer or a lost connection fails here.
  for (auto& answer : answers) {
    const std::string got = answer.get();
    EXPECT_TRUE(got.starts_with(R"({"code":0,)")) << got;
  }
}

// Requests sent back to back before any answer (pipelined), in one write, over both ports.
TEST_F(ServiceTest, RequestsSentTogetherAreAnsweredInOrder) {
  const std::string address = synthesize(body("一起发送的请求"));
  const std::string path = address.substr(address.find("/audio/"));
  // Three requests in one string: a 10-byte range, a POST whose body value=x has no voice, and an
  // unknown file.
  const std::string requests =
      "GET " + path + " HTTP/1.1\r\nHost: localhost\r\nRange: bytes=0-9\r\n\r\n" +
      "POST /functions/tts/text HTTP/1.1\r\nHost: localhost\r\nContent-Length: 7\r\n\r\nvalue=x" +
      "GET /audio/none.mp3 HTTP/1.1\r\nHost: localhost\r\n\r\n";
  for (const bool tls : {true, false}) {
    SCOPED_TRACE(tls ? "HTTPS" : "plain");
    // The same bytes go to both the HTTPS port and the plain audio port.
    http_server_test::RawConnection connection(tls ? server_->port() : server_->audio_port(),
                                               {.tls = tls});
    ASSERT_TRUE(connection.send(requests));
    // Answers are read in sending order, each within 5 s.
    const auto range = connection.read_answer(std::chrono::seconds(5));
    const auto synthesis = connection.read_answer(std::chrono::seconds(5));
    const auto missing = connection.read_answer(std::chrono::seconds(5));
    ASSERT_TRUE(range && synthesis && missing);
    EXPECT_EQ(range->status, 206);
    EXPECT_EQ(range->body.size(), 10u);
    EXPECT_EQ(synthesis->status, tls ? 200 : 404);  // the synthesis endpoint is HTTPS only
    if (tls) {
      // The voiceless body is refused as malformed, with code 1001.
      EXPECT_TRUE(synthesis->body.starts_with(R"({"code":1001,)")) << synthesis->body;
    }
    EXPECT_EQ(missing->status, 404);
  }
}

TEST_F(ServiceTest, EveryVoiceOfTheTableSpeaks) {
  // voice_table() lists the voices. Each speaks the same mixed Chinese, English and Japanese text
  // and must give over 0.3 s of audio.
  for (const Voice& voice : voice_table()) {
    SCOPED_TRACE(voice.id);
    const std::string address = synthesize(body("你好 hello こんにちは", voice.id));
    ASSERT_FALSE(address.empty());
    EXPECT_GT(decode_mp3(fetch_audio(address)).seconds, 0.3);
  }
}

}  // namespace
}  // namespace service
