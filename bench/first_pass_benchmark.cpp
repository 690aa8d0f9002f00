// The module's first pass (on the calling thread, and on a pool of 8 workers as parallel
// parses run it; and taken from a kept one, as a DemoParser's later calls take it) against
// the demo library's frame walk (which reads every frame header and
// copies payloads raw, decompressing none) over the recordings and long demos:
// - the builder's long demo: VANTORA_BENCH_LONG_DEMO_MB=N builds one of N MiB (default 100);
// - a long demo of real packets: KESTRIX_BENCH_REAL_DEMO=<path> adds it (the bench helper
//   that writes such a demo from a recording produces the file).
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "kestrix/parser/first_pass/parser.h"
#include "kestrix/parser/first_pass_cache.h"
#include "kestrix/parser/thread_pool.h"
#include "tessel/stream/reader/byte_source.h"
#include "tessel/stream/reader/seekable_reader.h"
#include "tests/support/demo_builder/demo_builder.h"
#include "tests/support/demo_builder/scenarios.h"

namespace {

std::vector<uint8_t> read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary | std::ios::ate);
  if (!in) return {};
  std::vector<uint8_t> out(static_cast<size_t>(in.tellg()));
  in.seekg(0);
  in.read(reinterpret_cast<char*>(out.data()), static_cast<std::streamsize>(out.size()));
  return out;
}

struct Input {
  std::string label;
  std::vector<uint8_t> bytes;
};

std::vector<Input>& inputs() {
  static std::vector<Input> all = [] {
    std::vector<Input> v;
    for (const char* name : {"14090", "14132", "14150_ag2"}) {
      auto bytes = read_file(std::string(VANTORA_DEMO_DIR) + "/" + name + ".dem");
      if (!bytes.empty()) v.push_back({name, std::move(bytes)});
    }
    const char* mb_text = std::getenv("VANTORA_BENCH_LONG_DEMO_MB");
    const uint64_t mb = mb_text != nullptr ? std::strtoull(mb_text, nullptr, 10) : 100;
    const auto path = std::filesystem::temp_directory_path() / ("kestrix_bench_long_" + std::to_string(mb) + ".dem");
    if (!std::filesystem::exists(path)) {
      vantora::testing::BuildOptions options;
      options.track_values = false;
      auto truth = vantora::testing::write_demo_file(vantora::testing::long_match(mb << 20), path.string(), options);
      if (!truth.has_value()) std::fprintf(stderr, "long demo: %s\n", truth.error().display().c_str());
    }
    v.push_back({"builder " + std::to_string(mb) + " MiB", read_file(path.string())});
    if (const char* real = std::getenv("KESTRIX_BENCH_REAL_DEMO")) v.push_back({"real packets", read_file(real)});
    return v;
  }();
  return all;
}

void BM_FirstPass(benchmark::State& state) {
  const Input& input = inputs().at(static_cast<size_t>(state.range(0)));
  if (input.bytes.empty()) return state.SkipWithError("input not present");
  const kestrix::ParseSettings settings;
  static kestrix::ThreadPool eight(8);
  kestrix::ThreadPool* pool = state.range(1) == 8 ? &eight : nullptr;
  for (auto _ : state) {
    kestrix::first_pass::FirstPassParser parser(settings);
    auto out = parser.run(input.bytes, pool);
    if (!out.has_value()) return state.SkipWithError(out.error().display().c_str());
    benchmark::DoNotOptimize(out->segment_starts.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * input.bytes.size()));
  state.SetLabel(input.label + (pool != nullptr ? ", 8 workers" : ", calling thread"));
}

// A parse's first pass taken from a kept one (as a DemoParser object's later calls take it):
// the output for a request of the analysis' sample props, made from the kept pass.
void BM_FirstPassKept(benchmark::State& state) {
  const Input& input = inputs().at(static_cast<size_t>(state.range(0)));
  if (input.bytes.empty()) return state.SkipWithError("input not present");
  kestrix::FirstPassCache cache;
  kestrix::ParseSettings request;
  request.wanted_player_props = {"CCSPlayerPawn.m_iHealth", "X", "Y", "inventory"};
  {
    kestrix::FirstPassRun warm;
    if (!warm.start(request, input.bytes, nullptr, &cache).has_value()) return state.SkipWithError("first pass failed");
  }
  for (auto _ : state) {
    kestrix::FirstPassRun run;
    auto out = run.start(request, input.bytes, nullptr, &cache);
    if (!out.has_value()) return state.SkipWithError(out.error().display().c_str());
    benchmark::DoNotOptimize(out->segment_starts.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * input.bytes.size()));
  state.SetLabel(input.label + ", kept first pass");
}

void BM_LibraryFrameWalk(benchmark::State& state) {
  const Input& input = inputs().at(static_cast<size_t>(state.range(0)));
  if (input.bytes.empty()) return state.SkipWithError("input not present");
  for (auto _ : state) {
    auto reader = tessel::stream::SeekableReader::create(std::make_unique<tessel::stream::MemorySource>(input.bytes));
    if (!reader->seek(tessel::stream::kDemoHeaderSize).has_value()) return state.SkipWithError("seek failed");
    tessel::stream::DemoFrame frame;
    size_t frames = 0;
    while (true) {
      auto more = reader->read_next_raw_frame(frame);
      if (!more.has_value()) return state.SkipWithError(more.error().display().c_str());
      if (!*more) break;
      ++frames;
    }
    benchmark::DoNotOptimize(frames);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * input.bytes.size()));
  state.SetLabel(input.label);
}

void register_all() {
  const int64_t n = static_cast<int64_t>(inputs().size());
  benchmark::RegisterBenchmark("BM_FirstPass", BM_FirstPass)
      ->ArgsProduct({benchmark::CreateDenseRange(0, n - 1, 1), {1, 8}})
      ->Unit(benchmark::kMillisecond)
      ->UseRealTime();
  benchmark::RegisterBenchmark("BM_FirstPassKept", BM_FirstPassKept)
      ->DenseRange(0, n - 1)
      ->Unit(benchmark::kMillisecond)
      ->UseRealTime();
  benchmark::RegisterBenchmark("BM_LibraryFrameWalk", BM_LibraryFrameWalk)
      ->DenseRange(0, n - 1)
      ->Unit(benchmark::kMillisecond);
}

}  // namespace

int main(int argc, char** argv) {
  register_all();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
