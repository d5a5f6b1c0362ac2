// How long one synthesis takes to answer, for a short text and for a 300-character text (the
// window's own limit), beside two floors that speak the same text with the same engine voice:
//   engine    espeak-ng writing the speech to a WAV that is thrown away (the engine alone: no
//             encoding, no network; a process that loads its data as the service did at start);
//   pipeline  espeak-ng piped into lame with the service's encoder settings, by a shell, as one
//             would by hand (lame's command also measures ReplayGain, which the service's
//             encoder does not: about a quarter more instructions for the encoder's part).
// The service is asked as the desktop program asks: a POST on a fresh connection over HTTPS that
// resumes the TLS session of the previous one. Every round speaks a text none has spoken before
// (a number is written into it), so nothing comes from the store, and runs the three (and the
// service's stages, below) in a rotating order, so that a drifting load falls on all alike. Prints
// the load average before and after, the medians, their ratios, and whether each target is met:
//   300 characters: the service at most 1.2x the engine alone;
//   both lengths:   the pipeline at least 1.2x the service.
// Beside them, the service's two stages timed alone in this process on the same text (its engine
// into memory, then its encoder on those samples): the encoder runs beside the engine, so a
// synthesis answers no sooner than the slower stage, and two cores can at best share the sum of
// both. These two bounds say whether a target is within the service's reach on this machine.
//
//   build/bench/service/service_synthesis_bench [rounds, default 15]
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "bench/bare_curl_post.h"
#include "bench/paired_timing.h"
#include "service/mp3_encoder.h"
#include "service/speech_engine.h"
#include "service/speech_plan.h"
#include "service/tts_server.h"
#include "service/utf8.h"

extern char** environ;

namespace {

// 14 characters, and 297: with the round's three digits, 17 and 300.
constexpr const char* SHORT_TEXT = "今天天气很好，我们去公园吧。";
constexpr const char* LONG_SOURCE =
    "语音合成工具把一段文字变成声音，选择一个发音人，按下合成按钮，就能得到一个可以播放的地址。"
    "春眠不觉晓，处处闻啼鸟。夜来风雨声，花落知多少。床前明月光，疑是地上霜。举头望明月，低头思故乡"
    "。";

// The first `count` characters of `text` repeated.
std::string characters_of(const std::string& text, std::size_t count) {
  std::string out;
  std::size_t taken = 0;
  for (std::size_t at = 0; taken < count; at = (at + 3) % text.size(), ++taken)
    out += text.substr(at, 3);
  return out;
}

// The round's number in three Chinese digits, so that every round's text is new and as long.
std::string round_mark(int round) {
  static const char* const digits[] = {"〇", "一", "二", "三", "四", "五", "六", "七", "八", "九"};
  return std::string(digits[round / 100 % 10]) + digits[round / 10 % 10] + digits[round % 10];
}

std::string load_average() {
  std::ifstream file("/proc/loadavg");
  std::string one, five, fifteen;
  file >> one >> five >> fifteen;
  return one + " " + five + " " + fifteen;
}

// Runs the command (no shell unless it is one) and waits; true when it exits 0.
bool run(const std::vector<std::string>& command) {
  std::vector<char*> argv;
  argv.reserve(command.size() + 1);
  for (const std::string& a : command) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  pid_t pid = 0;
  if (posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return false;
  int status = 0;
  return ::waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

struct Sides {
  std::vector<double> service, engine, pipeline;        // milliseconds
  std::vector<double> service_engine, service_encoder;  // the service's stages alone
};

struct Floors {
  std::string voice;
  std::filesystem::path mp3;
};

// The service's engine speaking the text into memory, then an encoder of the service's settings
// encoding it all; each timed on its own. False when either fails.
bool time_stages(service::SpeechEngine& engine, const std::string& text, Sides& sides) {
  bool ok = true;
  std::vector<std::int16_t> samples;
  sides.service_engine.push_back(
      bench::microseconds_of(
          [&] {
            return engine.synthesize(service::plan_speech(*service::find_voice("Ruoxi"), text),
                                     {50, 0, 0}, [&](std::span<const std::int16_t> piece) {
                                       samples.insert(samples.end(), piece.begin(), piece.end());
                                       return true;
                                     });
          },
          ok) /
      1000);
  // Opened before the clock starts: the service takes its encoders ready-made.
  const std::unique_ptr<service::Mp3Encoder> encoder =
      service::Mp3Encoder::open(engine.sample_rate());
  std::string mp3;
  sides.service_encoder.push_back(
      bench::microseconds_of(
          [&] { return encoder && encoder->encode(samples, mp3) && encoder->finish(mp3); }, ok) /
      1000);
  return ok;
}

// One round: the three and the service's stages, in an order that turns with the round.
bool time_round(const std::string& text, int round, const bench::BareCurlPost& service,
                std::size_t answer_size, const Floors& floors, service::SpeechEngine& engine,
                Sides& sides) {
  bool ok = true;
  const std::function<void()> steps[] = {
      [&] { ok = time_stages(engine, text, sides) && ok; },
      [&] {
        sides.service.push_back(
            bench::microseconds_of(
                [&] { return service.post("value=" + text + "&voice=Ruoxi", answer_size); }, ok) /
            1000);
      },
      [&] {
        sides.engine.push_back(
            bench::microseconds_of(
                [&] {
                  return run({"espeak-ng", "-v", floors.voice, "-w", "/dev/null", text});
                },
                ok) /
            1000);
      },
      [&] {
        const std::string pipeline = "espeak-ng -v " + floors.voice + " --stdout '" + text +
                                     "' | lame --quiet -m m -b 48 -q 7 - '" + floors.mp3.string() +
                                     "'";
        sides.pipeline.push_back(bench::microseconds_of(
                                     [&] {
                                       return run({"sh", "-c", pipeline});
                                     },
                                     ok) /
                                 1000);
      },
  };
  const int count = static_cast<int>(std::size(steps));
  for (int i = 0; i < count; ++i) steps[(round + i) % count]();
  return ok;
}

}  // namespace

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::atoi(argv[1]) : 15;
  if (rounds < 1 || rounds > 999) {
    std::fprintf(stderr, "usage: service_synthesis_bench [rounds, 1..999]\n");
    return 2;
  }
  const std::filesystem::path folder =
      std::filesystem::temp_directory_path() / ("tts-service-bench-" + std::to_string(::getpid()));
  std::string error;
  auto server = service::TtsServer::create({.port = 0, .data_folder = folder}, error);
  if (!server) {
    std::fprintf(stderr, "the service did not start: %s\n", error.c_str());
    return 1;
  }
  std::thread loop([&] { server->run(); });
  const std::string url =
      "https://localhost:" + std::to_string(server->port()) + "/functions/tts/text";
  const bench::BareCurlPost service(url, "Mozilla/5.0", bench::BareCurlPost::resume_tls_sessions);
  const std::size_t answer_size = std::string(R"({"code":0,"data":")").size() +
                                  server->audio_prefix().size() + 64 +
                                  std::string(R"(.mp3"})").size();
  service::SpeechEngine& engine = *service::SpeechEngine::shared(error);  // the server's own
  const Floors floors{service::engine_voice_for(*service::find_voice("Ruoxi")).name(),
                      folder / "pipeline.mp3"};

