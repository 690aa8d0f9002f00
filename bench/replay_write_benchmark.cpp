// write_replay_parquet as the module runs it, over the long demo of real packets: the row-channel
// parse of the replay's ticks and props alone (what parse_ticks with the same props and ticks
// costs), next to the file written while the parse runs (each round's row group once the next
// round begins, as the module writes it) and to the file written from the whole output after
// the parse. The differences are what writing the file adds.
//   VANTORA_BENCH_LONG_REAL_DEMO_MB=N  size of the demo (300 by default)
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "bench/long_real_demo_path.h"
#include "kestrix/parser/parse_demo.h"
#include "kestrix/parser/row_channels.h"
#include "kestrix/parser/second_pass/fields/field_path.h"
#include "kestrix/parser/testing/recordings.h"
#include "kestrix/replay/replay_parse_columns.h"

namespace {

// The props the backend asks for when it writes a demo's replay.
const std::vector<std::string> kReplayProps = {
    "X",          "Y",           "Z",          "yaw",     "health",              "armor_value",
    "team_num",   "is_alive",    "has_helmet", "has_defuser", "balance",         "current_equip_value",
    "flash_duration", "inventory", "active_weapon_name", "player_color"};

// Every 8th tick (8 samples a second of a 64-tick demo), in rounds of 115 seconds.
struct Request {
  std::vector<int32_t> ticks;
  std::vector<int32_t> rounds;
  Request() {
    for (int32_t tick = 0; tick < 4'000'000; tick += 8) {
      ticks.push_back(tick);
      rounds.push_back(tick / (115 * 64));
    }
  }
};

const std::vector<uint8_t>& demo() {
  static const std::vector<uint8_t> bytes = [] {
    const std::string& path = vantora::bench::long_real_demo_path();
    return path.empty() ? std::vector<uint8_t>() : kestrix::testing::read_file(path);
  }();
  return bytes;
}

kestrix::ParseSettings replay_settings(const Request& request) {
  kestrix::ParseSettings settings;
  settings.lookup_table = &kestrix::second_pass::field_path_lookup_table();
  kestrix::replay::set_replay_parse_request(settings, kReplayProps, request.ticks);
  return settings;
}

std::string output_path() {
  return (std::filesystem::temp_directory_path() / ("kestrix_replay_write_bench_" + std::to_string(::getpid()) + ".parquet"))
      .string();
}

void label(benchmark::State& state, const char* how = "") {
  state.SetLabel("real packets " + std::to_string(demo().size() / 1000000) + " MB" + how);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * demo().size()));
}

// The written file's rows and size; the file is removed.
void report_file(benchmark::State& state, const std::string& path, uint64_t rows, const char* how) {
  label(state, how);
  state.counters["parquet_rows"] = static_cast<double>(rows);
  std::error_code ec;
  state.counters["file_MB"] = static_cast<double>(std::filesystem::file_size(path, ec)) / 1e6;
  std::filesystem::remove(path, ec);
}

void BM_ReplayParseOnly(benchmark::State& state) {
  if (demo().empty()) return state.SkipWithError("long real demo absent");
  static const Request request;
  size_t rows = 0;
  for (auto _ : state) {
    kestrix::ParseSettings settings = replay_settings(request);
    kestrix::Result<kestrix::ParseOutput> output = kestrix::run_row_channels(settings, demo());
    if (!output.has_value()) return state.SkipWithError(output.error().display().c_str());
    const auto tick = output->prop_columns.find(kestrix::first_pass::kTickPropId);
    rows = tick == output->prop_columns.end() ? 0 : tick->second.row_count();
    benchmark::DoNotOptimize(output);
  }
  label(state);
  state.counters["rows"] = static_cast<double>(rows);
}
BENCHMARK(BM_ReplayParseOnly)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);

// range(0): 0 writes the file from the whole output after the parse, 1 while the parse runs.
void BM_WriteReplayParquet(benchmark::State& state) {
  if (demo().empty()) return state.SkipWithError("long real demo absent");
  static const Request request;
  const bool while_parsing = state.range(0) == 1;
  const std::string path = output_path();
  uint64_t rows = 0;
  for (auto _ : state) {
    kestrix::ParseSettings settings = replay_settings(request);
    std::optional<kestrix::replay::ReplayResult<kestrix::replay::ReplayWriteResult>> written;
    kestrix::Result<kestrix::ParseOutput> output =
        while_parsing ? kestrix::replay::parse_into_replay_file(settings, demo(), nullptr, path, request.ticks,
                                                                request.rounds, written)
                      : kestrix::run_row_channels(settings, demo());
    if (!output.has_value()) return state.SkipWithError(output.error().display().c_str());
    if (!while_parsing) written.emplace(kestrix::replay::write_replay_from_parse(*output, path, request.ticks, request.rounds));
    if (!*written) return state.SkipWithError(written->error().message.c_str());
    rows = static_cast<uint64_t>((*written)->parquet_rows);
  }
  report_file(state, path, rows, while_parsing ? ", written while parsing" : ", written after the parse");
}
BENCHMARK(BM_WriteReplayParquet)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);

}  // namespace

BENCHMARK_MAIN();
