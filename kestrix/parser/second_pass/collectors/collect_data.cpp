/*
 * Turns decoded entity state into output values, and closes a segment by handing its results over.
 * A single value starts in collect_player_prop, which picks the entity to read from the prop's
 * category and passes custom props on to collect_custom_prop; both return nothing when a link in
 * the chain is missing, except where a case defines a default. collect_tick decides whether the
 * current tick is collected and which one collector runs. Velocity values depend on rows already
 * stored in the segment's columns, so they need earlier ticks to have been collected.
 * materialize_sparse_columns comes last, because it moves the results out of the parser.
 */
#include "kestrix/parser/second_pass/collectors/collect_data.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <string>

#include "kestrix/parser/first_pass/custom_props.h"
#include "kestrix/parser/second_pass/collectors/player_rows.h"
#include "kestrix/parser/second_pass/events/event_fields.h"
#include "kestrix/parser/second_pass/id_names/id_name_tables.h"
#include "kestrix/parser/second_pass/items/inventory.h"
#include "kestrix/parser/second_pass/items/weapon_cosmetics.h"
#include "kestrix/parser/second_pass/parser.h"
#include "kestrix/parser/second_pass/utility/projectiles.h"
#include "kestrix/parser/second_pass/utility/smoke_fire_rows.h"

