// The two round readers on a round shaped as the backend writes it: 200,000 player rows
// (every other tick of a 40,000-tick round, 10 players), the backend's 16 props beside the
// built-in tick, steamid and name columns, in the column order a real parse gives them, with
// ten 20,000-row data pages per column. The binary stream is built as the module builds it
// (gathered, then laid out into a buffer of its size) with every tick sampled (what a replay
// at the file's own rate asks for) and with every fourth one; the rows reader turns the whole
// round into columns. The file goes to the temporary folder.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "kestrix/replay/replay_binary_stream.h"
#include "kestrix/replay/replay_parquet_writer.h"
#include "kestrix/replay/replay_round_reader.h"
#include "kestrix/replay/testing/vector_column.h"

namespace {

using namespace kestrix::replay;
using testing::VectorColumn;

// Counts the ticks that have rows, not the span of the round. The t in the formulas below is an
// index from 0 to 19,999.
constexpr int kTicks = 20000;
constexpr int kPlayers = 10;
// Turns an index into a tick number: index 19,999 is tick 39,998. Only the tick column and the
// ticks list apply it; the other formulas take the index.
constexpr int kTickStep = 2;

// Small deterministic noise, so positions and angles change like a player's do: mostly new
// values, some players standing still for a while.
uint32_t mix(uint32_t a, uint32_t b) {
  // Unsigned arithmetic wraps on overflow, which is well defined, so equal inputs give equal noise
  // in every run. The shifts that follow fold high bits into the low ones, which callers read
  // through a modulo.
  uint32_t h = a * 0x9E3779B1u ^ (b + 0x7F4A7C15u);
  h ^= h >> 15;
  h *= 0x2C1B3C6Du;
  h ^= h >> 12;
  return h;
}

// Row t * kPlayers + p holds f(t, p) in every column. A function that itself returns an optional
// can leave a row null, as the weapon column does.
template <typename T, typename F>
std::vector<std::optional<T>> fill(F f) {
  std::vector<std::optional<T>> v;
  v.reserve(kTicks * kPlayers);
  for (int t = 0; t < kTicks; ++t) {
    for (int p = 0; p < kPlayers; ++p) v.emplace_back(f(t, p));
  }
  return v;
}

// Players die one after another and stay dead: player 0 from index 12,000, player 9 from 18,300,
// so the last 1,700 indexes have nobody alive.
bool alive_at(int t, int p) { return t < 12000 + 700 * p; }
// The answer is the same for a whole block of 64 indexes, as only t / 64 enters the hash. About
// one block in four is a still one.
bool still_at(int t, int p) { return mix(static_cast<uint32_t>(t / 64), static_cast<uint32_t>(p)) % 4 == 0; }

float coordinate(int t, int p, int axis) {
  // Holds a dead player at the first dead index, so the position stops changing. This comes before
  // the still check, which must see the held index.
  if (!alive_at(t, p)) t = 12000 + 700 * p;
  // Moves t back to the start of its block, so the drift and the noise below both stay constant
  // for the block. In a still block, t = 200 becomes 192.
  if (still_at(t, p)) t -= t % 64;
  // A starting point from -2000 to 1999 for each player and axis. The modulo is taken while the
  // value is unsigned, and only then is it made signed.
  const float base = static_cast<float>(static_cast<int>(mix(static_cast<uint32_t>(p), static_cast<uint32_t>(axis)) % 4000) - 2000);
  // Adds a drift that restarts every 1,800 indexes, upwards for odd players and downwards for even
  // ones, reaching about 1,313 on X and Y but only 18 on Z. The noise adds less than 4, and p * 3
  // + axis gives each player and axis its own input.
  return base + static_cast<float>(t % 1800) * (axis == 2 ? 0.01f : 0.73f) * (p % 2 ? 1.0f : -1.0f) +
         static_cast<float>(mix(static_cast<uint32_t>(t), static_cast<uint32_t>(p * 3 + axis)) % 1000) / 256.0f;
}

// Owns the 19 columns and the ticks that go with them. Dead players show up in three forms: zeros
// in the number columns such as health and armor, a null weapon and an empty inventory.
struct BackendRound {
  VectorColumn balance, player_color, armor, health, team_num, has_defuser, has_helmet, flash_duration,
      current_equip_value, is_alive, yaw, y, x, active_weapon_name, z, inventory, tick, steamid, name;
  std::vector<int32_t> ticks;

