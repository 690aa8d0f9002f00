// Per-tick collection and player prop values. collect_player_prop reads a wanted prop for one
// player from the entity state by the prop's source category, or computes a custom prop;
// event rows use it for their player fields. collect_tick hands every collected tick to one
// row collector, materialize_sparse_columns ends a segment (sparse columns expanded, the
// per-PropInfo columns folded into prop_columns) and filter_columns_by_ticks keeps the rows
// of the wanted ticks.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "kestrix/parser/first_pass/prop_controller.h"
#include "kestrix/parser/second_pass/collectors/tick_set.h"
#include "kestrix/parser/second_pass/entities/entities.h"
#include "kestrix/parser/second_pass/second_pass_output.h"
#include "kestrix/parser/second_pass/values/columns.h"
#include "kestrix/parser/second_pass/values/variant.h"

namespace kestrix::second_pass {

struct SecondPassParser;

// The current value of `prop` for the player whose pawn is `pawn`, or nothing.
std::optional<Variant> collect_player_prop(const SecondPassParser& parser, const first_pass::PropInfo& prop,
                                           uint32_t pawn, const PlayerRecord& player);
// The custom category's values.
std::optional<Variant> collect_custom_prop(const SecondPassParser& parser, const first_pass::PropInfo& prop,
                                           uint32_t pawn, const PlayerRecord& player);
// The bit of a button name in m_nButtonDownMaskPrev, or nothing.
std::optional<uint64_t> button_mask_for_name(std::string_view name);

// The per-tick collection after a packet-entities message of a packet frame: player rows
// when the tick is collected (every tick, or the wanted ones; none in an event parse unless
// its velocity props need them).
void collect_tick(SecondPassParser& parser);

// Ends a segment: prints the property report, expands the sparse columns, folds the
// per-PropInfo columns that hold rows into prop_columns and consumes the parser's results into
// its SecondPassOutput (the player table as rows in ascending pawn order).
SecondPassOutput materialize_sparse_columns(SecondPassParser&& parser);

// The columns restricted to the rows whose "tick" (an I32 column) is one of the wanted ticks,
// in row order (the list's order and repeats do not matter); nothing for an empty tick list
// and when every row is at a wanted tick (the columns stay as they are). Without a usable
// tick column no row is selected.
std::optional<PropColumns> filter_columns_by_ticks(const std::vector<int32_t>& wanted_ticks,
                                                   const PropColumns& columns);
std::optional<PropColumns> filter_columns_by_tick_set(const TickSet& wanted_ticks, const PropColumns& columns);

}  // namespace kestrix::second_pass