  struct Length {
    const char* name;
    std::string base;
    Sides sides;
  } lengths[] = {
      {"short", SHORT_TEXT, {}},
      {"300 characters", characters_of(LONG_SOURCE, 297), {}},
  };
  const std::string load_before = load_average();
  bool ok = true;
  for (Length& length : lengths) {
    Sides warm_up;  // the first of each side fills the system's caches; not counted
    ok =
        time_round(length.base + round_mark(0), 0, service, answer_size, floors, engine, warm_up) &&
        ok;
    for (int round = 1; round <= rounds; ++round) {
      ok = time_round(length.base + round_mark(round), round, service, answer_size, floors, engine,
                      length.sides) &&
           ok;
    }
  }
  const std::string load_after = load_average();
  server->stop();
  loop.join();
  std::filesystem::remove_all(folder);
  if (!ok) {
    std::fprintf(stderr, "a synthesis failed (the service, espeak-ng or lame)\n");
    return 1;
  }

  std::printf("load average (1, 5, 15 min): before %s, after %s; %d rounds per length\n",
              load_before.c_str(), load_after.c_str(), rounds);
  std::printf("%-16s %6s %12s %12s %12s %16s %18s\n", "text", "chars", "service ms", "engine ms",
              "pipeline ms", "service/engine", "pipeline/service");
  bool met = true;
  for (const Length& length : lengths) {
    const double service_ms = bench::median(length.sides.service);
    const double engine_ms = bench::median(length.sides.engine);
    const double pipeline_ms = bench::median(length.sides.pipeline);
    const std::size_t characters = service::utf8_length(length.base + round_mark(0)).value_or(0);
    std::printf("%-16s %6zu %12.1f %12.1f %12.1f %15.2fx %17.2fx\n", length.name, characters,
                service_ms, engine_ms, pipeline_ms, service_ms / engine_ms,
                pipeline_ms / service_ms);
    const bool long_text = characters >= 300;
    const bool engine_met = !long_text || service_ms <= 1.2 * engine_ms;
    const bool pipeline_met = pipeline_ms >= 1.2 * service_ms;
    std::printf(
        "  %s pipeline/service >= 1.2x%s\n", pipeline_met ? "PASS" : "FAIL",
        long_text ? (engine_met ? "; PASS service/engine <= 1.2x" : "; FAIL service/engine <= 1.2x")
                  : "");
    met = met && engine_met && pipeline_met;
    const double stage_engine_ms = bench::median(length.sides.service_engine);
    const double encoder_ms = bench::median(length.sides.service_encoder);
    std::printf(
        "  the service's stages alone: engine %.1f ms, encoder %.1f ms; no answer before the "
        "slower (%.2fx the engine alone), two cores at best half their sum (%.2fx)\n",
        stage_engine_ms, encoder_ms, std::max(stage_engine_ms, encoder_ms) / engine_ms,
        (stage_engine_ms + encoder_ms) / 2 / engine_ms);
  }
  return met ? 0 : 3;
}