  BackendRound()
      : balance(VectorColumn::i32(fill<int32_t>([](int t, int p) { return 800 + 50 * ((t / 2500 + p) % 90); }))),
        player_color(VectorColumn::strings(fill<std::string>([](int, int p) { return std::to_string(p % 5); }))),
        armor(VectorColumn::i32(fill<int32_t>([](int t, int p) { return alive_at(t, p) ? 100 - (t / 900 + p) % 60 : 0; }))),
        health(VectorColumn::i32(fill<int32_t>([](int t, int p) { return alive_at(t, p) ? 100 - (t / 700 + 3 * p) % 99 : 0; }))),
        team_num(VectorColumn::u32(fill<uint32_t>([](int, int p) { return p < 5 ? 2u : 3u; }))),
        has_defuser(VectorColumn::boolean(fill<bool>([](int, int p) { return p >= 5 && p % 2 == 0; }))),
        has_helmet(VectorColumn::boolean(fill<bool>([](int t, int p) { return alive_at(t, p) && p % 3 != 0; }))),
        flash_duration(VectorColumn::f32(fill<float>([](int t, int p) {
          // A flash starts every 3,000 indexes, shifted by 97 per player, and fades over 90 of
          // them from 3.5 to about 0.72 before dropping to 0. Player 1 gets a new one at t = 2903,
          // where 2903 + 97 = 3000.
          return (t + 97 * p) % 3000 < 90 ? 3.5f - static_cast<float>((t + 97 * p) % 3000) / 32.0f : 0.0f;
        }))),
        current_equip_value(VectorColumn::u32(fill<uint32_t>([](int t, int p) { return alive_at(t, p) ? 4700u - 100u * static_cast<uint32_t>(p) : 0u; }))),
        is_alive(VectorColumn::boolean(fill<bool>(alive_at))),
        yaw(VectorColumn::f32(fill<float>([](int t, int p) { return static_cast<float>(mix(static_cast<uint32_t>(t / 3), static_cast<uint32_t>(p)) % 36000) / 100.0f - 180.0f; }))),
        y(VectorColumn::f32(fill<float>([](int t, int p) { return coordinate(t, p, 1); }))),
        x(VectorColumn::f32(fill<float>([](int t, int p) { return coordinate(t, p, 0); }))),
        active_weapon_name(VectorColumn::strings(fill<std::string>([](int t, int p) -> std::optional<std::string> {
          // The explicit optional return type of the lambda is what allows a null here beside the
          // plain strings below.
          if (!alive_at(t, p)) return std::nullopt;
          static const char* kWeapons[] = {"AK-47", "M4A1-S", "Glock-18", "USP-S", "Knife", "Flashbang", "AWP"};
          // The weapon changes every 400 indexes: t = 800, p = 6 gives (2 + 6) % 7 = 1, the second
          // name.
          return kWeapons[(t / 400 + p) % 7];
        }))),
        z(VectorColumn::f32(fill<float>([](int t, int p) { return coordinate(t, p, 2); }))),
        inventory(VectorColumn::string_lists(lists())),
        tick(VectorColumn::i32(fill<int32_t>([](int t, int) { return kTickStep * t; }))),
        steamid(VectorColumn::u64(fill<uint64_t>([](int, int p) { return 76561198000000000ull + 7919ull * static_cast<uint64_t>(p); }))),
        name(VectorColumn::shared(player_names(), ids())) {
    // Must use the same formula as the tick column, so that each entry matches the ten rows of its
    // tick.
    for (int t = 0; t < kTicks; ++t) ticks.push_back(kTickStep * t);
  }

  // The order of this list is the column order handed to the writer, not the order of a schema
  // elsewhere. The pointers lead into this object, which must outlive the list.
  std::vector<ReplayOutputColumn> columns() const {
    return {{"balance", &balance},
            {"player_color", &player_color},
            {"armor", &armor},
            {"health", &health},
            {"team_num", &team_num},
            {"has_defuser", &has_defuser},
            {"has_helmet", &has_helmet},
            {"flash_duration", &flash_duration},
            {"current_equip_value", &current_equip_value},
            {"is_alive", &is_alive},
            {"yaw", &yaw},
            {"Y", &y},
            {"X", &x},
            {"active_weapon_name", &active_weapon_name},
            {"Z", &z},
            {"inventory", &inventory},
            {"tick", &tick},
            {"steamid", &steamid},
            {"name", &name}};
  }

