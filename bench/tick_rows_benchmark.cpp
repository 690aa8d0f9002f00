// parse_ticks(["X", "Y", "Z", "health", "tick", "steamid", "name"]) for every tick, as the
// module's driver runs it (run_row_channels: first pass, parallel segments with sparse
// columns, combine), on 1 and 8 workers, over the long demo of real packets and the builder's
// long demo. Counters: rows, segments, and the native peak (every operator new of the
// process beyond what was live before the call; the demo bytes are not counted), also with
// TERVANDOLO_SPARSE_COLUMNS=0 for comparison.
//   VANTORA_BENCH_LONG_REAL_DEMO_MB=N  size of the real-packet demo (300 by default)
//   VANTORA_BENCH_LONG_DEMO_MB=N       size of the builder's demo (300 by default)
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <string>
#include <vector>

#include "bench/long_demos.h"
#include "kestrix/parser/first_pass/prop_names.h"
#include "kestrix/parser/parse_demo.h"
#include "kestrix/parser/row_channels.h"
#include "kestrix/parser/second_pass/fields/field_path.h"
#include "kestrix/parser/testing/recordings.h"
#include "kestrix/parser/thread_pool.h"

namespace {

std::atomic<int64_t> live_bytes{0};
std::atomic<int64_t> peak_bytes{0};

void note_allocation(size_t n) {
  const int64_t now = live_bytes.fetch_add(static_cast<int64_t>(n), std::memory_order_relaxed) + static_cast<int64_t>(n);
  int64_t peak = peak_bytes.load(std::memory_order_relaxed);
  while (now > peak && !peak_bytes.compare_exchange_weak(peak, now, std::memory_order_relaxed)) {
  }
}

}  // namespace

// Sized allocations carry their size in a header so the release can subtract it.
void* operator new(size_t n) {
  void* p = std::malloc(n + 16);
  if (p == nullptr) throw std::bad_alloc();
  *static_cast<size_t*>(p) = n;
  note_allocation(n);
  return static_cast<char*>(p) + 16;
}
void operator delete(void* p) noexcept {
  if (p == nullptr) return;
  char* base = static_cast<char*>(p) - 16;
  live_bytes.fetch_sub(static_cast<int64_t>(*reinterpret_cast<size_t*>(base)), std::memory_order_relaxed);
  std::free(base);
}
void operator delete(void* p, size_t) noexcept { operator delete(p); }
void* operator new[](size_t n) { return operator new(n); }
void operator delete[](void* p) noexcept { operator delete(p); }
void operator delete[](void* p, size_t) noexcept { operator delete(p); }

namespace {


using Input = vantora::bench::LongDemo;
const std::vector<Input>& inputs() { return vantora::bench::long_demos(); }

kestrix::ThreadPool& pool_of(size_t workers) {
  static kestrix::ThreadPool one(1);
  static kestrix::ThreadPool eight(8);
  return workers == 1 ? one : eight;
}

kestrix::ParseSettings tick_settings() {
  const std::vector<std::string> wanted = {"X", "Y", "Z", "health", "tick", "steamid", "name"};
  kestrix::ParseSettings s;
  s.lookup_table = &kestrix::second_pass::field_path_lookup_table();
  s.parse_entities = true;
  s.option_6 = true;
  s.wanted_player_props = *kestrix::first_pass::resolve_wanted_prop_names(wanted);
  for (size_t i = 0; i < wanted.size(); ++i) s.real_name_to_user_name[s.wanted_player_props[i]] = wanted[i];
  return s;
}

// range(0): input, range(1): workers, range(2): 1 the row channels, 0 the same without sparse
// columns, 2 run_parse with the settings of every other method (parse_ticks' _reference road).
void BM_TickRows(benchmark::State& state) {
  const Input& input = inputs().at(static_cast<size_t>(state.range(0)));
  const size_t workers = static_cast<size_t>(state.range(1));
  const bool sparse = state.range(2) != 0;
  const bool reference_road = state.range(2) == 2;
  if (!sparse) setenv("TERVANDOLO_SPARSE_COLUMNS", "0", 1);
  size_t rows = 0;
  size_t columns = 0;
  int64_t peak = 0;
  for (auto _ : state) {
    kestrix::ParseSettings settings = tick_settings();
    peak_bytes.store(live_bytes.load());
    const int64_t before = live_bytes.load();
    auto out = reference_road ? kestrix::run_parse(settings, input.bytes, pool_of(workers))
                              : kestrix::run_row_channels(settings, input.bytes, pool_of(workers));
    peak = std::max(peak, peak_bytes.load() - before);
    if (!out.has_value()) {
      state.SkipWithError(out.error().display().c_str());
      break;
    }
    const auto tick = out->prop_columns.find(kestrix::first_pass::kTickPropId);
    rows = tick == out->prop_columns.end() ? 0 : tick->second.row_count();
    columns = out->prop_columns.size();
    benchmark::DoNotOptimize(out);
  }
  unsetenv("TERVANDOLO_SPARSE_COLUMNS");
  state.counters["rows"] = static_cast<double>(rows);
  state.counters["columns"] = static_cast<double>(columns);
  state.counters["peak_MiB"] = static_cast<double>(peak) / (1024.0 * 1024.0);
  state.SetLabel(input.label + " " + std::to_string(input.bytes.size() / 1000000) + " MB, " +
                 std::to_string(workers) + " workers" +
                 (reference_road ? ", reference road" : sparse ? "" : ", no sparse columns"));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * input.bytes.size()));
}

void arguments(benchmark::internal::Benchmark* b) {
  for (size_t i = 0; i < inputs().size(); ++i) {
    for (int workers : {1, 8}) b->Args({static_cast<int64_t>(i), workers, 1});
    b->Args({static_cast<int64_t>(i), 8, 0});
    b->Args({static_cast<int64_t>(i), 8, 2});
  }
}

BENCHMARK(BM_TickRows)->Apply(arguments)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);

}  // namespace

BENCHMARK_MAIN();
