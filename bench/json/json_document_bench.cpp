// JsonDocument on the work the program gives it, beside nlohmann-json doing the same work as the
// floor: the voice catalogue (construct, parse the 48-row table, read all 47 listed names), a
// service answer (construct, parse, read "code" and "data"), and parsing 1 MiB of JSON. Every
// document and every parse starts a new script engine, so the floor is far below; the targets
// are medians under 1 ms for the answer and under 1.5 ms for the voice table, and for 1 MiB a
// ratio to the floor of at most 3.0x: three times faster than when the text was evaluated as a
// script (118 ms against the floor's 12.8 ms, 9.2x).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <nlohmann/json.hpp>
#include <string>

#include "app/voice_catalogue.h"
#include "json/json_document.h"
#include "platform/code_pages/codepage.h"
#include "platform/code_pages/unicode_text.h"

namespace {

// The voice table the program embeds (GBK, compact), as a text of known length.
const Text VOICE_TABLE = VOICE_TABLE_JSON;

const Text ANSWER_JSON =
    "{\"code\":0,\"data\":\"https://tts.example/audio/20240101/0123456789abcdef.mp3\"}";

std::string to_utf8(const Text& gbk) {
  return platform::utf16_to_utf8(platform::ansi_to_utf16(gbk));
}

// About 1 MiB: an array of small records, ASCII only so that both sides read the same bytes.
Text large_json() {
  Text text = "[";
  for (int i = 0; text.size() < (1 << 20); ++i) {
    if (i > 0) text += ",";
    text += "{\"id\":" + std::to_string(i) + ",\"name\":\"voice-" + std::to_string(i) +
            "\",\"rate\":0.5,\"tags\":[\"a\",\"b\"],\"on\":true}";
  }
  return text + "]";
}

void BM_document_voice_table(benchmark::State& state) {
  for (auto _ : state) {
    JsonDocument catalogue;
    catalogue.parse(VOICE_TABLE);
    for (int i = 1; i <= 47; ++i) {
      Text name = catalogue.get_text("[" + std::to_string(i) + "].name");
      benchmark::DoNotOptimize(name.data());
    }
  }
}

void BM_nlohmann_voice_table(benchmark::State& state) {
  const std::string table = to_utf8(VOICE_TABLE);
  for (auto _ : state) {
    const nlohmann::json catalogue = nlohmann::json::parse(table);
    for (int i = 1; i <= 47; ++i) {
      std::string name = catalogue[i]["name"].get<std::string>();
      benchmark::DoNotOptimize(name.data());
    }
  }
}

void BM_document_answer(benchmark::State& state) {
  for (auto _ : state) {
    JsonDocument answer;
    answer.parse(ANSWER_JSON);
    Text code = answer.get_text("code");
    Text data = answer.get_text("data");
    benchmark::DoNotOptimize(code.data());
    benchmark::DoNotOptimize(data.data());
  }
}

void BM_nlohmann_answer(benchmark::State& state) {
  for (auto _ : state) {
    const nlohmann::json answer = nlohmann::json::parse(ANSWER_JSON);
    std::string code = answer["code"].dump();
    std::string data = answer["data"].get<std::string>();
    benchmark::DoNotOptimize(code.data());
    benchmark::DoNotOptimize(data.data());
  }
}

void BM_document_parse_1mib(benchmark::State& state) {
  const Text text = large_json();
  JsonDocument document;
  for (auto _ : state) {
    if (!document.parse(text)) state.SkipWithError("parse failed");
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}

void BM_nlohmann_parse_1mib(benchmark::State& state) {
  const Text text = large_json();
  for (auto _ : state) {
    nlohmann::json document = nlohmann::json::parse(text);
    benchmark::DoNotOptimize(&document);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}

#define JSON_BENCH(name) \
  BENCHMARK(name)->Repetitions(5)->ReportAggregatesOnly(true)->Unit(benchmark::kMicrosecond)
JSON_BENCH(BM_document_voice_table);
JSON_BENCH(BM_nlohmann_voice_table);
JSON_BENCH(BM_document_answer);
JSON_BENCH(BM_nlohmann_answer);
JSON_BENCH(BM_document_parse_1mib);
JSON_BENCH(BM_nlohmann_parse_1mib);

// Keeps the medians so that each case can be printed beside its floor after the runs. CPU time
// is printed too: on a busy machine it is the steadier of the two.
class MedianReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "median") {
        medians[run.run_name.function_name] = {run.GetAdjustedRealTime(), run.GetAdjustedCPUTime()};
      }
    }
    ConsoleReporter::ReportRuns(runs);
  }
  struct Median {
    double real = 0;
    double cpu = 0;
  };
  std::map<std::string, Median> medians;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  platform::ole_initialize();  // as start-up does
  MedianReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  const struct {
    const char* work;
    const char* target;
  } cases[] = {{"voice_table", "target < 1500 us"},
               {"answer", "target < 1000 us"},
               {"parse_1mib", "target ratio <= 3.0x"}};
  for (const auto& c : cases) {
    const auto document = reporter.medians["BM_document_" + std::string(c.work)];
    const auto floor = reporter.medians["BM_nlohmann_" + std::string(c.work)];
    if (document.real <= 0 || floor.real <= 0 || floor.cpu <= 0) continue;
    std::printf(
        "%-11s median JsonDocument %9.1f us (cpu %9.1f), nlohmann-json %8.1f us (cpu %8.1f), "
        "ratio %6.1fx (%s)\n",
        c.work, document.real, document.cpu, floor.real, floor.cpu, document.real / floor.real,
        c.target);
  }
  platform::ole_uninitialize();
  benchmark::Shutdown();
}
