/*
 * Appends one row per selected player to the output columns, by one of two routes.
 * collect_player_rows resolves the row's entities once into a context, records their slots for the
 * sparse columns, then fills the dense columns by prop index, trying a text projection before
 * player_row_prop. collect_keyed_player_rows first filters players by prop states, then fills
 * columns keyed by prop id through collect_player_prop. On both routes an absent value still goes
 * in as an empty element, which keeps the columns the same length.
 */
#include "kestrix/parser/second_pass/collectors/player_rows.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "kestrix/parser/first_pass/custom_props.h"
#include "kestrix/parser/second_pass/collectors/collect_data.h"
#include "kestrix/parser/second_pass/collectors/entity_projection.h"
#include "kestrix/parser/second_pass/id_names/id_name_tables.h"
#include "kestrix/parser/second_pass/parser.h"
#include "kestrix/parser/second_pass/values/value_equality.h"

namespace kestrix::second_pass {
namespace {

namespace custom_prop = first_pass::custom_prop;

using first_pass::PropCategory;
using first_pass::PropInfo;
namespace SpecialProp = first_pass::SpecialProp;

// An absent index, one past the table and an empty slot all become null, so callers have a single
// case to handle. The pointer refers into entity_table and holds only while the table is left
// unchanged.
const EntityRecord* entity_at(const SecondPassParser& parser, std::optional<uint32_t> index) {
  if (!index || *index >= parser.entity_table.size()) return nullptr;
  const EntityRecord& e = parser.entity_table[*index];
  return e.empty() ? nullptr : &e;
}

const Variant* value_on(const EntityRecord* entity, std::optional<uint32_t> id) {
  if (entity == nullptr || !id) return nullptr;
  return entity->props.find(*id);
}

// The value is copied because a row must keep what the entity held at this tick, even after the
// entity changes.
std::optional<Variant> copy_of(const Variant* v) {
  if (v == nullptr) return std::nullopt;
  return *v;
}

// The index of an entity's active weapon (its m_hActiveWeapon handle's index bits).
std::optional<uint32_t> active_weapon_index(const SecondPassParser& parser, const EntityRecord* entity) {
  const Variant* handle = value_on(entity, parser.special_ids()[SpecialProp::kPawnActiveWeapon]);
  // The mask leaves the index bits of the handle. The result may still name no live entity, which
  // entity_at turns into null.
  if (handle == nullptr || handle->kind() != VariantKind::U32) return std::nullopt;
  return handle->get<VariantKind::U32>() & kEntityHandleMask;
}

// Combines a coarse cell number with an offset inside the cell: cell 34 and offset 10.5 give 34 *
// 512 - 16384 + 10.5 = 1034.5. Axis 0, 1 or 2 is added to the X position in the special ids, so
// the Y and Z entries must directly follow X. Without both parts there is no coordinate.
std::optional<Variant> coordinate(const SecondPassParser& parser, const EntityRecord* pawn, size_t axis) {
  const auto& special = parser.special_ids();
  const Variant* cell = value_on(pawn, special[SpecialProp::kPawnCellX + axis]);
  const Variant* offset = value_on(pawn, special[SpecialProp::kPawnVecX + axis]);
  if (cell == nullptr || offset == nullptr || cell->kind() != VariantKind::U32 || offset->kind() != VariantKind::F32)
    return std::nullopt;
  const float base = static_cast<float>(cell->get<VariantKind::U32>()) * 512.0f;
  return Variant::f32((base + -16384.0f) + offset->get<VariantKind::F32>());
}

// The negated comparison sends NaN to 0 along with negative values. Fractions are cut off, so
// 661.9 gives 661, and values too large for the type become its maximum, which avoids an undefined
// conversion.
uint32_t saturating_u32(float value) {
  if (!(value > 0.0f)) return 0;
  if (value >= 4294967295.0f) return std::numeric_limits<uint32_t>::max();
  return static_cast<uint32_t>(value);
}

std::optional<Variant> button_value(const SecondPassParser& parser, const PropInfo& prop, const EntityRecord* pawn,
                                    ButtonCache& cache) {
  if (!cache.read) {
    // Set before the lookup, so a pawn without a mask is not searched again for each further
    // button of the row.
    cache.read = true;
    const Variant* mask = value_on(pawn, parser.special_ids()[SpecialProp::kButtonDownMaskPrev]);
    if (mask != nullptr && mask->kind() == VariantKind::U64) cache.mask = mask->get<VariantKind::U64>();
  }
  if (!cache.mask) return std::nullopt;
  const auto bit = button_mask_for_name(prop.prop_name);
  if (!bit) return std::nullopt;
  // With a mask of 5, a button whose bit is 4 is true and one whose bit is 2 is false. An absent
  // mask or an unknown name gives nothing, not false.
  return Variant::boolean((*cache.mask & *bit) != 0);
}

// Computes custom props from the entities already resolved for the row, and passes the ids it does
// not handle to collect_custom_prop, which gets the pawn and record instead of the context.
std::optional<Variant> custom_row_prop(const SecondPassParser& parser, const PropInfo& prop, uint32_t pawn,
                                       const PlayerRecord& record, const PlayerRowContext& c) {
  const auto& special = parser.special_ids();
  switch (prop.prop_id) {
    case custom_prop::kActiveWeaponOriginalOwner: {
      const Variant* low = value_on(c.active_weapon, special[SpecialProp::kOriginalOwnerXuidLow]);
      const Variant* high = value_on(c.active_weapon, special[SpecialProp::kOriginalOwnerXuidHigh]);
      if (low == nullptr || high == nullptr || low->kind() != VariantKind::U32 || high->kind() != VariantKind::U32)
        return std::nullopt;
      return Variant::string(
          std::to_string((uint64_t{high->get<VariantKind::U32>()} << 32) | low->get<VariantKind::U32>()));
    }
    case custom_prop::kWeaponPaintSeed: {
      // An absent seed, or one that is not a float, gives 0 and not a missing value, unlike the
      // weapon float below, which is missing when absent. Both read the weapon held by the
      // record's pawn, not c.active_weapon.
      const Variant* seed = value_on(c.record_weapon, first_pass::kWeaponAttributeValueBase + 1);
      return Variant::u32(
          seed != nullptr && seed->kind() == VariantKind::F32 ? saturating_u32(seed->get<VariantKind::F32>()) : 0);
    }
    case custom_prop::kWeaponFloat: return copy_of(value_on(c.record_weapon, first_pass::kWeaponAttributeValueBase + 2));
    case custom_prop::kIsAlive: {
      // The player is alive just when the life state is present and 0. A missing pawn or state
      // therefore reads as false, never as an absent value.
      const Variant* life = value_on(c.pawn, special[SpecialProp::kPawnLifeState]);
      return Variant::boolean(life != nullptr && life->kind() == VariantKind::U32 &&
                              life->get<VariantKind::U32>() == 0);
    }
    case custom_prop::kWeaponName: {
      const Variant* def = value_on(c.active_weapon, special[SpecialProp::kItemDefinitionIndex]);
      if (def == nullptr || def->kind() != VariantKind::U32) return std::nullopt;
      const auto name = id_names::lookup_id_name(id_names::kWeaponNames, def->get<VariantKind::U32>());
      if (!name) return std::nullopt;
      return Variant::string(std::string(*name));
    }
    case custom_prop::kPitch:
    case custom_prop::kYaw:
      if (!c.eye_angles) return std::nullopt;
      return Variant::f32((*c.eye_angles)[prop.prop_id == custom_prop::kPitch ? 0 : 1]);
    case custom_prop::kX:
    case custom_prop::kY:
    // The subtraction gives the axis, so the ids of X, Y and Z must be consecutive: Z yields 2.
    case custom_prop::kZ: return coordinate(parser, c.pawn, prop.prop_id - custom_prop::kX);
    case custom_prop::kWeaponReserveAmmoSecondary: return copy_of(value_on(c.active_weapon, first_pass::kReserveAmmoPropId + 1));
    default: return collect_custom_prop(parser, prop, pawn, record);
  }
}

}  // namespace

// An empty set selects everyone. When it has entries, a record without a steamid is looked up as 0
// and passes only if 0 is listed.
bool player_wanted(const SecondPassParser& parser, const PlayerRecord& record) {
  return parser.wanted_players.empty() || parser.wanted_players.count(record.steamid.value_or(0)) != 0;
}

// Resolves once what several props of the row share. The pointers refer into the entity table, so
// the context must not outlive the current state of that table.
PlayerRowContext build_row_context(const SecondPassParser& parser, uint32_t pawn, const PlayerRecord& record) {
  PlayerRowContext c;
  c.pawn = entity_at(parser, pawn);
  c.controller = entity_at(parser, record.controller);
  c.rules = entity_at(parser, parser.rules_entity);
  // The reduced form leaves weapons, team and eye angles unset. Props that read them then come out
  // missing, or as 0 for the paint seed, so it suits only a set of props that does without them.
  if (parser.reduced_row_context) return c;
  const auto& special = parser.special_ids();
  c.active_weapon = entity_at(parser, active_weapon_index(parser, c.pawn));
  // Follows record.pawn, while active_weapon follows the pawn that keys the row; the two lookups
  // can lead to different weapons.
  c.record_weapon_index = active_weapon_index(parser, entity_at(parser, record.pawn));
  c.record_weapon = entity_at(parser, c.record_weapon_index);
  const Variant* team = value_on(c.pawn, special[SpecialProp::kPawnTeamNum]);
  if (team != nullptr && team->kind() == VariantKind::U32) {
    const uint32_t t = team->get<VariantKind::U32>();
    // The slot check comes first because the team number is entity data and may have no place in
    // team_entities.
    if (has_team_slot(t)) c.team = entity_at(parser, parser.team_entities[team_slot(t)]);
  }
  const Variant* eyes = value_on(c.pawn, special[SpecialProp::kEyeAngles]);
  if (eyes != nullptr && eyes->kind() == VariantKind::VecXYZ) c.eye_angles = eyes->get<VariantKind::VecXYZ>();
  return c;
}

// Chooses the source by category. An entity that the context lacks gives an empty value, and
// categories not listed here go to collect_player_prop, which works without the context.
std::optional<Variant> player_row_prop(const SecondPassParser& parser, const PropInfo& prop, uint32_t pawn,
                                       const PlayerRecord& record, const PlayerRowContext& context,
                                       ButtonCache& buttons) {
  switch (prop.prop_category) {
    case PropCategory::Team: return copy_of(value_on(context.team, prop.prop_id));
    case PropCategory::Rules: return copy_of(value_on(context.rules, prop.prop_id));
    case PropCategory::Custom: return custom_row_prop(parser, prop, pawn, record, context);
    case PropCategory::Controller: return copy_of(value_on(context.controller, prop.prop_id));
    case PropCategory::Pawn: return copy_of(value_on(context.pawn, prop.prop_id));
    case PropCategory::Other: return copy_of(value_on(context.active_weapon, prop.prop_id));
    case PropCategory::Button: return button_value(parser, prop, context.pawn, buttons);
    default: return collect_player_prop(parser, prop, pawn, record);
  }
}

// The columns are parallel to prop_infos: one index selects the prop, its column and its
// projection kind. Sparse storage and profiling are both optional and null when off.
void collect_player_rows(SecondPassParser& parser, std::vector<LazyColumn>& columns) {
  const std::vector<PropInfo>& infos = parser.prop_controller->prop_infos();
  SparseScalarColumns* sparse = parser.sparse_columns ? &*parser.sparse_columns : nullptr;
  profile::PropertyProfiler* profiler = parser.property_profile ? &*parser.property_profile : nullptr;
  // Dereferences sparse, so it may be called only inside the block that has checked it.
  auto slot_of = [&](const EntityRecord* e) {
    return e == nullptr ? kNoSlot : sparse->entity_row(static_cast<int32_t>(e->entity_index));
  };
  for (const auto& [pawn, record] : parser.player_table) {
    // Skipped before anything is appended, so the row maps and the dense columns leave out the
    // same players.
    if (!player_wanted(parser, record)) continue;
    const PlayerRowContext context = build_row_context(parser, pawn, record);
    if (sparse != nullptr) {
      // Map 0 is keyed by the row entity itself; its slot may exist before the entity does.
      sparse->row_map(kRowMapPawn).push_back(context.pawn == nullptr ? kNoSlot : sparse->entity_row(static_cast<int32_t>(pawn)));
      // Each map in use gets one entry per row, with kNoSlot for an absent entity; leaving the
      // entry out would pair later rows with the wrong entity.
      if (sparse->uses_row_map(kRowMapController)) sparse->row_map(kRowMapController).push_back(slot_of(context.controller));
      if (sparse->uses_row_map(kRowMapRules)) sparse->row_map(kRowMapRules).push_back(slot_of(context.rules));
      if (sparse->uses_row_map(kRowMapTeam)) sparse->row_map(kRowMapTeam).push_back(slot_of(context.team));
      if (sparse->uses_row_map(kRowMapWeapon)) sparse->row_map(kRowMapWeapon).push_back(slot_of(context.active_weapon));
    }
    // A new cache for each player, because a mask kept from the previous row would report that
    // player's buttons.
    ButtonCache buttons;
    // begin_row is called for every row, sampled or not, but the clock is read just for sampled
    // ones, which keeps timing cost off the rest.
    const bool sampled = profiler != nullptr && profiler->begin_row();
    const ProjectionEntities projected{context.controller, context.team, context.active_weapon};
    for (const size_t p : parser.dense_prop_indexes) {
      const PropInfo& prop = infos[p];
      LazyColumn& column = columns[p];
      const auto started = sampled ? profile::Clock::now() : profile::Clock::time_point{};
      const uint8_t projection = parser.projection_kinds[p];
      // Relies on a declining projection appending nothing: either it adds the element or
      // push_value does, so the column grows by exactly one.
      if (projection == kNotProjected ||
          !push_projected_string(parser, projection, prop.prop_id, record, projected, column))
        column.push_value(player_row_prop(parser, prop, pawn, record, context, buttons));
      if (sampled) profiler->add_sample(p, profile::Clock::now() - started);
    }
  }
}

void collect_keyed_player_rows(SecondPassParser& parser) {
  const auto& checks = parser.prop_controller->prop_states();
  const std::vector<PropInfo>& infos = parser.prop_controller->prop_infos();
  // A prop id listed twice (a player prop that is also an event's other prop) gets one value
  // per row, from its first entry, so its column keeps one entry per row.
  std::vector<const PropInfo*> row_props;
  // Holds pointers into infos, which must not change while the rows are collected. The search is
  // linear, but it runs once per call and not per player.
  row_props.reserve(infos.size());
  for (const PropInfo& p : infos) {
    const bool seen = std::any_of(row_props.begin(), row_props.end(),
                                  [&](const PropInfo* q) { return q->prop_id == p.prop_id; });
    if (!seen) row_props.push_back(&p);
  }
  for (const auto& [pawn, record] : parser.player_table) {
    bool passes = true;
    // Every listed prop must equal its wanted state. An absent value counts as a mismatch, the
    // first mismatch ends the check, and an empty list lets each player through.
    for (const auto& [prop, state] : checks) {
      const auto value = collect_player_prop(parser, prop, pawn, record);
      if (!value || !variant_equals(*value, state)) {
        passes = false;
        break;
      }
    }
    // Both filters are applied before the first push, so a rejected player leaves no partial row.
    if (!passes || !player_wanted(parser, record)) continue;
    // The column is found by prop id and created on first use. Values that are absent are pushed
    // too, so the columns filled here advance together.
    for (const PropInfo* prop : row_props)
      parser.prop_columns[prop->prop_id].push_value(collect_player_prop(parser, *prop, pawn, record));
  }
}

}  // namespace kestrix::second_pass
