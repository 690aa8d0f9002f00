/*
 * Turns parser state into named, optional values and adds them to event rows. A pawn index leads
 * to a player record, and an entity index with a prop id leads to a stored variant; a lookup that
 * fails ends in null or an empty optional, not in an error. The append functions still add the
 * field in that case, so a row's fields and their order follow from the wanted props and not from
 * which players were found. These helpers only read the parser, while the bullet message handler
 * at the end also pushes its row onto parser.events.
 */
#include "kestrix/parser/second_pass/events/event_fields.h"

#include <string>

#include "kestrix/parser/first_pass/message_decode.h"
#include "kestrix/parser/second_pass/collectors/collect_data.h"
#include "kestrix/parser/second_pass/parser.h"
#include "tessel/proto/messages/game_event_messages.h"
#include "tessel/proto/wire/proto_bytes.h"
#include "tessel/text/utf8.h"

namespace kestrix::second_pass {
namespace {

std::string key_field(std::string_view key, std::string_view suffix) {
  std::string name(key);
  name += suffix;
  return name;
}

// Returns a pointer into parser.player_table, not a copy. kNoEntity is tested before the lookup,
// so "no player" cannot match a record stored under that index.
const PlayerRecord* player_of(const SecondPassParser& parser, uint32_t pawn) {
  if (pawn == kNoEntity) return nullptr;
  const auto it = parser.player_table.find(pawn);
  return it == parser.player_table.end() ? nullptr : &it->second;
}

// Adds three fields, for example "origin_x", "origin_y" and "origin_z". A missing vector or
// component still gets its field, but without value, which keeps it distinct from a coordinate of
// 0.
void push_coordinates(EventFields& f, std::string_view prefix, const std::optional<tessel::proto::CMsgVector>& v) {
  auto c = [&](const std::optional<float> tessel::proto::CMsgVector::*m) -> std::optional<Variant> {
    if (!v || !((*v).*m)) return std::nullopt;
    return Variant::f32(*((*v).*m));
  };
  f.emplace_back(key_field(prefix, "_x"), c(&tessel::proto::CMsgVector::x));
  f.emplace_back(key_field(prefix, "_y"), c(&tessel::proto::CMsgVector::y));
  f.emplace_back(key_field(prefix, "_z"), c(&tessel::proto::CMsgVector::z));
}

}  // namespace

EventRow make_event_row(const SecondPassParser& parser, std::string name) {
  EventRow row;
  row.name = std::move(name);
  row.tick = parser.frame_tick;
  return row;
}

std::string lossy_text(const std::optional<tessel::proto::wire::ProtoBytes>& v) {
  return v ? tessel::text::utf8_lossy(v->view()) : std::string();
}

// The index is checked against the table before it is used, so an index equal to the table size
// already gives null. Code that must keep the value takes the clone from get_entity_prop instead
// of this pointer.
const Variant* find_entity_prop(const SecondPassParser& parser, uint32_t prop_id, int64_t entity_index) {
  if (entity_index < 0 || static_cast<uint64_t>(entity_index) >= parser.entity_table.size()) return nullptr;
  const EntityRecord& e = parser.entity_table[static_cast<size_t>(entity_index)];
  if (e.empty()) return nullptr;
  return e.props.find(prop_id);
}

// `slot` indexes special_ids() directly and must be one of its slots; an unset id there means the
// prop was not registered.
const Variant* find_special_prop(const SecondPassParser& parser, size_t slot, int64_t entity_index) {
  const auto id = parser.special_ids()[slot];
  return id ? find_entity_prop(parser, *id, entity_index) : nullptr;
}

std::optional<float> cell_coordinate(const SecondPassParser& parser, size_t cell_slot, size_t offset_slot,
                                     int64_t entity_index) {
  const Variant* cell = find_special_prop(parser, cell_slot, entity_index);
  const Variant* offset = find_special_prop(parser, offset_slot, entity_index);
  // The kinds are tested before the typed reads below, so a cell stored as I32, for instance,
  // gives no coordinate.
  if (cell == nullptr || offset == nullptr || cell->kind() != VariantKind::U32 || offset->kind() != VariantKind::F32)
    return std::nullopt;
  // Cell 34 with offset 100.5 gives 34 x 512 = 17408, less 16384 is 1024, plus the offset is
  // 1124.5. Cell 32 is the one that starts at 0.
  const float base = static_cast<float>(cell->get<VariantKind::U32>()) * 512.0f;
  return (base + -16384.0f) + offset->get<VariantKind::F32>();
}

std::optional<Variant> get_entity_prop(const SecondPassParser& parser, uint32_t prop_id, int64_t entity_index) {
  const Variant* v = find_entity_prop(parser, prop_id, entity_index);
  if (v == nullptr) return std::nullopt;
  return v->clone();
}

std::optional<int32_t> current_round(const SecondPassParser& parser) {
  const auto id = parser.special_ids()[first_pass::SpecialProp::kTotalRoundsPlayed];
  if (!id || !parser.rules_entity) return std::nullopt;
  const Variant* v = find_entity_prop(parser, *id, *parser.rules_entity);
  if (v == nullptr || v->kind() != VariantKind::I32) return std::nullopt;
  // The sum is made in unsigned arithmetic because a signed overflow would be undefined; the
  // largest I32 wraps to the smallest. A stored 0 gives round 1.
  return static_cast<int32_t>(static_cast<uint32_t>(v->get<VariantKind::I32>()) + 1u);
}

EventField event_player_name_field(const SecondPassParser& parser, uint32_t pawn, std::string_view key) {
  const PlayerRecord* p = player_of(parser, pawn);
  std::optional<Variant> value;
  if (p != nullptr && p->name) value = Variant::string(*p->name);
  return {key_field(key, "_name"), std::move(value)};
}

EventField event_player_steamid_field(const SecondPassParser& parser, uint32_t pawn, std::string_view key) {
  const PlayerRecord* p = player_of(parser, pawn);
  std::optional<Variant> value;
  if (p != nullptr && p->steamid) value = Variant::string(std::to_string(*p->steamid));
  return {key_field(key, "_steamid"), std::move(value)};
}

// Adds one field per wanted player prop even when the pawn has no record, so rows for the same key
// carry the same names whether or not the player is known. Callers rely on this by passing
// kNoEntity.
void append_event_player_fields(const SecondPassParser& parser, uint32_t pawn, std::string_view key,
                                EventFields& out) {
  const PlayerRecord* p = player_of(parser, pawn);
  for (const first_pass::PropInfo& info : parser.prop_controller->prop_infos()) {
    // Name and steamid have their own functions above, and the row builders add "tick" themselves,
    // so letting these three through would add them again under the key.
    if (!info.is_player_prop || info.prop_name == "tick" || info.prop_name == "name" || info.prop_name == "steamid")
      continue;
    std::optional<Variant> value;
    if (p != nullptr) value = collect_player_prop(parser, info, pawn, *p);
    out.emplace_back(key_field(key, "_" + info.prop_friendly_name), std::move(value));
  }
}

void append_player_fields(const SecondPassParser& parser, uint32_t pawn, std::string_view key, EventFields& out) {
  out.push_back(event_player_name_field(parser, pawn, key));
  out.push_back(event_player_steamid_field(parser, pawn, key));
  append_event_player_fields(parser, pawn, key, out);
}

// A false result from record_event_name ends the call before the payload is decoded. The row is
// built apart and pushed last, so a decoding failure leaves parser.events as it was.
Status handle_fire_bullets(SecondPassParser& parser, std::span<const uint8_t> payload) {
  if (!record_event_name(parser, "fire_bullets")) return ok();
  VANTORA_ASSIGN_OR_RETURN(const auto m, first_pass::decode_lenient<tessel::proto::CMsgTeFireBullets>(payload));
  EventRow row = make_event_row(parser, "fire_bullets");
  EventFields& f = row.fields;
  const auto u32 = [](uint32_t v) { return Variant::u32(v); };
  const auto f32 = [](float v) { return Variant::f32(v); };
  f.emplace_back("tick", Variant::i32(parser.frame_tick));
  f.emplace_back("round", optional_value(current_round(parser), [](int32_t r) { return Variant::i32(r); }));
  push_coordinates(f, "origin", m.origin);
  // The angles are rebuilt as a CMsgVector, the type push_coordinates takes. Components that are
  // unset in the message stay unset in the copy.
  std::optional<tessel::proto::CMsgVector> angles;
  if (m.angles) {
    angles.emplace();
    angles->x = m.angles->x;
    angles->y = m.angles->y;
    angles->z = m.angles->z;
  }
  push_coordinates(f, "angles", angles);
  push_coordinates(f, "ent_origin", m.ent_origin);
  f.emplace_back("weapon_id", optional_value(m.weapon_id, u32));
  f.emplace_back("item_def_index", optional_value(m.item_def_index, u32));
  // This field keeps the number as sent; the entity mask is applied only further down, to get the
  // pawn index for the "user" fields.
  f.emplace_back("player", optional_value(m.player, u32));
  f.emplace_back("mode", optional_value(m.mode, u32));
  f.emplace_back("attack_type", optional_value(m.attack_type, u32));
  f.emplace_back("seed", optional_value(m.seed, u32));
  f.emplace_back("inaccuracy", optional_value(m.inaccuracy, f32));
  f.emplace_back("recoil_index", optional_value(m.recoil_index, f32));
  f.emplace_back("spread", optional_value(m.spread, f32));
  f.emplace_back("num_bullets_remaining", optional_value(m.num_bullets_remaining, u32));
  f.emplace_back("sound_type", optional_value(m.sound_type, [](int32_t v) { return Variant::i32(v); }));
  f.emplace_back("sound_dsp_effect", optional_value(m.sound_dsp_effect, u32));
  f.emplace_back("player_inair", optional_value(m.player_inair, [](bool v) { return Variant::boolean(v); }));
  f.emplace_back("player_scoped", optional_value(m.player_scoped, [](bool v) { return Variant::boolean(v); }));
  // A message without a shooter names no player (not entity 0).
  const uint32_t pawn = m.player ? (*m.player & kEntityHandleMask) : kNoEntity;
  append_player_fields(parser, pawn, "user", f);
  parser.events.push_back(std::move(row));
  return ok();
}

}  // namespace kestrix::second_pass
