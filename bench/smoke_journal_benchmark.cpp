// Decoding a long smoke voxel journal: a snapshot of a young cloud, then thousands of
// deltas that grow and thin its blocks (dense centre, ragged edge), each drawing a frame;
// and the cavity fill alone on a noise cloud, its worst case.
#include <benchmark/benchmark.h>

#include <cmath>
#include <random>

#include "kestrix/replay/smoke_journal/smoke_journal_decoder.h"
#include "kestrix/replay/smoke_journal/testing/smoke_journal_builder.h"
#include "kestrix/replay/smoke_journal/voxel_grid.h"

namespace {

using kestrix::replay::testing::Block;
using kestrix::replay::testing::JournalBuilder;

// Key of the block at block coordinates (bx, by, bz), each 0..7.
uint16_t block_key(int bx, int by, int bz) {
  uint16_t key = 0;
  for (int bit = 0; bit < 3; ++bit) {
    key |= static_cast<uint16_t>(((bx >> bit) & 1) << (3 * bit) | ((by >> bit) & 1) << (3 * bit + 1) |
                                 ((bz >> bit) & 1) << (3 * bit + 2));
  }
  return key;
}

std::vector<uint8_t> long_journal(int deltas) {
  std::mt19937_64 rng(42);
  JournalBuilder journal;
  std::vector<Block> cloud;
  for (int bx = 0; bx < 8; ++bx)
    for (int by = 0; by < 8; ++by)
      for (int bz = 0; bz < 8; ++bz) {
        const double r = std::hypot(bx - 3.5, by - 3.5, bz - 3.5);
        if (r < 3.2) cloud.push_back({block_key(bx, by, bz), r < 2.0 ? ~uint64_t{0} : rng()});
      }
  journal.snapshot(0, 1, kestrix::replay::testing::cube_shell(12, 6), cloud);
  std::uniform_int_distribution<int> pick(1, 6);
  for (int i = 1; i <= deltas; ++i) {
    std::vector<Block> change;
    for (int j = 0; j < 6; ++j) {
      const int bx = pick(rng), by = pick(rng), bz = pick(rng);
      const bool edge = std::hypot(bx - 3.5, by - 3.5, bz - 3.5) > 2.5;
      change.push_back({block_key(bx, by, bz), edge ? rng() | rng() : ~uint64_t{0}});
    }
    journal.delta(static_cast<uint16_t>(i), 2, change);
  }
  return journal.bytes();
}

void BM_DecodeSmokeJournal(benchmark::State& state) {
  const std::vector<uint8_t> journal = long_journal(static_cast<int>(state.range(0)));
  size_t frames = 0;
  for (auto _ : state) {
    auto out = kestrix::replay::decode_smoke_voxel_journal(journal, journal.size(), {120.5, -340.0, 64.25},
                                                           std::nullopt);
    frames += out.frames.size();
    benchmark::DoNotOptimize(out);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * journal.size()));
  state.counters["frames/s"] = benchmark::Counter(static_cast<double>(frames), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_DecodeSmokeJournal)->Arg(4000)->Unit(benchmark::kMillisecond);

// One frame's cavity fill on a noise cloud: many short runs per column and winding tunnels.
void BM_FillEnclosed(benchmark::State& state) {
  std::mt19937 rng(3);
  std::bernoulli_distribution voxel(0.6);
  kestrix::replay::ColumnWords occupied{}, solid;
  for (uint32_t& word : occupied)
    for (int z = 0; z < 32; ++z)
      if (voxel(rng)) word |= 1u << z;
  for (auto _ : state) {
    kestrix::replay::fill_enclosed(occupied, solid);
    benchmark::DoNotOptimize(solid);
  }
}
BENCHMARK(BM_FillEnclosed);

}  // namespace
BENCHMARK_MAIN();