 private:
  // Lists of zero to five items that change at different times for each player. At t = 3000, p = 1
  // the rifle test gives 2 and adds the AK-47, while 3211 and 3089 miss the two grenade ranges,
  // leaving Knife, Glock-18 and AK-47.
  static std::vector<std::vector<std::string>> lists() {
    std::vector<std::vector<std::string>> v;
    for (const auto& l : fill<std::vector<std::string>>([](int t, int p) {
           std::vector<std::string> items{"Knife", p < 5 ? "Glock-18" : "USP-S"};
           if (!alive_at(t, p)) return std::vector<std::string>{};
           if ((t / 3000 + p) % 3 != 0) items.emplace_back(p % 2 ? "AK-47" : "M4A1-S");
           if ((t + 211 * p) % 4000 < 2500) items.emplace_back("Flashbang");
           if ((t + 89 * p) % 5000 < 1500) items.emplace_back("Smoke Grenade");
           return items;
         })) {
      // The optional holds a value even for a dead player, whose list is empty rather than null.
      v.push_back(*l);
    }
    return v;
  }
  // The quotes and the non-ASCII letters make the names cover text that needs escaping or more
  // than one byte per letter. A name's position is its player's id.
  static std::vector<std::string> player_names() {
    std::vector<std::string> v;
    for (int i = 0; i < kPlayers; ++i) v.push_back("player \"" + std::to_string(i) + "\" ünïcode");
    return v;
  }
  // Repeats the loop order of fill, so the names line up with the steamid rows.
  static std::vector<uint32_t> ids() {
    std::vector<uint32_t> v;
    for (int t = 0; t < kTicks; ++t) {
      for (int p = 0; p < kPlayers; ++p) v.push_back(static_cast<uint32_t>(p));
    }
    return v;
  }
};

std::string file_path() {
  return (std::filesystem::temp_directory_path() /
          ("kestrix_replay_round_bench_" + std::to_string(::getpid()) + ".parquet"))
      .string();
}

// The static keeps the columns alive for the whole run and builds them only once.
const BackendRound& round_data() {
  static const BackendRound round;
  return round;
}

const std::string& written_file() {
  static const std::string path = [] {
    const BackendRound& r = round_data();
    // All ticks belong to round 7, the number that kMetadata also gives.
    const std::vector<int32_t> rounds(r.ticks.size(), 7);
    auto written = write_replay_parquet(file_path(), &r.tick, r.columns(), r.ticks, rounds);
    // A failed write is only printed here; the path is returned all the same, and the benchmarks
    // handle errors from reading it.
    if (!written) std::fprintf(stderr, "writing the round failed: %s\n", written.error().message.c_str());
    return file_path();
  }();
  return path;
}

constexpr const char* kMetadata =
    R"({"fps":32,"tick_rate":64,"map_name":"de_mirage","round_number":7,"cache":{"frames":"parquet_binary_hit"}})";

// Everything before the loop, including writing the file on the first call, is left out of the
// timing.
void stream_benchmark(benchmark::State& state, int sample_every) {
  const std::string& path = written_file();
  std::vector<int32_t> samples;
  // sample_every must be at least 1, or the loop would not advance. A value of 4 picks ticks 0, 8,
  // 16 and so on, 5,000 in all, as neighbouring entries are already 2 apart.
  for (size_t i = 0; i < round_data().ticks.size(); i += static_cast<size_t>(sample_every)) {
    samples.push_back(round_data().ticks[i]);
  }
  size_t bytes = 0;
  for (auto _ : state) {
    // As the module makes it: gathered, then laid out into a buffer of its size.
    auto stream = gather_replay_binary_stream(path, 0, samples, kMetadata);
    if (!stream) return state.SkipWithError(stream.error().c_str());
    bytes = stream->size();
    // Plain new leaves the bytes unset, where make_unique would first zero the buffer and add that
    // to the measured time. Allocation itself is timed.
    std::unique_ptr<uint8_t[]> out(new uint8_t[bytes]);
    stream->lay_out({out.get(), bytes});
    benchmark::DoNotOptimize(out.get());
  }
  // Counts the rows of the whole round whatever the sampling, so the rates of the two stream
  // benchmarks can be compared directly.
  state.SetItemsProcessed(state.iterations() * kTicks * kPlayers);
  state.counters["file_MB"] = static_cast<double>(std::filesystem::file_size(path)) / 1e6;
  state.counters["stream_MB"] = static_cast<double>(bytes) / 1e6;
}

void BM_BackendRoundStreamAllTicks(benchmark::State& state) { stream_benchmark(state, 1); }
BENCHMARK(BM_BackendRoundStreamAllTicks)->Unit(benchmark::kMillisecond);

void BM_BackendRoundStreamEveryFourth(benchmark::State& state) { stream_benchmark(state, 4); }
BENCHMARK(BM_BackendRoundStreamEveryFourth)->Unit(benchmark::kMillisecond);

// Takes no sample list, unlike the stream benchmarks. An error returns before the items are set.
void BM_BackendRoundRows(benchmark::State& state) {
  const std::string& path = written_file();
  for (auto _ : state) {
    auto round = read_replay_round(path, 0);
    if (!round) return state.SkipWithError(round.error().message.c_str());
    benchmark::DoNotOptimize(round);
  }
  state.SetItemsProcessed(state.iterations() * kTicks * kPlayers);
}
BENCHMARK(BM_BackendRoundRows)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::error_code ec;
  // Runs after the last benchmark because the file is written only once per process; the error
  // code keeps a missing file from throwing.
  std::filesystem::remove(file_path(), ec);
  return 0;
}
