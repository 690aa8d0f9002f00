// ParseSettings: the parse request every DemoParser method builds and hands to the parse
// driver, which owns it for the whole parse. The first pass reads it through a reference
// that every FirstPassOutput carries on.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "kestrix/parser/second_pass/fields/field_path.h"
#include "kestrix/parser/second_pass/values/variant.h"

namespace kestrix {

// How the second pass runs: over the whole demo on one thread, in parallel segments, or in
// parallel segments when every wanted prop allows it (segment-safe props).
enum class SecondPassMode : uint8_t { Single, Parallel, ParallelWhenSafe };

struct ParseSettings {
  std::vector<uint64_t> wanted_players;            // SteamID64s; empty: every player
  std::vector<std::string> wanted_player_props;    // resolved prop names of per-player columns
  std::vector<std::string> wanted_other_props;     // resolved names for non-player entities
  std::vector<int32_t> wanted_ticks;               // empty: every tick
  std::vector<std::string> wanted_events;          // "all", "none" or event names
  // A serialized game-event list used when the demo carries none (absent in every method).
  std::optional<std::vector<uint8_t>> fallback_event_list;
  std::map<std::string, std::string> real_name_to_user_name;  // resolved name -> caller's name
  std::map<std::string, second_pass::Variant> wanted_prop_states;  // resolved name -> wanted state
  const second_pass::FieldPathLookupTable* lookup_table = nullptr;  // the object's table
  uint64_t reserved_number = 0;                    // 0 in every method
  // Set by the caller to stop a running parse (Cancelled); every method passes none.
  const std::atomic<bool>* cancel_flag = nullptr;

  // Options in request order.
  bool parse_entities = false;
  bool parse_projectiles = false;
  bool option_3 = false;                           // set by no method
  std::optional<bool> grenades;                    // absent, false or true
  bool parse_infernos = false;
  bool option_6 = false;                           // set by the event, player, skin and tick methods
  bool option_7 = false;                           // set by no method
  bool option_8 = false;                           // set by no method
  bool list_updated_fields = false;
  // Six switches every method sets to off, on, on, on, on, off: entry 1 event collection,
  // 2 voice, 3 item drops, 4 end-of-match data (read by the second pass's message loop).
  std::array<bool, 6> feature_flags{false, true, true, true, true, false};
  SecondPassMode second_pass_mode = SecondPassMode::ParallelWhenSafe;

  // The two grenade switches the prop controller takes (either adds the fixed row props):
  // projectile rows and fire rows.
  bool grenade_flag_a() const { return parse_projectiles; }
  bool grenade_flag_b() const { return parse_infernos; }
};

}  // namespace kestrix
