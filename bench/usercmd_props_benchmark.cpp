// The whole parse in one segment over the long demo of real packets, without user-command
// props, with one and with all twenty: what reading the user-command messages and storing
// their props on the pawns adds. And the row channels with and without one user-command prop:
// its whole-file channel runs beside the segments, so the wall time should stay near the
// slower of the two.
//   VANTORA_BENCH_LONG_REAL_DEMO_MB=N  size of the real-packet demo (300 by default)
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "bench/long_real_demo_path.h"
#include "kestrix/parser/parse_demo.h"
#include "kestrix/parser/row_channels.h"
#include "kestrix/parser/second_pass/fields/field_path.h"
#include "kestrix/parser/testing/recordings.h"

namespace {

const std::vector<std::string> kAllUserCmdProps = {
    "usercmd_viewangle_x", "usercmd_viewangle_y", "usercmd_viewangle_z", "usercmd_forward_move",
    "usercmd_impulse", "usercmd_mouse_dx", "usercmd_mouse_dy", "usercmd_buttonstate_1", "usercmd_buttonstate_2",
    "usercmd_buttonstate_3", "usercmd_consumed_server_angle_changes", "usercmd_left_move", "usercmd_weapon_select",
    "usercmd_left_hand_desired", "usercmd_attack1_start_history_index", "usercmd_attack2_start_history_index",
    "usercmd_up_move", "usercmd_input_history", "usercmd_subtick_moves", "usercmd_client_tick"};

// The long demo's bytes, read once; empty when there is none.
const std::vector<uint8_t>& long_demo() {
  static const std::vector<uint8_t> demo = vantora::bench::long_real_demo_path().empty()
                                               ? std::vector<uint8_t>{}
                                               : kestrix::testing::read_file(vantora::bench::long_real_demo_path());
  return demo;
}

// Runs `parse` with `settings` over the long demo once per iteration.
template <class Parse>
void time_parse(benchmark::State& state, const kestrix::ParseSettings& settings, Parse parse, const char* label) {
  const std::vector<uint8_t>& demo = long_demo();
  if (demo.empty()) {
    state.SkipWithError("no long real demo");
    return;
  }
  for (auto _ : state) {
    kestrix::ParseSettings copy = settings;  // the row channels change their settings
    auto out = parse(copy, demo);
    if (!out.has_value()) {
      state.SkipWithError(out.error().display().c_str());
      return;
    }
    benchmark::DoNotOptimize(out);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * demo.size()));
  state.SetLabel(std::to_string(demo.size() / 1000000) + " MB, " + label);
}

kestrix::ParseSettings health_settings() {
  kestrix::ParseSettings settings;
  settings.lookup_table = &kestrix::second_pass::field_path_lookup_table();
  settings.parse_entities = true;
  settings.wanted_player_props = {"CCSPlayerPawn.m_iHealth"};
  return settings;
}

// range(0): 0 no user-command prop, 1 one, 2 all twenty; every run also wants the health.
void BM_ParseWithUserCmdProps(benchmark::State& state) {
  kestrix::ParseSettings settings = health_settings();
  settings.wanted_events = {"none"};
  settings.second_pass_mode = kestrix::SecondPassMode::Single;
  if (state.range(0) == 1) settings.wanted_player_props.push_back("usercmd_forward_move");
  if (state.range(0) == 2)
    settings.wanted_player_props.insert(settings.wanted_player_props.end(), kAllUserCmdProps.begin(),
                                        kAllUserCmdProps.end());
  time_parse(state, settings, [](kestrix::ParseSettings& s, const auto& demo) { return kestrix::run_parse(s, demo); },
             state.range(0) == 0 ? "no usercmd prop" : state.range(0) == 1 ? "one usercmd prop" : "all twenty");
}

BENCHMARK(BM_ParseWithUserCmdProps)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);

// range(0): 0 the health only (the segments alone), 1 also "usercmd_forward_move" (the
// whole-file channel beside the segments).
void BM_RowChannelsWithUserCmdProp(benchmark::State& state) {
  kestrix::ParseSettings settings = health_settings();
  if (state.range(0) == 1) settings.wanted_player_props.push_back("usercmd_forward_move");
  time_parse(state, settings,
             [](kestrix::ParseSettings& s, const auto& demo) { return kestrix::run_row_channels(s, demo); },
             state.range(0) == 0 ? "segments only" : "segments and the whole-file channel");
}

BENCHMARK(BM_RowChannelsWithUserCmdProp)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);

}  // namespace

BENCHMARK_MAIN();
