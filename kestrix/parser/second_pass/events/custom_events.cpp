/*
 * Turns the change markers of one message into event rows and keeps the player table up to date.
 * Identity markers are applied first, because the purchase and sale steps look up their player in
 * that table by pawn; the table is updated even when events are switched off. The steps for round
 * end, round start, match end, purchases and sales then run in a fixed order, which is also the
 * order of their rows within a message. They share the parser: record_event_name notes an event
 * name as met and tells whether a row is wanted, and finished rows are appended to parser.events.
 * A field whose value can't be found stays in its row without a value, so rows of one kind keep
 * the same layout.
 */
#include "kestrix/parser/second_pass/events/custom_events.h"

#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "kestrix/parser/second_pass/entities/team_numbers.h"
#include "kestrix/parser/second_pass/events/event_fields.h"
#include "kestrix/parser/second_pass/events/game_events.h"
#include "kestrix/parser/second_pass/id_names/id_name_tables.h"
#include "kestrix/parser/second_pass/items/weapon_cosmetics.h"
#include "kestrix/parser/second_pass/parser.h"

namespace kestrix::second_pass {
namespace {

namespace SpecialProp = first_pass::SpecialProp;
using id_names::lookup_id_name;

// A missing team and a number outside the three known ones give the same text, so a reader of the
// row can't tell the two apart.
const char* team_name(const std::optional<uint32_t>& team) {
  if (!team) return "unknown team";
  switch (*team) {
    case kTeamSpectator: return "spectator";
    case kTeamTerrorist: return "T";
    case kTeamCounterTerrorist: return "CT";
    default: return "unknown team";
  }
}

// A code without a name is written as its decimal number, so the field still has a value: in the
// tests code 25 gives "25". Negative codes skip the lookup, because the cast to unsigned would
// turn -1 into 4294967295 and search for that.
std::string code_name(const id_names::IdNameTable& table, int32_t code) {
  if (code >= 0) {
    if (const auto name = lookup_id_name(table, static_cast<uint32_t>(code))) return std::string(*name);
  }
  return std::to_string(code);
}

// A missing input gives a field without a value, not an empty string. The text is copied into the
// Variant, so the row doesn't depend on the storage behind the view.
std::optional<Variant> string_or_missing(const std::optional<std::string_view>& s) {
  if (!s) return std::nullopt;
  return Variant::string(std::string(*s));
}

std::optional<Variant> optional_u32(const std::optional<uint32_t>& v) {
  if (!v) return std::nullopt;
  return Variant::u32(*v);
}

// One purchase put together from two or three markers. The item entity stays kNoEntity when no
// item marker followed, and the row is still made; the fields read from the item are then missing.
struct Purchase {
  std::optional<std::string_view> item_name;
  uint32_t player = 0;
  int32_t cost = 0;
  uint32_t item_entity = kNoEntity;
  uint32_t inventory_slot = 0;
};

// Phase 1: keeps the player table in step with a controller's identity props.
Status apply_player_identity(SecondPassParser& parser, const EntityChangeMarker& marker) {
  const first_pass::SpecialPropIds& ids = parser.special_ids();
  const int64_t e = marker.entity_index;
  std::optional<uint32_t> team;
  std::optional<std::string> name;
  std::optional<uint64_t> steamid;
  // The three identity props are read the same way: an unknown prop id or an absent value leaves
  // the optional empty, while a value of another kind ends the call with an error. These reads
  // come before the first write, so an error leaves the player table as it was for this marker.
  if (const auto id = ids[SpecialProp::kControllerTeamNum]) {
    if (const Variant* v = find_entity_prop(parser, *id, e)) {
      if (v->kind() != VariantKind::U32) return DemoParserError(ErrorKind::IncorrectMetaDataProp);
      team = v->get<VariantKind::U32>();
    }
  }
  if (const auto id = ids[SpecialProp::kControllerPlayerName]) {
    if (const Variant* v = find_entity_prop(parser, *id, e)) {
      if (v->kind() != VariantKind::String) return DemoParserError(ErrorKind::IncorrectMetaDataProp);
      name = v->get<VariantKind::String>();
    }
  }
  if (const auto id = ids[SpecialProp::kControllerSteamId]) {
    if (const Variant* v = find_entity_prop(parser, *id, e)) {
      if (v->kind() != VariantKind::U64) return DemoParserError(ErrorKind::IncorrectMetaDataProp);
      steamid = v->get<VariantKind::U64>();
    }
  }
  // The table is keyed by pawn, so a controller without a pawn handle can't be entered. That is no
  // error; the record can be made when a later marker comes with the handle present.
  const auto pawn_id = ids[SpecialProp::kControllerPlayerPawn];
  if (!pawn_id) return ok();
  const Variant* handle = find_entity_prop(parser, *pawn_id, e);
  if (handle == nullptr) return ok();
  if (handle->kind() != VariantKind::U32) return DemoParserError(ErrorKind::IncorrectMetaDataProp);
  // The handle carries more than the entity index, and the mask keeps the index. In the tests (77
  // << 14) | 100 gives pawn 100.
  const uint32_t pawn = handle->get<VariantKind::U32>() & kEntityHandleMask;

  // A SteamID of 0 is turned away here, but a SteamID that is missing passes and makes a record.
  // The return comes before the erase below, so a record the player already had stays in the
  // table, for example after a move to the spectators.
  if ((team && *team == kTeamSpectator) || pawn == kNoEntity || (steamid && *steamid == 0)) return ok();
  // A player whose pawn changed would otherwise stand in the table twice, under the old and the
  // new pawn. The version goes up once for this removal and once more for the insertion below, so
  // a player met again raises it by 2.
  if (const auto found = find_player_by_steamid(parser.player_table, steamid)) {
    parser.entity_state_version += 1;
    parser.player_table.erase(*found);
  }
  // One "player_first_connect" per steamid the segment meets (a controller's identity props
  // change many times over a match; only the first time counts).
  const bool first = parser.first_connect_steamids.insert(steamid).second;
  // record_event_name has to stand on the left: it then runs for repeated players too, and the
  // name is noted whether or not a row follows.
  if (record_event_name(parser, "player_first_connect") && first) {
    EventRow row = make_event_row(parser, "player_first_connect");
    row.fields.emplace_back("player_entity_id", Variant::i32(static_cast<int32_t>(pawn)));
    row.fields.emplace_back("steamid", Variant::u64(steamid.value_or(0)));
    row.fields.emplace_back("name", Variant::string(name.value_or(std::string())));
    row.fields.emplace_back("team", Variant::string(team_name(team)));
    row.fields.emplace_back("tick", Variant::i32(parser.frame_tick));
    append_event_other_fields(parser, row.fields);
    append_event_player_fields(parser, pawn, "user", row.fields);
    parser.events.push_back(std::move(row));
  }
  parser.entity_state_version += 1;
  // The name is moved into the record, so the row above, which still reads it, has to be built
  // first. If another player's record is stored under this pawn, it is replaced.
  parser.player_table.insert_or_assign(pawn, PlayerRecord{steamid, std::move(name), pawn, marker.entity_index, team});
  return ok();
}

// Uses the first count marker and the first reason marker of the message, wherever they stand in
// the list. Later ones of the same kind are ignored, so a message gives at most one round_end.
void emit_round_end(SecondPassParser& parser, const MarkerList& markers) {
  const EntityChangeMarker* change = nullptr;
  const EntityChangeMarker* reason = nullptr;
  for (const EntityChangeMarker& m : markers) {
    if (m.kind == MarkerKind::RoundEndCountChange && change == nullptr) change = &m;
    if (m.kind == MarkerKind::RoundWinReason && reason == nullptr) reason = &m;
  }
  if (change == nullptr) return;
  // The name is recorded before the values are checked. A count change that gives no row, such as
  // 4 to 6, therefore still marks round_end as met.
  if (!record_event_name(parser, "round_end")) return;
  if (!change->old_value || change->old_value->kind() != VariantKind::U32 || change->value.kind() != VariantKind::U32)
    return;
  const uint32_t old_count = change->old_value->get<VariantKind::U32>();
  // The subtraction is unsigned: 4 to 5 gives 1 and makes a row, 4 to 6 gives 2, and a reset from
  // 5 to 0 wraps to 4294967291. Falling counts are thus refused by the same test.
  if (change->value.get<VariantKind::U32>() - old_count != 1) return;
  EventRow row = make_event_row(parser, "round_end");
  append_event_other_fields(parser, row.fields);
  // The round is the count before the step, so a change from 4 to 5 reports round 4. This row also
  // puts the shared fields first, unlike round_start, and the expected rows depend on that order.
  row.fields.emplace_back("round", Variant::u32(old_count));
  if (reason != nullptr) {
    // One code is looked up in two tables. Code 9 gives "ct_killed" and winner "T", while code 10
    // gives "draw" but has no winner name and comes out as "10".
    row.fields.emplace_back("reason", Variant::string(code_name(id_names::kRoundEndReasonNames, reason->reason)));
    row.fields.emplace_back("winner", Variant::string(code_name(id_names::kRoundWinnerNames, reason->reason)));
  } else {
    row.fields.emplace_back("reason", std::nullopt);
    row.fields.emplace_back("winner", std::nullopt);
  }
  row.fields.emplace_back("tick", Variant::i32(parser.frame_tick));
  parser.events.push_back(std::move(row));
  // Just notes the name as met; no rank_update row is made here and the result is not used. It is
  // reached only after a round_end row was added.
  record_event_name(parser, "rank_update");
}

void emit_round_start(SecondPassParser& parser) {
  const std::optional<int32_t> round = current_round(parser);
  // The end of the previous round is reported with the start of the next, so it comes first and is
  // left out for round 1, which has none before it. An unknown round number does not hold it back:
  // both rows are then made, with round missing.
  if (record_event_name(parser, "round_officially_ended") && !(round && *round < 2)) {
    EventRow row = make_event_row(parser, "round_officially_ended");
    append_event_other_fields(parser, row.fields);
    row.fields.emplace_back("tick", Variant::i32(parser.frame_tick));
    parser.events.push_back(std::move(row));
  }
  if (record_event_name(parser, "round_start")) {
    EventRow row = make_event_row(parser, "round_start");
    row.fields.emplace_back("round", round ? std::optional(Variant::i32(*round)) : std::nullopt);
    row.fields.emplace_back("tick", Variant::i32(parser.frame_tick));
    append_event_other_fields(parser, row.fields);
    parser.events.push_back(std::move(row));
  }
}

void emit_match_end(SecondPassParser& parser) {
  if (!record_event_name(parser, "cs_win_panel_match")) return;
  EventRow row = make_event_row(parser, "cs_win_panel_match");
  append_event_other_fields(parser, row.fields);
  row.fields.emplace_back("tick", Variant::i32(parser.frame_tick));
  parser.events.push_back(std::move(row));
}

// Drops markers of other kinds first, then walks the rest for a definition, a cost and an optional
// item directly after one another. The order matters: a cost ahead of its definition is passed
// over.
std::vector<Purchase> gather_purchases(const MarkerList& markers) {
  std::vector<const EntityChangeMarker*> sub;
  for (const EntityChangeMarker& m : markers)
    if (m.kind == MarkerKind::SellbackDefinition || m.kind == MarkerKind::SellbackCost ||
        m.kind == MarkerKind::SellbackItem)
      sub.push_back(&m);
  // The index check lets the loop look one or two places ahead near the end of the list; a place
  // past the end simply doesn't match.
  auto is = [&](size_t k, MarkerKind kind, VariantKind value) {
    return k < sub.size() && sub[k]->kind == kind && sub[k]->value.kind() == value;
  };
  std::vector<Purchase> purchases;
  for (size_t k = 0; k < sub.size();) {
    if (is(k, MarkerKind::SellbackDefinition, VariantKind::U32) && is(k + 1, MarkerKind::SellbackCost, VariantKind::I32)) {
      Purchase p;
      p.item_name = lookup_id_name(id_names::kWeaponNames, sub[k]->value.get<VariantKind::U32>());
      p.player = sub[k]->entity_index;
      p.cost = sub[k + 1]->value.get<VariantKind::I32>();
      // The slot is the distance of the prop id from the base of its range. In the tests prop
      // 300000002 gives slot 2.
      p.inventory_slot = sub[k]->prop_id - first_pass::kSellbackDefinitionBase;
      if (is(k + 2, MarkerKind::SellbackItem, VariantKind::U64)) {
        p.item_entity = static_cast<uint32_t>(sub[k + 2]->value.get<VariantKind::U64>() & kEntityHandleMask);
        k += 3;
      } else {
        k += 2;
      }
      purchases.push_back(p);
    } else {
      // Moving on by one keeps a stray marker from hiding the next purchase. With definition,
      // definition, cost the first is skipped and the second pairs with the cost.
      k += 1;
    }
  }
  return purchases;
}

// The value of a prop of the purchased item; missing on failure.
std::optional<Variant> item_prop(const SecondPassParser& parser, uint32_t prop_id, uint32_t item) {
  return get_entity_prop(parser, prop_id, item);
}

void emit_purchases(SecondPassParser& parser, const MarkerList& markers) {
  for (const Purchase& p : gather_purchases(markers)) {
    const auto record = parser.player_table.find(p.player);
    // A buyer who isn't in the player table gives no row. Because identities were applied before,
    // a player whose record came with this same message is found.
    if (record == parser.player_table.end()) continue;
    const PlayerRecord& player = record->second;
    EventRow row = make_event_row(parser, "item_purchase");
    auto& f = row.fields;
    f.emplace_back("item_name", string_or_missing(p.item_name));
    f.emplace_back("name", player.name ? std::optional(Variant::string(*player.name)) : std::nullopt);
    f.emplace_back("steamid", Variant::u64(player.steamid.value_or(0)));
    f.emplace_back("purchase_side", optional_u32(player.team));
    std::optional<Variant> purchased;
    if (const auto cosmetic = weapon_cosmetic_for_row(parser, p.item_entity))
      purchased = Variant::of<VariantKind::InventoryWeaponCosmetics>(
          std::make_shared<const std::vector<InventoryWeaponCosmetic>>(1, *cosmetic));
    f.emplace_back("purchased_weapon", std::move(purchased));
    f.emplace_back("inventory_slot", Variant::u32(p.inventory_slot));
    f.emplace_back("cost", Variant::i32(p.cost));
    f.emplace_back("tick", Variant::i32(parser.frame_tick));
    f.emplace_back("float", item_prop(parser, 10000002, p.item_entity));
    const auto skin = weapon_paint_kit_name(parser, p.item_entity);
    f.emplace_back("skin", skin ? std::optional(Variant::string(std::string(*skin))) : std::nullopt);
    std::optional<Variant> skin_id;
    // The id is held as a float, and only whole numbers from 0 up are taken: 7.0 gives 7, while
    // 7.5, -1.0 and NaN leave the field missing. Values from 2^32 up, infinity included, become
    // the largest uint32_t, since casting them directly would be undefined.
    if (const Variant* v = find_entity_prop(parser, 10000000, p.item_entity); v && v->kind() == VariantKind::F32) {
      const float x = v->get<VariantKind::F32>();
      if (x >= 0.0f && std::trunc(x) == x)
        skin_id = Variant::u32(x >= 4294967296.0f ? std::numeric_limits<uint32_t>::max() : static_cast<uint32_t>(x));
    }
    f.emplace_back("skin_id", std::move(skin_id));
    f.emplace_back("paint_seed", item_prop(parser, 10000001, p.item_entity));
    // Unlike the fields around it this one always has a value; an item without stickers shows an
    // empty list.
    f.emplace_back("stickers", Variant::of<VariantKind::Stickers>(weapon_stickers_for_row(parser, p.item_entity)));
    std::optional<Variant> custom_name;
    if (const auto id = parser.special_ids()[SpecialProp::kCustomName]) custom_name = item_prop(parser, *id, p.item_entity);
    f.emplace_back("custom_name", std::move(custom_name));
    append_event_player_fields(parser, p.player, "user", f);
    append_event_other_fields(parser, f);
    parser.events.push_back(std::move(row));
    record_event_name(parser, "item_purchase");
  }
}

// A sale is seen as a purchase count that has become 0. The rows are made without asking whether
// item_sold is wanted, as the result of record_event_name isn't used. In the finished output the
// events test finds no such rows, just purchases with was_sold.
void emit_sales(SecondPassParser& parser, const MarkerList& markers) {
  for (const EntityChangeMarker& m : markers) {
    if (m.kind != MarkerKind::PurchaseCount || m.value.kind() != VariantKind::U32 ||
        m.value.get<VariantKind::U32>() != 0)
      continue;
    const auto record = parser.player_table.find(m.entity_index);
    if (record == parser.player_table.end()) continue;
    const PlayerRecord& player = record->second;
    const uint32_t slot = m.prop_id - first_pass::kPurchaseCountBase;
    EventRow row = make_event_row(parser, "item_sold");
    auto& f = row.fields;
    f.emplace_back("name", player.name ? std::optional(Variant::string(*player.name)) : std::nullopt);
    f.emplace_back("steamid", Variant::u64(player.steamid.value_or(0)));
    f.emplace_back("tick", Variant::i32(parser.frame_tick));
    std::optional<Variant> weapon;
    // Definition and cost are read from the same slot of the player's own entity, each under its
    // own base. For count prop 200000003 the slot is 3, and the cost is read from prop 400000003.
    if (const Variant* v = find_entity_prop(parser, first_pass::kPurchaseDefinitionBase + slot, m.entity_index);
        v && v->kind() == VariantKind::U32)
      weapon = string_or_missing(lookup_id_name(id_names::kWeaponNames, v->get<VariantKind::U32>()));
    f.emplace_back("weapon_name", std::move(weapon));
    f.emplace_back("cost", get_entity_prop(parser, first_pass::kSellbackCostBase + slot, m.entity_index));
    f.emplace_back("inventory_slot", Variant::u32(slot));
    append_event_player_fields(parser, m.entity_index, "user", f);
    append_event_other_fields(parser, f);
    parser.events.push_back(std::move(row));
    record_event_name(parser, "item_sold");
  }
}

bool holds(const MarkerList& markers, MarkerKind kind) {
  for (const EntityChangeMarker& m : markers)
    if (m.kind == kind) return true;
  return false;
}

}  // namespace

// Identity markers are handled in a pass of their own, so it doesn't matter whether they stand
// before or after the purchase markers. The first error leaves at once, and none of the later
// steps run for that message.
Status emit_custom_events(SecondPassParser& parser, MarkerList markers) {
  for (const EntityChangeMarker& m : markers)
    if (m.kind == MarkerKind::PlayerIdentity) VANTORA_TRY(apply_player_identity(parser, m));
  if (!parser.feature_flags[kFeatureEvents]) return ok();
  emit_round_end(parser, markers);
  if (holds(markers, MarkerKind::RoundStart)) emit_round_start(parser);
  if (holds(markers, MarkerKind::MatchEnd)) emit_match_end(parser);
  // The marker is looked for first, so item_purchase is recorded as met only in messages that hold
  // a sell-back definition. With the two conditions swapped, each message would record it.
  if (holds(markers, MarkerKind::SellbackDefinition) && record_event_name(parser, "item_purchase"))
    emit_purchases(parser, markers);
  emit_sales(parser, markers);
  return ok();
}

}  // namespace kestrix::second_pass
