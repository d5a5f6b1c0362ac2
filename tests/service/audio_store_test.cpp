// The audio store: its size cap with the least recently used files going first (never the new
// one), the order kept across restarts, leftovers of killed writes removed at start, and, in the
// real program, a file that is being downloaded while it is evicted still arrives whole.
#include <gtest/gtest.h>
#include <httplib.h>
#include <signal.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <random>

#include "service/audio_store.h"
#include "service_process.h"
#include "tests/http_server/raw_connection.h"
#include "tests/support/scratch_folder.h"

namespace service {
namespace {

using namespace std::chrono_literals;

std::string key_of(char c) { return std::string(64, c); }

class AudioStoreTest : public testing::Test {
 protected:
  void SetUp() override {
    ::signal(SIGPIPE, SIG_IGN);
  }  // a closed connection is an error, not an end

  static bool put(AudioStore& store, const std::string& key, const std::string& bytes) {
    std::optional<AudioStore::Writing> writing = store.begin(key);
    if (!writing ||
        ::write(writing->fd(), bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size()))
      return false;
    return store.commit(std::move(*writing));
  }

  // The keys whose files are in the folder, as one string of their first letters.
  std::string present() const {
    std::string letters;
    for (char c = 'a'; c <= 'f'; ++c) {
      if (std::filesystem::exists(folder_ / (key_of(c) + ".mp3"))) letters += c;
    }
    return letters;
  }

