// Per-tick collection and player prop values. collect_player_prop reads a wanted prop for one
// player from the entity state by the prop's source category, or computes a custom prop;
// event rows use it for their player fields. The per-tick collection of prop columns, the
// sparse scalar columns and the tick filter are not built yet: collect_tick collects nothing,
// materialize_sparse_columns only moves the segment's results out, and
// filter_columns_by_ticks leaves the (empty) columns alone.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "kestrix/parser/first_pass/prop_controller.h"
#include "kestrix/parser/second_pass/entities.h"
#include "kestrix/parser/second_pass/second_pass_output.h"
#include "kestrix/parser/second_pass/variant.h"
#include "kestrix/parser/second_pass/variants.h"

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

// The per-tick collection after a packet-entities message of a packet frame: at a collected
// tick, the smoke and fire change rows, the projectile rows or the fire rows. Player rows are
// not collected yet.
void collect_tick(SecondPassParser& parser);

// Ends a segment: consumes the parser's results into its SecondPassOutput (the player table
// as rows in ascending pawn order).
SecondPassOutput materialize_sparse_columns(SecondPassParser&& parser);

// The columns restricted to rows whose tick is wanted; nothing for an empty tick list. With
// no per-tick columns collected there are no rows to restrict, and nothing is returned.
std::optional<PropColumns> filter_columns_by_ticks(const std::vector<int32_t>& wanted_ticks,
                                                   const PropColumns& columns);

}  // namespace kestrix::second_pass
