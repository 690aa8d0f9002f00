// Replay files on one large round (200,000 player rows = 20,000 ticks x 10 players, 12
// columns of every writable kind): writing the round's Parquet file, reading it back as rows,
// and building the binary replay stream from it with every tick sampled (time per round and
// MB/s of stream produced). The file goes to the temporary folder.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "kestrix/replay/replay_binary_stream.h"
#include "kestrix/replay/replay_parquet_writer.h"
#include "kestrix/replay/replay_round_reader.h"
#include "kestrix/replay/testing/vector_column.h"

namespace {

using namespace kestrix::replay;
using testing::VectorColumn;

// Each column holds kTicks * kPlayers = 200,000 rows, and the items counters multiply by the same
// two constants, so the reported rows per second stay right when either one changes.
constexpr int kTicks = 20000;
constexpr int kPlayers = 10;

// Owns the columns and the list of distinct ticks. The values are formulas of tick and player, so
// each run writes the same data.
struct Round {
  VectorColumn tick, steamid, name, team, x, y, z, yaw, health, alive, weapon, inventory;
  std::vector<int32_t> ticks;

  Round()
      : tick(make_i32([](int t, int) { return t; })),
        steamid(VectorColumn::u64(fill<uint64_t>([](int, int p) { return 76561198000000000ull + p; }))),
        name(VectorColumn::shared(names("player-"), ids([](int, int p) { return p; }))),
        team(make_i32([](int, int p) { return p < 5 ? 2 : 3; })),
        x(make_f32([](int t, int p) { return std::sin(t * 0.01f + p) * 2000.0f; })),
        y(make_f32([](int t, int p) { return std::cos(t * 0.01f + p) * 2000.0f; })),
        z(make_f32([](int, int p) { return 64.0f * p; })),
        yaw(make_f32([](int t, int) { return static_cast<float>(t % 360); })),
        health(VectorColumn::u32(fill<uint32_t>([](int t, int p) { return static_cast<uint32_t>(100 - (t / 200 + p) % 100); }))),
        alive(VectorColumn::boolean(fill<bool>([](int t, int p) { return (t / 500 + p) % 7 != 0; }))),
        weapon(VectorColumn::shared(names("weapon_"), ids([](int t, int p) { return (t / 1000 + p) % 10; }))),
        inventory(VectorColumn::string_lists(lists())) {
    // One entry per tick, 20,000 in all, while the tick column repeats each value for ten players.
    for (int t = 0; t < kTicks; ++t) ticks.push_back(t);
  }

  // The entries point into this object, so the list may be used only while the Round is alive.
  std::vector<ReplayOutputColumn> columns() const {
    return {{"tick", &tick},   {"steamid", &steamid}, {"name", &name},     {"team_num", &team},
            {"X", &x},         {"Y", &y},             {"Z", &z},           {"yaw", &yaw},
            {"health", &health}, {"is_alive", &alive}, {"active_weapon", &weapon}, {"inventory", &inventory}};
  }