  tts_test::ScratchFolder scratch_{"tts-audio-store"};
  const std::filesystem::path& folder_ = scratch_.path();
};

TEST_F(AudioStoreTest, TheLeastRecentlyUsedGoFirstAndNeverTheNewOne) {
  AudioStore store(folder_, 1000);
  ASSERT_TRUE(store.ok());
  EXPECT_TRUE(put(store, key_of('a'), std::string(400, 'a')));
  EXPECT_TRUE(put(store, key_of('b'), std::string(400, 'b')));
  EXPECT_TRUE(put(store, key_of('c'), std::string(400, 'c')));
  EXPECT_EQ(present(), "bc");
  EXPECT_TRUE(store.contains(key_of('b')));  // b is now used more recently than c
  EXPECT_TRUE(put(store, key_of('d'), std::string(400, 'd')));
  EXPECT_EQ(present(), "bd");
  EXPECT_TRUE(store.open(key_of('b')));
  EXPECT_TRUE(
      put(store, key_of('e'), std::string(2000, 'e')));  // alone over the cap: kept, all others go
  EXPECT_EQ(present(), "e");
  EXPECT_EQ(store.size_in_bytes(), 2000u);
  EXPECT_FALSE(store.contains(key_of('a')));
  EXPECT_FALSE(store.begin("../escape"));
}

TEST_F(AudioStoreTest, AnUnfinishedWriteLeavesNothingAndAnOpenFileOutlivesItsEviction) {
  AudioStore store(folder_, 1000);
  {
    std::optional<AudioStore::Writing> abandoned = store.begin(key_of('a'));
    ASSERT_TRUE(abandoned);
    EXPECT_EQ(::write(abandoned->fd(), "half", 4), 4);
  }
  EXPECT_TRUE(std::filesystem::is_empty(folder_));
  EXPECT_FALSE(store.contains(key_of('a')));

  ASSERT_TRUE(put(store, key_of('b'), std::string(600, 'b')));
  std::optional<StoredAudio> open = store.open(key_of('b'));
  ASSERT_TRUE(open);
  ASSERT_TRUE(put(store, key_of('c'), std::string(600, 'c')));  // evicts b while it is open
  EXPECT_EQ(present(), "c");
  std::string bytes(open->size, '\0');
  EXPECT_EQ(::pread(open->file.get(), bytes.data(), bytes.size(), 0), 600);
  EXPECT_EQ(bytes, std::string(600, 'b'));
}

TEST_F(AudioStoreTest, AFileRemovedByHandIsForgotten) {
  AudioStore store(folder_, 1000);
  ASSERT_TRUE(put(store, key_of('a'), std::string(300, 'a')));
  ASSERT_TRUE(put(store, key_of('b'), std::string(300, 'b')));
  std::filesystem::remove(folder_ / (key_of('a') + ".mp3"));
  std::filesystem::remove(folder_ / (key_of('b') + ".mp3"));
  EXPECT_FALSE(
      store.contains(key_of('a')));  // synthesised again, not answered with an address that 404s
  EXPECT_FALSE(store.open(key_of('b')));
  EXPECT_EQ(store.size_in_bytes(), 0u);
}

TEST_F(AudioStoreTest, ARestartKeepsTheOrderAndRemovesLeftovers) {
  std::filesystem::create_directories(folder_);
  const auto write = [&](const std::string& name, std::size_t size, int age_seconds) {
    const std::filesystem::path path = folder_ / name;
    std::ofstream(path) << std::string(size, 'x');
    std::filesystem::last_write_time(
        path, std::filesystem::file_time_type::clock::now() - std::chrono::seconds(age_seconds));
  };
  write(key_of('a') + ".mp3", 300, 30);
  write(key_of('b') + ".mp3", 300, 10);
  write(key_of('c') + ".mp3", 300, 20);
  write(key_of('d') + ".mp3.tmp123-0", 300, 5);  // a write that a killed process left
  write("notes.txt", 10, 5);                     // not the store's: left alone
  AudioStore store(folder_, 700);                // over the cap at start: the oldest (a) goes
  EXPECT_EQ(present(), "bc");
  EXPECT_FALSE(std::filesystem::exists(folder_ / (key_of('d') + ".mp3.tmp123-0")));
  EXPECT_TRUE(std::filesystem::exists(folder_ / "notes.txt"));
  ASSERT_TRUE(put(store, key_of('e'), std::string(300, 'e')));  // then c, older than b
  EXPECT_EQ(present(), "be");
}

// The real program with a 14 MiB store holding a 13 MB file (a) and a newer one (b), together
// 1,000 bytes under the cap. A client starts downloading a, slowly; b is fetched, so a is now the
// least recently used; a new synthesis takes the store over its cap and a goes. The download
// still delivers every byte of a.
TEST_F(AudioStoreTest, AFileBeingDownloadedIsNeverCutByItsEviction) {
  const std::uint64_t cap = std::uint64_t{14} << 20;
  const std::size_t big = 13'000'000;
  std::filesystem::create_directories(folder_ / "audio");
  std::string a(big, '\0');
  std::mt19937 random(11);
  for (char& c : a) c = static_cast<char>(random());
  std::ofstream(folder_ / "audio" / (key_of('a') + ".mp3"), std::ios::binary)
      .write(a.data(), static_cast<std::streamsize>(a.size()));
  std::filesystem::last_write_time(folder_ / "audio" / (key_of('a') + ".mp3"),
                                   std::filesystem::file_time_type::clock::now() - 1h);
  std::ofstream(folder_ / "audio" / (key_of('b') + ".mp3"), std::ios::binary)
      << std::string(cap - big - 1000, 'b');

  service_test::ServiceProcess service(
      service_test::service_command(folder_, {"--store-limit", "14"}));
  ASSERT_GT(service.port(), 0) << service.log();
  http_server_test::RawConnection download(service.audio_port(),
                                           {.tls = false, .receive_buffer = 16 * 1024});
  ASSERT_TRUE(
      download.send("GET /audio/" + key_of('a') + ".mp3 HTTP/1.1\r\nHost: localhost\r\n\r\n"));
  std::string received = download.read_some(std::size_t{100} * 1024, 5s);
  ASSERT_TRUE(received.starts_with("HTTP/1.1 200 OK")) << received.substr(0, 100);

  httplib::Client client("localhost", service.audio_port());
  const auto b = client.Get("/audio/" + key_of('b') + ".mp3");
  ASSERT_TRUE(b);
  EXPECT_EQ(b->status, 200);
  httplib::SSLClient synthesis("localhost", service.port());
  synthesis.enable_server_certificate_verification(false);
  const auto c =
      synthesis.Post("/functions/tts/text", "value=挤出最旧的文件&voice=Ruoxi", "text/plain");
  ASSERT_TRUE(c);
  ASSERT_TRUE(c->body.starts_with(R"({"code":0,)")) << c->body;
  EXPECT_TRUE(service.log_shows("removed the 1 least recently used files (13000000 bytes)", 5s))
      << service.log();
  EXPECT_FALSE(std::filesystem::exists(folder_ / "audio" / (key_of('a') + ".mp3")));

  const std::size_t head_end = received.find("\r\n\r\n");
  ASSERT_NE(head_end, std::string::npos);
  const std::size_t whole = head_end + 4 + big;
  for (std::string more;
       received.size() < whole && !(more = download.read_some(1 << 20, 5s)).empty();)
    received += more;
  EXPECT_TRUE(received.substr(head_end + 4) == a)
      << "received " << received.size() - head_end - 4 << " of " << big;
  const auto gone = client.Get("/audio/" + key_of('a') + ".mp3");
  ASSERT_TRUE(gone);
  EXPECT_EQ(gone->status, 404);
}

}  // namespace
}  // namespace service
