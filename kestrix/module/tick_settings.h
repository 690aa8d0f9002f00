// The request of parse_ticks turned into parse settings: the wanted props resolved, the prop
// states resolved into the settings' state map, the output-name map, the second-pass mode.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "kestrix/parser/parse_settings.h"
#include "kestrix/parser/second_pass/values/variant.h"

namespace kestrix::module {

// One prop state as the caller gave it.
struct PropState {
  std::string prop;  // as the caller wrote it
  second_pass::Variant state;
};

struct TickRequest {
  std::vector<std::string> wanted_props;  // as the caller wrote them
  std::vector<uint64_t> players;          // empty: every player
  std::vector<int32_t> ticks;             // empty: every tick
  std::vector<PropState> prop_states;     // in the caller's order
  bool reference = false;                 // the plain driver instead of the row channels
};

// The name a prop state is looked up by: one leading "Weapon." dropped (a "Grenade." stays),
// then the friendly-name table's path or the remainder itself.
std::string resolve_prop_state_name(const std::string& prop);

// Fills `settings` (which carries the object's lookup table) for the request: player props,
// players, ticks, the output-name map (wanted props first, then the prop states, a later
// entry for a path replacing an earlier one), the resolved prop states (a later state for a
// path replaces an earlier one), entity decoding and the switches every per-tick request
// passes, and mode 2, or 0 when `reference` is set and a resolved name begins with "usercmd_".
void fill_tick_settings(TickRequest request, ParseSettings& settings);

}  // namespace kestrix::module
