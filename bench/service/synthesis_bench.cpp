// Synthesis throughput in characters per second: the service answering requests it has not seen
// (over HTTPS, engine, encoder and store) beside the floor of the espeak-ng command piped into the
// lame command with the same voice and encoder settings on texts of the same kind. Prints the
// ratio of the medians.
#include <benchmark/benchmark.h>
#include <httplib.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <thread>
#include <vector>

#include "service/speech_plan.h"
#include "service/tts_server.h"
#include "service/utf8.h"

namespace {

// The texts of one round. Each round's texts are new to the service (they end in the round's
// number), so every request is synthesised and none is answered from the store.
std::vector<std::string> texts(int round) {
  static const std::vector<std::string> base = {
      "我是一只小小鸟",
      "今天天气很好，我们一起去公园散步吧。",
      "语音合成工具把一段文字变成声音，选择一个发音人，按下合成按钮，就能得到一个可以播放的地址。",
      "春眠不觉晓，处处闻啼鸟。夜来风雨声，花落知多少。床前明月光，疑是地上霜。举头望明月，低头思故乡。",
  };
  std::vector<std::string> round_texts;
  for (const std::string& text : base) round_texts.push_back(text + "第" + std::to_string(round) + "遍。");
  return round_texts;
}

int next_round() {
  static int round = 0;
  return ++round;
}

std::size_t characters(const std::vector<std::string>& round_texts) {
  std::size_t n = 0;
  for (const std::string& t : round_texts) n += service::utf8_length(t).value_or(0);
  return n;
}

std::filesystem::path scratch_folder() {
  return std::filesystem::temp_directory_path() / ("tts-service-bench-" + std::to_string(::getpid()));
}

void set_rate(benchmark::State& state, std::size_t spoken) {
  state.counters["chars/s"] = benchmark::Counter(static_cast<double>(spoken), benchmark::Counter::kIsRate);
}

// Each round sends every text once, one after another on one connection, as the program would.
void BM_ServiceSynthesis(benchmark::State& state) {
  const std::filesystem::path folder = scratch_folder();
  std::string error;
  auto server = service::TtsServer::create({.port = 0, .data_folder = folder}, error);
  if (!server) return state.SkipWithError(error.c_str());
  std::thread runner([&] { server->run(); });
  httplib::SSLClient client("localhost", server->port());
  client.enable_server_certificate_verification(false);
  client.set_keep_alive(true);
  client.set_read_timeout(60, 0);
  std::size_t spoken = 0;
  for (auto _ : state) {
    const std::vector<std::string> round_texts = texts(next_round());
    for (const std::string& text : round_texts) {
      const auto answer = client.Post("/functions/tts/text", "value=" + text + "&voice=Ruoxi", "text/plain");
      if (!answer || !answer->body.starts_with(R"({"code":0)")) state.SkipWithError("synthesis failed");
    }
    spoken += characters(round_texts);
  }
  set_rate(state, spoken);
  client.stop();
  server->stop();
  runner.join();
  std::filesystem::remove_all(folder);
}

// The same kind of texts, engine voice and encoder settings, by command.
void BM_EspeakPipedIntoLame(benchmark::State& state) {
  const std::filesystem::path out = scratch_folder().string() + "-floor.mp3";
  const std::string voice = service::engine_voice_for(*service::find_voice("Ruoxi")).name();
  std::size_t spoken = 0;
  for (auto _ : state) {
    const std::vector<std::string> round_texts = texts(next_round());
    for (const std::string& text : round_texts) {
      const std::string command = "espeak-ng -v " + voice + " --stdout '" + text +
                                  "' | lame --quiet -m m -b 48 -q 7 - '" + out.string() + "'";
      if (std::system(command.c_str()) != 0) state.SkipWithError("espeak-ng | lame failed");
    }
    spoken += characters(round_texts);
  }
  set_rate(state, spoken);
  std::filesystem::remove(out);
}

// Repetitions of both, interleaved at random (see main), so that both face the same load on a
// shared machine; the medians are compared.
BENCHMARK(BM_ServiceSynthesis)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(1)->Repetitions(5);
BENCHMARK(BM_EspeakPipedIntoLame)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(1)->Repetitions(5);

class RateReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      const auto it = run.counters.find("chars/s");
      if (run.aggregate_name == "median" && it != run.counters.end()) rates[run.run_name.function_name] = it->second.value;
    }
    ConsoleReporter::ReportRuns(runs);
  }
  std::map<std::string, double> rates;
};

}  // namespace

int main(int argc, char** argv) {
  std::vector<char*> args(argv, argv + argc);
  char interleave[] = "--benchmark_enable_random_interleaving=true";
  args.insert(args.begin() + 1, interleave);  // a flag given on the command line still wins
  int count = static_cast<int>(args.size());
  benchmark::Initialize(&count, args.data());
  RateReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  const double service = reporter.rates["BM_ServiceSynthesis"];
  const double floor = reporter.rates["BM_EspeakPipedIntoLame"];
  if (service > 0 && floor > 0) {
    std::printf("synthesis (medians): service %.0f chars/s, espeak-ng | lame %.0f chars/s, ratio %.2fx (target >= 1.5x)\n",
                service, floor, service / floor);
  }
  benchmark::Shutdown();
  return 0;
}