namespace kestrix::second_pass {
namespace {

namespace custom_prop = first_pass::custom_prop;

using first_pass::PropCategory;
using first_pass::PropInfo;
namespace SpecialProp = first_pass::SpecialProp;

// Indexes without a range check, so slot has to be a SpecialProp constant. An empty result means
// no prop id is held for that slot, and callers must test for it before a lookup.
std::optional<uint32_t> special(const SecondPassParser& parser, size_t slot) { return parser.special_ids()[slot]; }


// The entity index of the pawn's active weapon.
std::optional<uint32_t> active_weapon(const SecondPassParser& parser, uint32_t pawn) {
  const Variant* handle = find_special_prop(parser, SpecialProp::kPawnActiveWeapon, pawn);
  // The kind is tested before get because the stored variant may hold another type. The mask then
  // cuts the handle down to the bits that index the entity.
  if (handle == nullptr || handle->kind() != VariantKind::U32) return std::nullopt;
  return handle->get<VariantKind::U32>() & kEntityHandleMask;
}

// Two hops: pawn to active weapon, then the prop on that weapon's entity. A pawn with no readable
// weapon handle gives nothing, just as a weapon without the prop does.
std::optional<Variant> weapon_entity_prop(const SecondPassParser& parser, uint32_t prop_id, uint32_t pawn) {
  const auto weapon = active_weapon(parser, pawn);
  if (!weapon) return std::nullopt;
  return get_entity_prop(parser, prop_id, *weapon);
}

std::optional<Variant> player_coordinate(const SecondPassParser& parser, size_t axis, uint32_t entity) {
  // Adding axis to the X slots relies on the X, Y and Z slots being consecutive in both the cell
  // and the vector group. axis must be 0, 1 or 2.
  const auto coordinate = cell_coordinate(parser, SpecialProp::kPawnCellX + axis, SpecialProp::kPawnVecX + axis, entity);
  if (!coordinate) return std::nullopt;
  return Variant::f32(*coordinate);
}

// Velocity along one axis from the player's two latest rows in the segment's columns.
std::optional<float> velocity_component(const SecondPassParser& parser, const PlayerRecord& player, size_t axis) {
  if (!player.steamid) return std::nullopt;
  // Both columns must already exist in prop_columns, and row i of one must describe the same
  // player and tick as row i of the other. The coordinate ids for X, Y and Z have to be
  // consecutive for the axis offset to work.
  const auto steamids = parser.prop_columns.find(first_pass::kSteamidPropId);
  const auto coordinates = parser.prop_columns.find(custom_prop::kX + static_cast<uint32_t>(axis));
  if (steamids == parser.prop_columns.end() || coordinates == parser.prop_columns.end()) return std::nullopt;
  const auto& s = steamids->second.column();
  const auto& c = coordinates->second.column();
  if (!s || !c || s->kind() != ColumnKind::U64 || c->kind() != ColumnKind::F32) return std::nullopt;
  const auto& ids = s->get<ColumnKind::U64>();
  const auto& values = c->get<ColumnKind::F32>();
  std::optional<size_t> r1, r2;
  // Walks from the newest row back, so r1 is the player's latest row and r2 the one before it.
  // With ids A, B, A, B and player A, r1 is 2 and r2 is 0. Testing i before the decrement keeps
  // the unsigned index from wrapping and handles an empty column.
  for (size_t i = ids.size(); i-- > 0;) {
    if (!ids[i] || *ids[i] != *player.steamid) continue;
    if (!r1) {
      r1 = i;
    } else {
      r2 = i;
      break;
    }
  }
  // r2 is always below r1, so the one range check on r1 covers both reads. A player with a single
  // row so far has no velocity.
  if (!r1 || !r2 || *r1 >= values.size() || !values[*r1] || !values[*r2]) return std::nullopt;
  // Newer minus older keeps the direction as the sign: 10.5 after 10.0 gives 32, and 10.0 after
  // 10.5 gives -32.
  return *values[*r1] * 64.0f - *values[*r2] * 64.0f;
}

std::optional<Variant> spotted_by_steamids(const SecondPassParser& parser, const PropInfo& prop, uint32_t pawn) {
  const Variant* mask = find_entity_prop(parser, prop.prop_id, pawn);
  if (mask == nullptr || mask->kind() != VariantKind::U32) return std::nullopt;
  std::vector<uint64_t> steamids;
  // Bit j stands for the controller with entity index j + 1, so a mask of 5 selects controllers 1
  // and 3. Bits from 16 up are ignored. A set bit that matches no player adds nothing, while a
  // matched player without a steamid adds 0, so the list can be shorter than the number of set
  // bits.
  for (uint32_t j = 0; j < 16; ++j) {
    if ((mask->get<VariantKind::U32>() & (1u << j)) == 0) continue;
    for (const auto& [key, record] : parser.player_table) {
      if (record.controller && *record.controller == j + 1) {
        steamids.push_back(record.steamid.value_or(0));
        break;
      }
    }
  }
  return Variant::of<VariantKind::U64Vec>(std::move(steamids));
}

std::optional<Variant> teammate_color_name(const SecondPassParser& parser, const PropInfo& prop,
                                           const PlayerRecord& player) {
  if (!player.controller) return std::nullopt;
  const Variant* v = find_entity_prop(parser, prop.prop_id, *player.controller);
  if (v == nullptr || v->kind() != VariantKind::I32) return std::nullopt;
  const int32_t colour = v->get<VariantKind::I32>();
  // Negative values must be kept out of the unsigned cast, which would turn them into huge ids.
  // They and colours missing from the table fall through to plain digits, so -1 becomes the text
  // "-1".
  if (colour >= 0) {
    if (const auto name = id_names::lookup_id_name(id_names::kTeammateColourNames, static_cast<uint32_t>(colour)))
      return Variant::string(std::string(*name));
  }
  return Variant::string(std::to_string(colour));
}

}  // namespace

std::optional<uint64_t> button_mask_for_name(std::string_view name) {
  // An exact, case-sensitive match against the button table.
  for (const first_pass::ButtonProp& b : first_pass::button_props())
    if (b.name == name) return b.mask;
  return std::nullopt;
}

std::optional<Variant> collect_player_prop(const SecondPassParser& parser, const PropInfo& prop, uint32_t pawn,
                                           const PlayerRecord& player) {
  // The category says which entity holds the prop: the team, the rules entity, the controller, the
  // pawn or the active weapon. The remaining categories are answered from the player record or the
  // parser's own counters.
  switch (prop.prop_category) {
    case PropCategory::Team: {
      const Variant* team = find_special_prop(parser, SpecialProp::kPawnTeamNum, pawn);
      if (team == nullptr || team->kind() != VariantKind::U32) return std::nullopt;
      const uint32_t t = team->get<VariantKind::U32>();
      // has_team_slot must pass before team_slot is used as an index. The entity for that team may
      // also not have been seen yet, which gives nothing.
      if (!has_team_slot(t) || !parser.team_entities[team_slot(t)]) return std::nullopt;
      return get_entity_prop(parser, prop.prop_id, *parser.team_entities[team_slot(t)]);
    }
    case PropCategory::Rules:
      if (!parser.rules_entity) return std::nullopt;
      return get_entity_prop(parser, prop.prop_id, *parser.rules_entity);
    case PropCategory::Custom: return collect_custom_prop(parser, prop, pawn, player);
    case PropCategory::Controller:
      if (!player.controller) return std::nullopt;
      return get_entity_prop(parser, prop.prop_id, *player.controller);
    case PropCategory::Pawn: return get_entity_prop(parser, prop.prop_id, pawn);
    case PropCategory::Other: return weapon_entity_prop(parser, prop.prop_id, pawn);
    case PropCategory::Button: {
      const Variant* buttons = find_special_prop(parser, SpecialProp::kButtonDownMaskPrev, pawn);
      if (buttons == nullptr || buttons->kind() != VariantKind::U64) return std::nullopt;
      const auto mask = button_mask_for_name(prop.prop_name);
      // A missing button state or unknown button name gives nothing, which stays distinct from
      // false, the answer for a known button that is up.
      if (!mask) return std::nullopt;
      return Variant::boolean((buttons->get<VariantKind::U64>() & *mask) != 0);
    }
    case PropCategory::Name:
      if (!player.name) return std::nullopt;
      return Variant::string(*player.name);
    // An unknown steamid is reported as 0 rather than as nothing, unlike the name above.
    case PropCategory::Steamid: return Variant::u64(player.steamid.value_or(0));
    case PropCategory::Tick: return Variant::i32(parser.frame_tick);
    case PropCategory::GameTime:
      if (!parser.tick_interval) return std::nullopt;
      // Ticks times seconds per tick: net_tick 6400 with an interval of 0.015625 gives 100.
      return Variant::f32(static_cast<float>(static_cast<uint32_t>(parser.net_tick)) * *parser.tick_interval);
  }
  return std::nullopt;
}

std::optional<Variant> collect_custom_prop(const SecondPassParser& parser, const PropInfo& prop, uint32_t pawn,
                                           const PlayerRecord& player) {
  // Fixed ids are tried first; the inventory, cosmetic and name checks after the switch see only
  // ids that no case has claimed.
  switch (prop.prop_id) {
    case custom_prop::kIsAlive: {
      const Variant* life = find_special_prop(parser, SpecialProp::kPawnLifeState, pawn);
      // This case always yields a boolean. A pawn whose life state is missing or of another kind
      // counts as not alive.
      return Variant::boolean(life != nullptr && life->kind() == VariantKind::U32 &&
                              life->get<VariantKind::U32>() == 0);
    }
    case custom_prop::kIsAirborne: {
      // Reads the pawn from the player record, not the pawn argument. Only the exact value
      // 0xFFFFFF gives true; a record without a pawn or a missing ground entity gives false.
      const Variant* ground = player.pawn ? find_special_prop(parser, SpecialProp::kGroundEntity, *player.pawn) : nullptr;
      return Variant::boolean(ground != nullptr && ground->kind() == VariantKind::U32 &&
                              ground->get<VariantKind::U32>() == 0xFFFFFF);
    }
    case custom_prop::kEntityId: return Variant::i32(static_cast<int32_t>(pawn));
    case custom_prop::kVelocityX:
    case custom_prop::kVelocityY:
    case custom_prop::kVelocityZ: {
      // The subtraction maps the three velocity ids to axes 0, 1 and 2, so those ids must stay
      // consecutive.
      const auto v = velocity_component(parser, player, prop.prop_id - custom_prop::kVelocityX);
      if (!v) return std::nullopt;
      return Variant::f32(*v);
    }
    case custom_prop::kVelocity: {
      const auto vx = velocity_component(parser, player, 0);
      const auto vy = velocity_component(parser, player, 1);
      if (!vx || !vy) return std::nullopt;
      // Horizontal speed only; the Z axis is left out. Components 30 and 40 give 50.
      return Variant::f32(std::sqrt(*vx * *vx + *vy * *vy));
    }
    case custom_prop::kUserId: {
      if (!player.steamid) return std::nullopt;
      // Searches by steamid, since the player record is not keyed by user id. The value returned
      // is the one inside the info, not the map key.
      for (const auto& [user_id, info] : parser.tables.player_infos)
        if (info.xuid == *player.steamid) return Variant::i32(info.user_id);
      return std::nullopt;
    }
    case custom_prop::kWeaponName: {
      const auto id = special(parser, SpecialProp::kItemDefinitionIndex);
      if (!id) return std::nullopt;
      // The name takes three steps: the prop id of the definition index, its value on the active
      // weapon, then the name table. A definition missing from the table gives nothing, not its
      // number.
      const auto def = weapon_entity_prop(parser, *id, pawn);
      if (!def || def->kind() != VariantKind::U32) return std::nullopt;
      const auto name = id_names::lookup_id_name(id_names::kWeaponNames, def->get<VariantKind::U32>());
      if (!name) return std::nullopt;
      return Variant::string(std::string(*name));
    }
    case custom_prop::kPitch:
    case custom_prop::kYaw: {
      const Variant* eyes = find_special_prop(parser, SpecialProp::kEyeAngles, pawn);
      if (eyes == nullptr || eyes->kind() != VariantKind::VecXYZ) return std::nullopt;
      return Variant::f32(eyes->get<VariantKind::VecXYZ>()[prop.prop_id == custom_prop::kPitch ? 0 : 1]);
    }
    case custom_prop::kX:
    case custom_prop::kY:
    case custom_prop::kZ: return player_coordinate(parser, prop.prop_id - custom_prop::kX, pawn);
    case custom_prop::kServerTick: return Variant::u32(static_cast<uint32_t>(parser.net_tick));
    // The secondary reserve is addressed as the id directly after the primary reserve ammo id.
    case custom_prop::kWeaponReserveAmmoSecondary: return weapon_entity_prop(parser, first_pass::kReserveAmmoPropId + 1, pawn);
    case custom_prop::kUsercmdAttack1StartHistoryIndex:
    case custom_prop::kUsercmdAttack2StartHistoryIndex:
    case custom_prop::kUsercmdInputHistory:
    case custom_prop::kUsercmdSubtickMoves:
    case custom_prop::kUsercmdClientTick: return get_entity_prop(parser, prop.prop_id, pawn);
    case custom_prop::kActiveWeaponOriginalOwner: {
      const auto weapon = active_weapon(parser, pawn);
      if (!weapon) return std::nullopt;
      const Variant* low = find_special_prop(parser, SpecialProp::kOriginalOwnerXuidLow, *weapon);
      const Variant* high = find_special_prop(parser, SpecialProp::kOriginalOwnerXuidHigh, *weapon);
      if (low == nullptr || high == nullptr || low->kind() != VariantKind::U32 || high->kind() != VariantKind::U32)
        return std::nullopt;
      // Joins two 32-bit halves into one id and returns it as decimal text. The high half is
      // widened before the shift, because shifting a 32-bit value by 32 is undefined. High 1 and
      // low 2 give "4294967298".
      return Variant::string(
          std::to_string((uint64_t{high->get<VariantKind::U32>()} << 32) | low->get<VariantKind::U32>()));
    }
    default: break;
  }
  if (is_inventory_prop(prop.prop_id)) return inventory_prop_value(parser, prop.prop_id, pawn);
  if (is_cosmetic_prop(prop.prop_id)) return cosmetic_prop_value(parser, prop.prop_id, pawn, player);
  // These two props are recognised by full name, and get here only when their category is Custom.
  // Each turns a raw networked number into something readable.
  if (prop.prop_name == "CCSPlayerPawn.m_bSpottedByMask") return spotted_by_steamids(parser, prop, pawn);
  if (prop.prop_name == "CCSPlayerController.m_iCompTeammateColor") return teammate_color_name(parser, prop, player);
  return std::nullopt;
}

void collect_tick(SecondPassParser& parser) {
  const bool velocity_rows = parser.prop_controller->velocity_events();
  // Velocity rows bypass both filters, as a velocity needs the player's previous row as well.
  // Otherwise any wanted event turns tick collection off, and an empty tick list means every tick
  // is collected.
  if (!velocity_rows && (!parser.wanted_events.empty() ||
                         (!parser.wanted_ticks->empty() && !parser.wanted_ticks->contains(parser.frame_tick))))
    return;
  // One collector per tick, chosen by the parse's switches. The smoke and fire change rows,
  // the projectile rows and the inferno rows have their own collectors; a parse that asks for
  // them collects no player rows.
  if (parser.projectiles_wanted && parser.infernos_wanted) return collect_utility_effects(parser);
  // The test for both switches has to come first, or a parse that wants both would stop here with
  // projectile rows alone.
  if (parser.projectiles_wanted) return collect_projectile_rows(parser);
  if (parser.deferred_columns) {
    // The columns are moved into a local so the collector can take the parser and the columns as
    // separate arguments. Until they are moved back, parser.deferred_columns is still engaged but
    // holds a moved-from vector, so nothing called in between may rely on its contents.
    std::vector<LazyColumn> columns = std::move(*parser.deferred_columns);
    collect_player_rows(parser, columns);
    *parser.deferred_columns = std::move(columns);
    return;
  }
  // Reached only without deferred columns, which take precedence over the inferno switch.
  if (parser.infernos_wanted) return collect_inferno_rows(parser);
  collect_keyed_player_rows(parser);
}

namespace {

// Reports the sparse store's size and the time spent expanding it. Update bytes are counted as 8
// per change, so 1000 changes show as 8000. snprintf cuts the line off at the buffer size instead
// of overrunning it.
void print_sparse_profile(const SparseScalarColumns& store, double ms) {
  char line[256];
  std::snprintf(line, sizeof line,
                "[tervandolo-profile] sparse_columns=%zu sparse_rows=%llu sparse_streams=%zu sparse_updates=%llu "
                "sparse_update_bytes=%llu scalar_finish_ms=%.3f\n",
                store.column_count(), static_cast<unsigned long long>(store.row_count()), store.stream_count(),
                static_cast<unsigned long long>(store.change_count()),
                static_cast<unsigned long long>(store.change_count() * 8), ms);
  profile::write_stderr_line(line);
}

// Expands the sparse columns into the column array and folds the array into prop_columns.
void finish_deferred_columns(SecondPassParser& parser) {
  const auto& infos = parser.prop_controller->prop_infos();
  // Reported before the early return, so a parse without deferred columns still gets its property
  // profile.
  if (parser.property_profile) parser.property_profile->report(infos);
  if (!parser.deferred_columns) return;
  std::vector<LazyColumn>& columns = *parser.deferred_columns;
  if (parser.sparse_columns) {
    // Taking the store out of the parser lets its memory go at the end of this block, before the
    // columns are folded below. Each expanded column replaces whatever stood at its prop_position,
    // and at() throws if that position lies outside the array.
    const SparseScalarColumns store = std::move(*parser.sparse_columns);
    parser.sparse_columns.reset();
    const auto started = profile::Clock::now();
    for (size_t c = 0; c < store.column_count(); ++c)
      columns.at(store.columns()[c].prop_position) = store.materialize(c);
    if (parser.profile_enabled)
      print_sparse_profile(store,
                           std::chrono::duration<double, std::milli>(profile::Clock::now() - started).count());
  }
  // Column i belongs to prop i, so the two arrays must keep the same order. Props without rows get
  // no entry in prop_columns, and readers have to treat an absent key as no data. A column with
  // rows replaces an existing entry under the same id.
  for (size_t i = 0; i < infos.size() && i < columns.size(); ++i) {
    if (columns[i].row_count() == 0) continue;
    parser.prop_columns[infos[i].prop_id] = std::move(columns[i]);
  }
  parser.deferred_columns.reset();
}

}  // namespace

SecondPassOutput materialize_sparse_columns(SecondPassParser&& parser) {
  // Has to run before prop_columns is moved below, since it is what fills that map from the
  // deferred and sparse columns.
  finish_deferred_columns(parser);
  SecondPassOutput out;
  out.events = std::move(parser.events);
  out.skins = std::move(parser.skins);
  out.item_drops = std::move(parser.item_drops);
  out.match_end_players = std::move(parser.match_end_players);
  out.player_infos.reserve(parser.player_table.size());
  // Rows follow the player table's own order and drop the pawn key. The name is moved out, so the
  // table's records are no longer usable for lookups by name afterwards.
  for (auto& [pawn, record] : parser.player_table)
    out.player_infos.push_back({record.steamid, std::move(record.name), record.team});
  out.voice_records = std::move(parser.voice_records);
  // The entities stay with the parser and go with it: a parallel parse holds every segment's
  // output until the combine step, and rows, not entity state, should set its size.
  out.prop_columns = std::move(parser.prop_columns);
  out.text_map = std::move(parser.text_map);
  out.game_event_names = std::move(parser.seen_event_names);
  out.updated_field_names = std::move(parser.updated_field_names);
  out.player_prop_columns = std::move(parser.player_prop_columns);
  // The position and tick are plain copies of where the parser stands when the segment ends.
  out.end_position = parser.position;
  out.last_tick = parser.frame_tick;
  return out;
}

}  // namespace kestrix::second_pass
