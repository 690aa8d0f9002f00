// parse_grenades, parse_infernos and parse_utility_effects as the module runs them (first
// pass, parallel segments on 8 workers, combine) over the builder's long utility match, and
// the same parse without collection beside them.
//   VANTORA_BENCH_UTILITY_DEMO_MB=N  size of the demo (100 by default)
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "kestrix/parser/parse_demo.h"
#include "kestrix/parser/second_pass/fields/field_path.h"
#include "kestrix/parser/testing/recordings.h"
#include "kestrix/parser/thread_pool.h"
#include "bench/long_builder_demo_path.h"

namespace {

// Built on the first call and kept for the whole process. BM_UtilityParse calls it ahead of its
// loop, so neither preparing the demo nor reading it from disk is timed.
const std::vector<uint8_t>& demo() {
  static const std::vector<uint8_t> bytes = [] {
    const std::string path =
        vantora::bench::cached_builder_demo_path("VANTORA_BENCH_UTILITY_DEMO_MB", 100, "utility_long", [](uint64_t bytes) {
          return vantora::testing::long_utility_match(bytes);
        });
    return kestrix::testing::read_file(path);
  }();
  return bytes;
}

// The numbers are the benchmark's arguments and must stay in step with names[] in BM_UtilityParse.
// Any value other than 0, 1 and 3 gets the settings of parse_utility_effects().
kestrix::ParseSettings settings_for(int method) {
  kestrix::ParseSettings s;
  s.lookup_table = &kestrix::second_pass::field_path_lookup_table();
  s.parse_entities = true;
  s.second_pass_mode = kestrix::SecondPassMode::ParallelWhenSafe;
  if (method == 0) {  // parse_grenades()
    s.parse_projectiles = true;
    s.grenades = true;
  } else if (method == 1) {  // parse_infernos()
    s.parse_infernos = true;
    s.wanted_other_props = {"m_fireCount", "m_firePositions", "m_bFireIsBurning", "m_nFireEffectTickBegin",
                            "m_nFireLifetime", "m_fireParentPositions"};
  } else if (method == 3) {  // the same parse without any collection, for comparison
  } else {  // parse_utility_effects()
    // Both cases above together: the grenade switches, the six fire props and six more for smokes,
    // twelve in all.
    s.parse_projectiles = true;
    s.grenades = true;
    s.parse_infernos = true;
    s.wanted_other_props = {"m_firePositions", "m_fireParentPositions", "m_bFireIsBurning", "m_fireCount",
                            "m_nFireEffectTickBegin", "m_nFireLifetime", "m_VoxelFrameData", "m_nVoxelFrameDataSize",
                            "m_nVoxelUpdate", "m_vSmokeDetonationPos", "m_bDidSmokeEffect", "m_nSmokeEffectTickBegin"};
  }
  return s;
}

void BM_UtilityParse(benchmark::State& state) {
  // Shared by all four arguments, so starting the threads is not part of any timing.
  static kestrix::ThreadPool pool(8);
  const std::vector<uint8_t>& bytes = demo();
  const kestrix::ParseSettings settings = settings_for(static_cast<int>(state.range(0)));
  uint64_t rows = 0;
  for (auto _ : state) {
    auto out = kestrix::run_parse(settings, bytes, pool);
    if (!out.has_value()) {
      state.SkipWithError(out.error().display().c_str());
      return;
    }
    const auto tick = out->prop_columns.find(kestrix::first_pass::kTickPropId);
    // Holds the count of the latest iteration, not a sum. A result without a tick column counts as
    // zero rows and is no failure.
    rows = tick == out->prop_columns.end() ? 0 : tick->second.row_count();
    benchmark::DoNotOptimize(out);
  }
  // Indexed by the argument without a range check, so a new Arg needs a name here at the same
  // position.
  const char* names[] = {"parse_grenades", "parse_infernos", "parse_utility_effects", "entities only"};
  state.SetLabel(std::string(names[state.range(0)]) + ", " + std::to_string(bytes.size() / 1000000) + " MB, " +
                 std::to_string(rows) + " rows, 8 workers");
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes.size()));
}
// The parse runs on pool threads, whose work the main thread's CPU time would miss; the rates are
// therefore taken from wall time.
BENCHMARK(BM_UtilityParse)->Arg(0)->Arg(1)->Arg(2)->Arg(3)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
