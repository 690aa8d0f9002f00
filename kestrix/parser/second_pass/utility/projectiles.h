// Projectile and fire rows: at every collected tick one row per live grenade entity (class
// name, thrower, tick, entity index, world position, every other wanted prop) or per live
// fire. Each cell goes into the column of its prop id in the segment's PropColumns, so every
// column keeps one cell per row. Also the pieces the smoke and fire change rows share.
#pragma once

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "kestrix/parser/first_pass/custom_props.h"
#include "kestrix/parser/second_pass/values/variant.h"

namespace kestrix::second_pass {

struct SecondPassParser;

// The ids of the eight cells every row has; they are never read as wanted props.
inline constexpr uint32_t kGrenadeTypePropId = first_pass::custom_prop::kGrenadeType;
inline constexpr uint32_t kGrenadeEntityPropId = first_pass::custom_prop::kEntityId;
inline constexpr uint32_t kGrenadeXPropId = first_pass::custom_prop::kGrenadeX;  // then y, z
bool is_fixed_row_prop(uint32_t prop_id);

// A copy of the set in ascending order (the collectors walk the copy).
std::vector<int32_t> sorted_entity_ids(const std::set<int32_t>& ids);
// float(cell) x 512 - 16384 + offset of a non-player entity, in single precision; nothing
// without a U32 cell and an F32 offset.
std::optional<float> entity_coordinate(const SecondPassParser& parser, uint32_t axis, int64_t entity);
// The player named by the entity's m_nOwnerId (a U32 handle of the thrower's pawn):
// the steamid (0 when the player has none) and the name (nothing when the player has none).
std::optional<uint64_t> thrower_steamid(const SecondPassParser& parser, int64_t entity);
std::optional<std::string> thrower_name(const SecondPassParser& parser, int64_t entity);

// Appends one cell to the column of `prop_id` (created absent when new).
void push_row_cell(SecondPassParser& parser, uint32_t prop_id, std::optional<Variant>&& value);

// One row per entity of projectile_entities whose class name contains "Projectile" (any
// class with all_grenade_entities) and whose thrower is a known player with a name.
void collect_projectile_rows(SecondPassParser& parser);
// One row per entity of inferno_entities.
void collect_inferno_rows(SecondPassParser& parser);

}  // namespace kestrix::second_pass
