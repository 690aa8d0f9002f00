// Player rows of the per-tick collection: one row per wanted player and collected tick.
// collect_player_rows is the fast form (the per-PropInfo column array, entities resolved once
// per row, projected strings, sparse row maps, property profile); collect_keyed_player_rows is
// the general form (prop-state checks, velocity props, prop ids listed twice), which appends
// into prop_columns by prop id.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "kestrix/parser/first_pass/prop_controller.h"
#include "kestrix/parser/second_pass/entities/entities.h"
#include "kestrix/parser/second_pass/values/columns.h"
#include "kestrix/parser/second_pass/values/variant.h"

namespace kestrix::second_pass {

struct SecondPassParser;

// The entities one row reads, resolved once per row; null where there is none.
struct PlayerRowContext {
  std::optional<uint32_t> record_weapon_index;  // active weapon of the record's pawn
  std::optional<Vec3> eye_angles;
  const EntityRecord* pawn = nullptr;
  const EntityRecord* controller = nullptr;
  const EntityRecord* rules = nullptr;
  const EntityRecord* team = nullptr;
  const EntityRecord* active_weapon = nullptr;
  const EntityRecord* record_weapon = nullptr;
};

// The movement button mask of a row, read at most once.
struct ButtonCache {
  bool read = false;
  std::optional<uint64_t> mask;
};

PlayerRowContext build_row_context(const SecondPassParser& parser, uint32_t pawn, const PlayerRecord& record);

// The value of one prop of a fast row.
std::optional<Variant> player_row_prop(const SecondPassParser& parser, const first_pass::PropInfo& prop, uint32_t pawn,
                                       const PlayerRecord& record, const PlayerRowContext& context,
                                       ButtonCache& buttons);

// Whether a player passes the players filter (an empty set passes everyone; a record without
// steamid counts as steamid 0).
bool player_wanted(const SecondPassParser& parser, const PlayerRecord& record);

// Appends this tick's rows to `columns` (one LazyColumn per PropInfo).
void collect_player_rows(SecondPassParser& parser, std::vector<LazyColumn>& columns);
// Appends this tick's rows to parser.prop_columns by prop id. A player whose value fails a
// prop-state check gets no row at this tick; the other players are not affected.
void collect_keyed_player_rows(SecondPassParser& parser);

}  // namespace kestrix::second_pass
