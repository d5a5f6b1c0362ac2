// The service's command line, and the audio addresses its options lead to.
#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <set>
#include <string>

#include "service/audio_address.h"
#include "service/command_line.h"

namespace service {
namespace {

// Each option's value must land in its own field, so a value routed to the wrong field fails here;
// --workers and --queue fill synthesis.workers and synthesis.places, while --exit-when-idle and
// --connections-per-client go to the http part.
TEST(CommandLine, TakesEveryOptionTheServiceUnitsUse) {
  const auto parsed = parse_command_line({"--address",
                                          "127.0.0.1",
                                          "--port",
                                          "8443",
                                          "--audio-port",
                                          "8444",
                                          "--data",
                                          "/var/lib/tts-service",
                                          "--exit-when-idle",
                                          "60",
                                          "--public-host",
                                          "tts.example.net",
                                          "--store-limit",
                                          "64",
                                          "--connections-per-client",
                                          "8",
                                          "--workers",
                                          "3",
                                          "--queue",
                                          "10"});
  // parse_command_line gives either the options or a CommandLineExit; when it is the exit, its
  // message is printed to show why parsing stopped.
  ASSERT_TRUE(std::holds_alternative<ServiceOptions>(parsed))
      << std::get<CommandLineExit>(parsed).message;
  const ServiceOptions& options = std::get<ServiceOptions>(parsed);
  EXPECT_EQ(options.address, "127.0.0.1");
  EXPECT_EQ(options.port, 8443);
  EXPECT_EQ(options.audio_port, 8444);
  EXPECT_EQ(options.data_folder, "/var/lib/tts-service");
  EXPECT_EQ(options.http.exit_when_idle, std::chrono::seconds(60));
  EXPECT_EQ(options.public_host, "tts.example.net");
  // --store-limit is counted in mebibytes: 64 << 20 = 67,108,864 bytes.
  EXPECT_EQ(options.store_cap, std::uint64_t{64} << 20);
  EXPECT_EQ(options.http.connections_per_client, 8u);
  EXPECT_EQ(options.synthesis.workers, 3u);
  EXPECT_EQ(options.synthesis.places, 10u);
  // An --audio-base ending in a slash is accepted beside --address and kept exactly as written.
  const auto balanced = parse_command_line(
      {"--address", "10.0.0.11", "--audio-base", "https://tts.example.net/audio/i1/"});
  EXPECT_EQ(std::get<ServiceOptions>(balanced).audio_base, "https://tts.example.net/audio/i1/");
  // With no arguments at all the parse must still give options, not an exit.
  const ServiceOptions defaults = std::get<ServiceOptions>(parse_command_line({}));
  EXPECT_EQ(defaults.audio_port, -1);  // the HTTPS port + 1
  EXPECT_EQ(defaults.http.exit_when_idle.count(), 0);
}

// Every list below must end in exit code 2 with a message containing "usage:". The causes include
// a port past 65535, zero counts, a host with a path, an '@' or nothing, a flag without its value,
// a flag the parser does not take, a base with no trailing slash, and --public-host together with
// --audio-base.
TEST(CommandLine, RefusesWhatItCannotUseWithTheUsage) {
  const std::vector<std::vector<std::string>> bad = {
      {"--port", "65536"},
      {"--audio-port", "-1"},
      {"--exit-when-idle", "0"},
      {"--store-limit", "0"},
      {"--public-host", "evil.example/x"},
      {"--public-host", "a@b"},
      {"--public-host", ""},
      {"--workers", "0"},
      {"--port"},
      {"--cert", "c.pem"},
      {"--unknown", "1"},
      {"--audio-base", "https://a.example/audio"},
      {"--public-host", "a.example", "--audio-base", "https://a.example/audio/"},
  };
  for (const auto& arguments : bad) {
    const auto parsed = parse_command_line(arguments);
    // The first argument is printed so a failure names the case that slipped through.
    ASSERT_TRUE(std::holds_alternative<CommandLineExit>(parsed)) << arguments[0];
    EXPECT_EQ(std::get<CommandLineExit>(parsed).exit_code, 2) << arguments[0];
    EXPECT_NE(std::get<CommandLineExit>(parsed).message.find("usage:"), std::string::npos);
  }
  // --help also leaves through CommandLineExit, but with exit code 0.
  EXPECT_EQ(std::get<CommandLineExit>(parse_command_line({"--help"})).exit_code, 0);
}

// The flags a text names: words that begin with one or two hyphens ("--port", "[--cert", "*-h*,").
std::set<std::string> flags_in(const std::string& text) {
  // A flag must follow the start, whitespace, '[', ',' or '*', so hyphens inside words are
  // skipped. "*-h*, *--help*" gives "-h" and "--help", and "[a-z-]*" keeps "--exit-when-idle"
  // whole.
  static const std::regex flag(R"((?:^|[\s\[,*])(--?[a-z][a-z-]*))");
  std::set<std::string> flags;
  for (std::sregex_iterator found(text.begin(), text.end(), flag), end; found != end; ++found) {
    flags.insert((*found)[1]);
  }
  return flags;
}

// The manual page has an entry for each flag the parser accepts, and for no other (an entry is a
// line that begins with its flags in bold, "*--port* _n_" or "*-h*, *--help*", followed by its
// indented description); so has the usage.
TEST(CommandLine, EveryFlagHasItsEntryInTheManualPageAndTheUsage) {
  std::ifstream page(TTS_SERVICE_MANUAL_PAGE);
  ASSERT_TRUE(page) << TTS_SERVICE_MANUAL_PAGE;
  std::string entry_lines;
  std::string previous;
  // previous is updated only after the body has run, so a line starting "*-" counts as an entry
  // only when the next line starts with a tab.
  for (std::string line; std::getline(page, line); previous = line) {
    if (previous.starts_with("*-") && line.starts_with('\t')) entry_lines += previous + "\n";
  }
  const std::vector<std::string_view> flags = command_line_flags();
  const std::set<std::string> accepted(flags.begin(), flags.end());
  // Comparing whole sets reports both flags the page lacks and flags it names that the parser
  // refuses.
  EXPECT_EQ(flags_in(entry_lines), accepted) << "the entries of " << TTS_SERVICE_MANUAL_PAGE;
  EXPECT_EQ(flags_in(std::string(usage_text())), accepted);
}

// When the second field is true the prefix is plain http on the fourth field's port. Otherwise it
// is https on the third field's port, with 443 left out. IPv6 literals are bracketed in both
// forms.
TEST(AudioAddress, PlainOnLoopbackHttpsElsewhereAndAlwaysTheGivenHost) {
  const struct {
    AudioEndpoint endpoint;
    std::string prefix;
  } cases[] = {
      {{"localhost", true, 8443, 8444}, "http://localhost:8444/audio/"},
      {{"127.0.0.1", true, 18443, 18444}, "http://127.0.0.1:18444/audio/"},
      {{"::1", true, 8443, 8444}, "http://[::1]:8444/audio/"},
      {{"tts.example.net", false, 443}, "https://tts.example.net/audio/"},
      {{"192.0.2.7", false, 8443}, "https://192.0.2.7:8443/audio/"},
      {{"2001:db8::7", false, 8443}, "https://[2001:db8::7]:8443/audio/"},
  };
  for (const auto& c : cases) EXPECT_EQ(audio_address_prefix(c.endpoint), c.prefix);
  // A named host is kept, while a wildcard bind address gives something other than itself.
  EXPECT_EQ(default_public_host("tts.example.net"), "tts.example.net");
  EXPECT_NE(default_public_host("0.0.0.0"),
            "0.0.0.0");  // the machine's name: a wildcard reaches nothing
  EXPECT_NE(default_public_host("::"), "::");
}

// The bases accepted here all end in '/' and carry only a scheme, a host and a plain path.
TEST(AudioAddress, TakesAsBaseOnlyAnAddressWhoseMeaningItCannotChange) {
  for (std::string_view url : {"https://tts.example.net/audio/i1/", "http://127.0.0.1:8080/audio/",
                               "https://[::1]:8443/a/", "https://tts/"}) {
    EXPECT_TRUE(is_audio_base(url)) << url;
  }
  // The refusals cover empty input, a missing trailing slash, another scheme, user info, an empty
  // host, a query, an encoded dot, "..", an empty segment, a malformed or oversized port, an
  // unclosed bracket and a space.
  for (std::string_view url :
       {"", "https://tts.example.net/audio", "ftp://a/audio/", "https://u@a/audio/",
        "https:///audio/", "https://a/audio/?x/", "https://a/audio/%2e/", "https://a/../",
        "https://a//", "https://a:8x/audio/", "https://a:1234567/audio/", "https://[::1/a/",
        "https://a/au dio/"}) {
    EXPECT_FALSE(is_audio_base(url)) << url;
  }
}

}  // namespace
}  // namespace service
