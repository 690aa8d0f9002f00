// Parser throughput from memory: every real recording with full entity decoding (entities,
// events and tables) and with frames and packets only; optionally a long builder demo.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tessel/parser/parser.h"

#if VANTORA_BENCH_HAS_LONG_REAL_DEMO
#include "bench/long_real_demo_path.h"
#endif
#if VANTORA_BENCH_HAS_BUILDER
#include "tests/support/demo_builder/demo_builder.h"
#include "tests/support/demo_builder/scenarios.h"
#endif

namespace {

using tessel::parser::Context;
using tessel::parser::EntityEvent;
using tessel::parser::Interests;
using tessel::parser::Observer;
using tessel::parser::Parser;

const char* const kDemos[] = {"14090.dem", "14132.dem", "14150_ag2.dem"};

std::vector<uint8_t> read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary | std::ios::ate);
  if (!in) return {};
  std::vector<uint8_t> out(static_cast<size_t>(in.tellg()));
  in.seekg(0);
  if (!in.read(reinterpret_cast<char*>(out.data()), static_cast<std::streamsize>(out.size()))) return {};
  return out;
}

// Counts what it is shown, so the work cannot be optimised away and the counters are real.
class CountingObserver : public Observer {
 public:
  explicit CountingObserver(Interests interests) : interests_(interests) {}
  Interests interests() const override { return interests_; }
  tessel::parser::CallbackResult on_tick_end(const Context&) override {
    ++ticks;
    return {};
  }
  tessel::parser::CallbackResult on_entity(const Context&, EntityEvent, const tessel::entity::Entity&) override {
    ++entity_events;
    return {};
  }
  tessel::parser::CallbackResult on_game_event(const Context&, const tessel::event::GameEvent&) override {
    ++game_events;
    return {};
  }
  tessel::parser::CallbackResult on_demo_command(const Context&, uint32_t, std::span<const uint8_t>) override {
    ++frames;
    return {};
  }

  uint64_t ticks = 0;
  uint64_t entity_events = 0;
  uint64_t game_events = 0;
  uint64_t frames = 0;

 private:
  Interests interests_;
};

// Everything the parser can decode: entities (state and events), string tables, game events.
const Interests kFull = Interests::ENTITY_STATE | Interests::ENTITY_EVENTS | Interests::STRING_TABLE_STATE |
                        Interests::STRING_TABLE_ENTRIES | Interests::BASE_GAME_EVENT | Interests::TICK_END;
// Frames and packets only: the parser walks packets but decodes no entity or event.
const Interests kFrames = Interests::DEMO_MESSAGE | Interests::TICK_END;

void run_parse(benchmark::State& state, const std::vector<uint8_t>& bytes, Interests interests) {
  CountingObserver last(interests);
  for (auto _ : state) {
    auto parser = Parser::from_bytes(bytes);
    if (!parser.has_value()) return state.SkipWithError(parser.error().display().c_str());
    auto handle = parser->add_observer(CountingObserver(interests));
    auto status = parser->run_to_end();
    if (!status.has_value()) return state.SkipWithError(status.error().display().c_str());
    last = *handle->borrow();
    benchmark::DoNotOptimize(last.entity_events);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes.size()));
  state.counters["ticks/s"] =
      benchmark::Counter(static_cast<double>(last.ticks), benchmark::Counter::kIsIterationInvariantRate);
  state.counters["entity_events"] = static_cast<double>(last.entity_events);
}

void BM_ParseRecording(benchmark::State& state) {
  const std::string name = kDemos[state.range(0)];
  const std::vector<uint8_t> bytes = read_file(std::string(VANTORA_DEMO_DIR) + "/" + name);
  if (bytes.empty()) return state.SkipWithError("recording not present");
  const bool full = state.range(1) != 0;
  state.SetLabel(name + (full ? " full entities" : " frames only"));
  run_parse(state, bytes, full ? kFull : kFrames);
}
BENCHMARK(BM_ParseRecording)
    ->ArgsProduct({{0, 1, 2}, {1, 0}})
    ->ArgNames({"demo", "full"})
    ->Unit(benchmark::kMillisecond);

#if VANTORA_BENCH_HAS_BUILDER
// A long synthetic match, built into a temp file and read back, so the timed loop parses a
// file-sized input. Off by default (building it takes a while): set VANTORA_BENCH_LONG_DEMO_MB
// to its size in MB, e.g. 300. The file is kept and reused by later runs of the same size
// (delete it after changing the builder).
const std::vector<uint8_t>* long_demo() {
  static const std::vector<uint8_t> bytes = [] {
    const char* mb = std::getenv("VANTORA_BENCH_LONG_DEMO_MB");
    if (mb == nullptr || std::atoi(mb) <= 0) return std::vector<uint8_t>();
    const auto path = std::filesystem::temp_directory_path() /
                      ("vantora_parser_benchmark_long_" + std::to_string(std::atoi(mb)) + "mb.dem");
    if (!std::filesystem::exists(path)) {
      vantora::testing::BuildOptions options;
      options.track_values = false;
      auto truth = vantora::testing::write_demo_file(
          vantora::testing::long_match(static_cast<uint64_t>(std::atoi(mb)) << 20), path.string(), options);
      if (!truth.has_value()) {
        std::fprintf(stderr, "long demo: %s\n", truth.error().display().c_str());
        std::filesystem::remove(path);
        return std::vector<uint8_t>();
      }
    }
    std::fprintf(stderr, "long demo: %s\n", path.c_str());
    return read_file(path.string());
  }();
  return &bytes;
}

void BM_ParseLongBuilderDemo(benchmark::State& state) {
  const std::vector<uint8_t>& bytes = *long_demo();
  if (bytes.empty()) return state.SkipWithError("set VANTORA_BENCH_LONG_DEMO_MB to build the long demo");
  const bool full = state.range(0) != 0;
  state.SetLabel(std::to_string(bytes.size() >> 20) + " MB builder demo" + (full ? " full entities" : " frames only"));
  run_parse(state, bytes, full ? kFull : kFrames);
}
BENCHMARK(BM_ParseLongBuilderDemo)->Arg(1)->Arg(0)->ArgName("full")->Unit(benchmark::kMillisecond)->Iterations(1);
#endif

#if VANTORA_BENCH_HAS_LONG_REAL_DEMO
// The long demo of real packets (a real stretch repeated, full packets once a minute).
void BM_ParseLongRealDemo(benchmark::State& state) {
  const std::string& path = vantora::bench::long_real_demo_path();
  if (path.empty()) return state.SkipWithError("recording not present");
  static const std::vector<uint8_t> bytes = read_file(path);
  const bool full = state.range(0) != 0;
  state.SetLabel(std::to_string(bytes.size() / 1'000'000) + " MB real-packet demo" +
                 (full ? " full entities" : " frames only"));
  run_parse(state, bytes, full ? kFull : kFrames);
}
BENCHMARK(BM_ParseLongRealDemo)->Arg(1)->Arg(0)->ArgName("full")->Unit(benchmark::kMillisecond)->Iterations(1);
#endif

}  // namespace

BENCHMARK_MAIN();
