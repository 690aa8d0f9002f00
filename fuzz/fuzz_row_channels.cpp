// Mutated demos through the per-tick driver as parse_ticks runs it: the row channels with a
// segment-unsafe prop and a user-command prop beside safe ones (two channels, alignment,
// fallback), the plain segmented road and a tick selection. Every input ends in an output or
// an error, never a crash, hang or bad access.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "kestrix/parser/row_channels.h"
#include "kestrix/parser/second_pass/fields/field_path.h"
#include "kestrix/parser/thread_pool.h"
#include "fuzz/stamped_demo.h"

namespace {

kestrix::ParseSettings settings(std::vector<std::string> props, std::vector<int32_t> ticks) {
  kestrix::ParseSettings s;
  s.lookup_table = &kestrix::second_pass::field_path_lookup_table();
  s.wanted_player_props = std::move(props);
  s.wanted_ticks = std::move(ticks);
  s.parse_entities = true;
  s.option_6 = true;
  return s;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static kestrix::ThreadPool pool(2);
  const std::vector<uint8_t> demo = vantora::fuzz::stamped_demo(data, size);
  try {
    kestrix::ParseSettings split = settings({"X", "CCSPlayerPawn.m_iHealth", "m_pReserveAmmo", "name", "usercmd_forward_move"}, {});
    kestrix::ParseSettings safe = settings({"CCSPlayerPawn.m_iHealth", "CCSPlayerController.m_iTeamNum"}, {1, 64});
    (void)kestrix::run_row_channels(split, demo, pool);
    (void)kestrix::run_row_channels(safe, demo, pool);
  } catch (const std::bad_alloc&) {
    // Refused allocations surface as exceptions the module turns into its own.
  }
  return 0;
}
