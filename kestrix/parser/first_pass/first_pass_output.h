// FirstPassOutput: what the first pass hands to the second pass. Owned parts are copied per
// parallel segment; the references point into the FirstPassParser and the settings, which
// the driver keeps alive (and unchanged) until the parse has ended.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <utility>
#include <string>
#include <unordered_set>
#include <vector>

#include "kestrix/parser/first_pass/file_header.h"
#include "kestrix/parser/first_pass/game_event_list.h"
#include "kestrix/parser/first_pass/prop_controller.h"
#include "kestrix/parser/first_pass/string_table_messages.h"
#include "kestrix/parser/first_pass/stringtables.h"
#include "kestrix/parser/parse_settings.h"
#include "kestrix/parser/second_pass/collectors/tick_set.h"
#include "kestrix/parser/second_pass/fields/decoder.h"
#include "kestrix/parser/second_pass/fields/field_nodes.h"

namespace kestrix::first_pass {

// Byte offsets of full-packet frame headers in file order; 16 (the first frame) is always
// present, appended last when no full packet starts there.
using SegmentStarts = std::vector<uint64_t>;

// One class of the class table, with the field table of its serializer. Ids that no class
// names hold the placeholder: id 0, name "None" and no fields.
struct ClassRecord {
  int32_t class_id = 0;
  std::string name = "None";
  second_pass::ClassNodes nodes;
};
using ClassTable = std::vector<ClassRecord>;

struct FirstPassOutput {
  SegmentStarts segment_starts;
  // The created tables as they stood at each full-packet frame (by its offset): a segment
  // that starts there reads later updates with them.
  std::vector<std::pair<uint64_t, CreatedTableList>> created_tables_at;
  std::vector<FirstPassStringTable> string_tables;
  std::vector<std::string> added_prop_names;
  AvatarOverrides avatar_overrides;
  const ParseSettings* settings = nullptr;
  BaselineMap baselines;
  const PropController* prop_controller = nullptr;
  const ClassTable* class_table = nullptr;
  const second_pass::QuantizedFloatTable* quantized_floats = nullptr;
  const GameEventDescriptors* event_descriptors = nullptr;
  second_pass::SharedTickSet wanted_ticks = std::make_shared<const second_pass::TickSet>();
  std::unordered_set<uint64_t> wanted_players;
  HeaderMap header;
  PlayerInfoMap player_infos;
  bool velocity_wanted = false;       // a wanted prop name contains "velo"
  bool list_updated_fields = false;   // the settings ask for the list of updated field names
  // Seconds per server tick from the server info (1/64 when the demo gave none); simulation
  // times decode as tick counts times it.
  float tick_interval = 1.0f / 64.0f;
};

// Independent copies of the owned parts (for each parallel segment).
inline BaselineMap clone_id_map(const BaselineMap& m) { return m; }
inline std::vector<FirstPassStringTable> clone_string_tables(const std::vector<FirstPassStringTable>& t) { return t; }
inline PlayerInfoMap clone_player_info_map(const PlayerInfoMap& m) { return m; }
inline AvatarOverrides clone_avatar_overrides(const AvatarOverrides& a) { return a; }
// A copy of the whole output: owned parts copied, references copied as references.
inline FirstPassOutput clone_first_pass_output(const FirstPassOutput& o) { return o; }

}  // namespace kestrix::first_pass
