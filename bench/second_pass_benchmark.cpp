// parse_events(["all"]) with entities, as the module runs it: the whole parse (first pass,
// parallel segments, combine) and the second pass alone, on 1 and 8 workers, over the long
// demo of real packets (a full packet about once a minute) and the builder's long demo, with
// the demo library's full decoding of the same file beside them.
//   VANTORA_BENCH_LONG_REAL_DEMO_MB=N  size of the real-packet demo (300 by default)
//   VANTORA_BENCH_LONG_DEMO_MB=N       size of the builder's demo (300 by default)
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/long_demos.h"
#include "kestrix/parser/first_pass/parser.h"
#include "kestrix/parser/parse_demo.h"
#include "kestrix/parser/second_pass/fields/field_path.h"
#include "kestrix/parser/testing/recordings.h"
#include "kestrix/parser/thread_pool.h"
#include "tessel/parser/parser.h"

namespace {


using Input = vantora::bench::LongDemo;
const std::vector<Input>& inputs() { return vantora::bench::long_demos(); }

kestrix::ParseSettings events_settings() {
  kestrix::ParseSettings s;
  s.lookup_table = &kestrix::second_pass::field_path_lookup_table();
  s.wanted_events = {"all"};
  s.parse_entities = true;
  s.option_6 = true;
  s.second_pass_mode = kestrix::SecondPassMode::ParallelWhenSafe;
  return s;
}

kestrix::ThreadPool& pool_of(size_t workers) {
  static kestrix::ThreadPool one(1);
  static kestrix::ThreadPool eight(8);
  return workers == 1 ? one : eight;
}

void label(benchmark::State& state, const Input& input, const std::string& what) {
  state.SetLabel(input.label + " " + std::to_string(input.bytes.size() / 1000000) + " MB, " + what);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * input.bytes.size()));
}

// The whole parse, as parse_events runs it.
void BM_ParseEvents(benchmark::State& state) {
  const Input& input = inputs().at(static_cast<size_t>(state.range(0)));
  const size_t workers = static_cast<size_t>(state.range(1));
  const kestrix::ParseSettings settings = events_settings();
  size_t events = 0;
  for (auto _ : state) {
    auto out = kestrix::run_parse(settings, input.bytes, pool_of(workers));
    if (!out.has_value()) {
      state.SkipWithError(out.error().display().c_str());
      return;
    }
    events = out->events.size();
    benchmark::DoNotOptimize(out);
  }
  state.counters["events"] = static_cast<double>(events);
  label(state, input, std::to_string(workers) + " workers");
}

// The second pass alone (segments and combine), the first pass done once outside the timing.
void BM_SecondPass(benchmark::State& state) {
  const Input& input = inputs().at(static_cast<size_t>(state.range(0)));
  const size_t workers = static_cast<size_t>(state.range(1));
  const kestrix::ParseSettings settings = events_settings();
  kestrix::first_pass::FirstPassParser first(settings);
  auto out = first.run(input.bytes);
  if (!out.has_value()) {
    state.SkipWithError(out.error().display().c_str());
    return;
  }
  double ms = 0;
  for (auto _ : state) {
    auto copy = kestrix::first_pass::clone_first_pass_output(*out);
    const auto started = std::chrono::steady_clock::now();
    auto result = kestrix::run_second_pass_multi(settings, input.bytes, std::move(copy), false, pool_of(workers));
    ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count();
    benchmark::DoNotOptimize(result);
  }
  state.counters["second_pass_ms"] = ms;
  state.counters["segments"] = static_cast<double>(out->segment_starts.size());
  label(state, input, std::to_string(workers) + " workers");
}

// The demo library decoding every entity of the same file, for comparison.
void BM_LibraryFullDecode(benchmark::State& state) {
  const Input& input = inputs().at(static_cast<size_t>(state.range(0)));
  struct Entities final : tessel::parser::Observer {
    tessel::parser::Interests interests() const override { return tessel::parser::Interests::ENTITY_STATE; }
  };
  for (auto _ : state) {
    auto parser = tessel::parser::Parser::from_bytes(input.bytes);
    if (!parser.has_value()) {
      state.SkipWithError("library refused the demo");
      return;
    }
    parser->add_observer(Entities{});
    benchmark::DoNotOptimize(parser->run_to_end());
  }
  label(state, input, "library, every entity");
}

void inputs_and_workers(benchmark::internal::Benchmark* b) {
  for (size_t i = 0; i < inputs().size(); ++i)
    for (int workers : {1, 8}) b->Args({static_cast<int64_t>(i), workers});
}
void inputs_only(benchmark::internal::Benchmark* b) {
  for (size_t i = 0; i < inputs().size(); ++i) b->Args({static_cast<int64_t>(i)});
}

BENCHMARK(BM_ParseEvents)->Apply(inputs_and_workers)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);
BENCHMARK(BM_SecondPass)->Apply(inputs_and_workers)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);
BENCHMARK(BM_LibraryFullDecode)->Apply(inputs_only)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
