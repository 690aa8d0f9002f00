// SecondPassOutput: everything one second-pass segment hands back to the parse driver,
// made from the parser at the segment's end (materialize_sparse_columns).
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "kestrix/parser/second_pass/entities/entities.h"
#include "kestrix/parser/second_pass/events/event_row.h"
#include "kestrix/parser/second_pass/second_pass_records.h"
#include "kestrix/parser/second_pass/values/columns.h"

namespace kestrix::second_pass {

struct SecondPassOutput {
  std::vector<EventRow> events;
  std::vector<ItemRecord> skins;
  std::vector<ItemRecord> item_drops;
  std::vector<MatchEndPlayer> match_end_players;
  std::vector<PlayerInfoRow> player_infos;  // one per player-table entry, ascending pawn index
  std::vector<VoiceRecord> voice_records;
  EntityTable entity_table;                 // left empty: released with the segment's parser
  PropColumns prop_columns;
  std::unordered_map<std::string, std::string> text_map;
  std::unordered_set<std::string> game_event_names;
  std::unordered_set<std::string> updated_field_names;
  std::unordered_map<uint64_t, PropColumns> player_prop_columns;
  uint64_t end_position = 0;  // byte offset at which the segment stopped reading
  int32_t last_tick = 0;
};

}  // namespace kestrix::second_pass