 private:
  // Calls f(t, p) tick by tick with the players inside, so row t * kPlayers + p belongs to the
  // same player and tick in every column: t = 3, p = 4 is row 34. Changing the loop order in one
  // helper alone would mix up players between columns.
  template <typename T, typename F>
  static std::vector<std::optional<T>> fill(F f) {
    std::vector<std::optional<T>> v;
    v.reserve(kTicks * kPlayers);
    for (int t = 0; t < kTicks; ++t) {
      for (int p = 0; p < kPlayers; ++p) v.emplace_back(f(t, p));
    }
    return v;
  }
  template <typename F>
  static VectorColumn make_i32(F f) { return VectorColumn::i32(fill<int32_t>(f)); }
  template <typename F>
  static VectorColumn make_f32(F f) { return VectorColumn::f32(fill<float>(f)); }
  // Unwraps the optionals of fill, which hold a value here because the lambdas return plain
  // integers. The ids run from 0 to 9 and pick from the ten strings made by names.
  template <typename F>
  static std::vector<uint32_t> ids(F f) {
    std::vector<uint32_t> v;
    for (const auto& id : fill<uint32_t>(f)) v.push_back(*id);
    return v;
  }
  // Every third step of t / 1000 + p gives the two-item list. At t = 2500, p = 1 the sum is 2 + 1
  // = 3, so that row has two items; p = 2 gives 4 and three items.
  static std::vector<std::vector<std::string>> lists() {
    std::vector<std::vector<std::string>> v;
    for (const auto& l : fill<std::vector<std::string>>([](int t, int p) {
           return (t / 1000 + p) % 3 == 0
                      ? std::vector<std::string>{"weapon_knife", "weapon_glock"}
                      : std::vector<std::string>{"weapon_knife", "weapon_ak47", "weapon_flashbang"};
         })) {
      v.push_back(*l);
    }
    return v;
  }
  // Ten strings cover both users: player ids below kPlayers and weapon ids taken modulo 10. More
  // than ten players would need more strings.
  static std::vector<std::string> names(const std::string& prefix) {
    std::vector<std::string> v;
    for (int i = 0; i < 10; ++i) v.push_back(prefix + std::to_string(i));
    return v;
  }
};

// Built on the first call and kept until the program ends, which keeps the column pointers valid
// for every benchmark.
const Round& round_data() {
  static const Round round;
  return round;
}

// The process id keeps runs at the same time apart, yet the path stays the same within one run, so
// the writer, the readers and the cleanup in main all mean one file.
std::string file_path() {
  return (std::filesystem::temp_directory_path() / ("kestrix_replay_bench_" + std::to_string(::getpid()) + ".parquet")).string();
}

// Writes the round's file once for the readers.
const std::string& written_file() {
  // The static's initialiser runs once, on the first call, which the readers make before their
  // timed loops.
  static const std::string path = [] {
    const Round& r = round_data();
    // One round number per distinct tick, all equal, so the file holds a single round.
    const std::vector<int32_t> rounds(r.ticks.size(), 1);
    (void)write_replay_parquet(file_path(), &r.tick, r.columns(), r.ticks, rounds);
    return file_path();
  }();
  return path;
}

// The tick, round and column lists are made before the loop, so only the write is timed. Each
// iteration writes to the same path.
void BM_WriteReplayRound(benchmark::State& state) {
  const Round& r = round_data();
  const std::vector<int32_t> rounds(r.ticks.size(), 1);
  const auto columns = r.columns();
  for (auto _ : state) {
    auto result = write_replay_parquet(file_path(), &r.tick, columns, r.ticks, rounds);
    if (!result) state.SkipWithError(result.error().message.c_str());
  }
  state.SetItemsProcessed(state.iterations() * kTicks * kPlayers);
  // Measures the file left by the last iteration, in units of 1,000,000 bytes.
  state.counters["file_MB"] = static_cast<double>(std::filesystem::file_size(file_path())) / 1e6;
}
BENCHMARK(BM_WriteReplayRound)->Unit(benchmark::kMillisecond);

void BM_ReadReplayRoundRows(benchmark::State& state) {
  const std::string& path = written_file();
  for (auto _ : state) {
    auto round = read_replay_round(path, 0);
    if (!round) state.SkipWithError(round.error().message.c_str());
    benchmark::DoNotOptimize(round);
  }
  state.SetItemsProcessed(state.iterations() * kTicks * kPlayers);
}
BENCHMARK(BM_ReadReplayRoundRows)->Unit(benchmark::kMillisecond);

void BM_ReplayBinaryStream(benchmark::State& state) {
  const std::string& path = written_file();
  const Round& r = round_data();
  // Keeps the size of the latest stream; the input is the same in each iteration, so size times
  // iterations gives the total bytes.
  size_t bytes = 0;
  for (auto _ : state) {
    auto stream = build_replay_binary_stream(path, 0, r.ticks, R"({"fps":32,"map":"de_mirage"})");
    if (!stream) {
      state.SkipWithError(stream.error().c_str());
      break;
    }
    bytes = stream->size();
    benchmark::DoNotOptimize(stream);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
  state.SetItemsProcessed(state.iterations() * kTicks * kPlayers);
  state.counters["stream_MB"] = static_cast<double>(bytes) / 1e6;
}
BENCHMARK(BM_ReplayBinaryStream)->Unit(benchmark::kMillisecond);

}  // namespace

// Written out instead of BENCHMARK_MAIN so that the file can be removed once all benchmarks are
// done. Removing it sooner would leave later readers without it, as written_file writes only once.
int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  // With the error code, remove does not throw when a filter has run nothing that makes the file.
  std::error_code ec;
  std::filesystem::remove(file_path(), ec);
  return 0;
}
