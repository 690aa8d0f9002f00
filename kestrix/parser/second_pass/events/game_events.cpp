/*
 * Turns game event and chat messages into rows on parser.events. An event message is matched to
 * its descriptor by id, its keys are named from that descriptor, and the player keys among them
 * are resolved to pawns and replaced by player fields, followed by team, rules and time fields.
 * Three event names are parked in the caller's DeferredEvents instead and get their extra fields
 * when finish_deferred_events runs, so their rows exist only after that call. Server and chat
 * messages need no descriptor and build their rows directly with the same helpers.
 */
#include "kestrix/parser/second_pass/events/game_events.h"

#include <algorithm>

#include "kestrix/parser/first_pass/message_decode.h"
#include "kestrix/parser/second_pass/events/event_fields.h"
#include "kestrix/parser/second_pass/id_names/id_name_tables.h"
#include "kestrix/parser/second_pass/parser.h"
#include "tessel/proto/messages/network_base_messages.h"
#include "tessel/proto/messages/user_messages.h"
#include "tessel/text/utf8.h"

namespace kestrix::second_pass {
namespace {

using first_pass::PropCategory;

// Picks the value member by the key's declared type. A known type whose member is absent gives
// that type's default (0, false or empty text), while an unknown type gives no value at all. The
// long, short, byte and both player types end up as I32, the kind append_player_keys needs.
std::optional<Variant> key_value(const tessel::proto::CSvcMsgGameEventKeyT& key) {
  switch (key.type.value_or(0)) {
    case tessel::proto::kEventKeyString: return Variant::string(lossy_text(key.val_string));
    case tessel::proto::kEventKeyFloat: return Variant::f32(key.val_float.value_or(0.0f));
    case tessel::proto::kEventKeyLong:
    case tessel::proto::kEventKeyPlayerPawn: return Variant::i32(key.val_long.value_or(0));
    case tessel::proto::kEventKeyShort:
    case tessel::proto::kEventKeyPlayerController: return Variant::i32(key.val_short.value_or(0));
    case tessel::proto::kEventKeyByte: return Variant::i32(key.val_byte.value_or(0));
    case tessel::proto::kEventKeyBool: return Variant::boolean(key.val_bool.value_or(false));
    case tessel::proto::kEventKeyUint64: return Variant::u64(key.val_uint64.value_or(0));
    default: return std::nullopt;
  }
}

bool has_key(const EventFields& fields, std::string_view name) { return find_event_field(fields, name) != nullptr; }

// The pawn index of the player a user id names, through "userinfo" and the player table.
std::optional<uint32_t> pawn_of_user_id(const SecondPassParser& parser, int32_t user_id) {
  const first_pass::PlayerInfoRecord* info = nullptr;
  // The first pass compares only the low byte of the stored id: a record with user id 258 matches
  // an event's 2, because 258 - 256 = 2. The first match in table order wins.
  for (const auto& [id, record] : parser.tables.player_infos)
    if (static_cast<int32_t>(static_cast<uint8_t>(record.user_id)) == user_id) {
      info = &record;
      break;
    }
  // The full comparison runs only when no low byte matched. It finds ids outside 0 to 255, which
  // the first pass cannot match: an event's 258 reaches the record with 258 here.
  if (info == nullptr) {
    for (const auto& [id, record] : parser.tables.player_infos)
      if (record.user_id == user_id) {
        info = &record;
        break;
      }
  }
  if (info == nullptr) return std::nullopt;
  // The two tables are joined by steam id. A player record without a pawn is passed over and the
  // search goes on.
  for (const auto& [pawn, record] : parser.player_table)
    if (record.steamid && *record.steamid == info->xuid && record.pawn) return *record.pawn;
  return std::nullopt;
}

// Adds a block of player fields to `out` for each usable player key, in the order of the event's
// keys. It reads `keys` without changing them, so the raw player keys must still be present when
// this runs.
void append_player_keys(const SecondPassParser& parser, const EventFields& keys, EventFields& out) {
  // At most one kind of key supplies the "user" prefix: "userid" comes before "entityid", and that
  // before "userid_pawn". Presence alone decides, so a "userid" without a usable value still rules
  // out the other two. Without this order an event carrying several of them would get duplicate
  // "user_" fields.
  const bool has_userid = has_key(keys, "userid");
  const bool has_entityid = has_key(keys, "entityid");
  for (const EventField& key : keys) {
    std::string_view prefix;
    if (key.name == "userid") prefix = "user";
    else if (key.name == "victim") prefix = "victim";
    else if (key.name == "attacker") prefix = "attacker";
    else if (key.name == "assister") prefix = "assister";
    else if (key.name == "entityid" && !has_userid) prefix = "user";
    else if (key.name == "userid_pawn" && !has_userid && !has_entityid) prefix = "user";
    else continue;
    // A key of another kind adds no fields at all, unlike an I32 key whose player cannot be found,
    // which adds them without values.
    if (!key.value || key.value->kind() != VariantKind::I32) continue;
    const int32_t v = key.value->get<VariantKind::I32>();
    std::optional<uint32_t> pawn;
    if (key.name == "userid_pawn") {
      // The value is an entity handle, so the mask reduces it to the index the player table is
      // keyed by. The cast to unsigned keeps the bits of a negative I32.
      pawn = static_cast<uint32_t>(v) & kEntityHandleMask;
    } else if (key.name == "entityid") {
      // The entity is not the player itself; its owner handle leads to the pawn. An unregistered
      // owner prop, a missing entity or an owner that is not U32 leaves the pawn unset.
      if (const auto owner_id = parser.special_ids()[first_pass::SpecialProp::kOwnerId]) {
        const Variant* owner = find_entity_prop(parser, *owner_id, v);
        if (owner != nullptr && owner->kind() == VariantKind::U32)
          pawn = owner->get<VariantKind::U32>() & kEntityHandleMask;
      }
    } else {
      pawn = pawn_of_user_id(parser, v);
    }
    if (pawn) {
      append_player_fields(parser, *pawn, prefix, out);
    } else {
      // Unresolved: the props first, then steamid and name, all without value.
      append_event_player_fields(parser, kNoEntity, prefix, out);
      out.emplace_back(std::string(prefix) + "_steamid", std::nullopt);
      out.emplace_back(std::string(prefix) + "_name", std::nullopt);
    }
  }
}

}  // namespace

// Returns only the derived fields; the callers append them after the event's own keys.
EventFields build_event_row(const SecondPassParser& parser, const EventFields& key_fields) {
  EventFields out;
  out.emplace_back("tick", Variant::i32(parser.frame_tick));
  append_player_keys(parser, key_fields, out);
  append_event_other_fields(parser, out);
  return out;
}

// Goes through the wanted props in order and adds those that belong to no single player. Missing
// team or rules entities still produce their fields, without values, so the names depend only on
// the prop list.
void append_event_other_fields(const SecondPassParser& parser, EventFields& out) {
  for (const first_pass::PropInfo& p : parser.prop_controller->prop_infos()) {
    switch (p.prop_category) {
      case PropCategory::Team: {
        const auto t = parser.team_entities[team_slot(kTeamTerrorist)];
        const auto ct = parser.team_entities[team_slot(kTeamCounterTerrorist)];
        // One team prop becomes two fields, with "t_" and "ct_" before its output name.
        out.emplace_back("t_" + p.prop_friendly_name, t ? get_entity_prop(parser, p.prop_id, *t) : std::nullopt);
        out.emplace_back("ct_" + p.prop_friendly_name, ct ? get_entity_prop(parser, p.prop_id, *ct) : std::nullopt);
        break;
      }
      case PropCategory::Rules:
        out.emplace_back(p.prop_friendly_name, parser.rules_entity ? get_entity_prop(parser, p.prop_id, *parser.rules_entity)
                                                                   : std::nullopt);
        break;
      case PropCategory::GameTime:
        // Time is counted from net_tick, not the frame tick, at 1/64 second per tick: 640 gives
        // 10.0.
        out.emplace_back("game_time", Variant::f32(static_cast<float>(parser.net_tick) * 0.015625f));
        break;
      default: break;
    }
  }
}

// The whole name must match, so derived names such as "user_name" are kept, and so is "entityid",
// which is not listed.
bool is_kept_event_key(std::string_view name) {
  static constexpr std::string_view kPlayerKeys[] = {"userid",      "victim",      "attacker",      "assister",
                                                     "userid_pawn", "victim_pawn", "attacker_pawn", "assister_pawn"};
  return std::find(std::begin(kPlayerKeys), std::end(kPlayerKeys), name) == std::end(kPlayerKeys);
}

void remove_player_keys(EventFields& fields) {
  std::erase_if(fields, [](const EventField& f) { return !is_kept_event_key(f.name); });
}

void name_hitgroups(EventFields& fields) {
  for (EventField& f : fields) {
    if (f.name != "hitgroup" || !f.value || f.value->kind() != VariantKind::I32) continue;
    const int32_t group = f.value->get<VariantKind::I32>();
    std::optional<std::string_view> name;
    // Negative numbers skip the lookup, since the cast would turn them into large unsigned ids.
    // Like numbers not in the table they become decimal text, so -1 gives "-1" and the field is a
    // string either way.
    if (group >= 0) name = id_names::lookup_id_name(id_names::kHitGroupNames, static_cast<uint32_t>(group));
    f.value = Variant::string(name ? std::string(*name) : std::to_string(group));
  }
}

Status handle_game_event(SecondPassParser& parser, std::span<const uint8_t> payload, DeferredEvents& deferred) {
  if (parser.wanted_events.empty()) return ok();
  VANTORA_ASSIGN_OR_RETURN(const auto message, first_pass::decode_lenient<tessel::proto::CSvcMsgGameEvent>(payload));
  const first_pass::DescriptorT* descriptor = parser.game_event_list->find(message.eventid.value_or(0));
  if (descriptor == nullptr) return ok();
  const std::string name = lossy_text(descriptor->name);
  // The name is noted before the filter is asked, so events that were seen but not wanted are
  // recorded too.
  if (descriptor->name) parser.seen_event_names.insert(name);
  if (!parser.event_filter.wanted(name)) return ok();
  if (name == "player_connect" || name == "server_cvar") return ok();

  // Keys pair with the descriptor's keys by position; keys beyond the descriptor's are dropped.
  EventFields fields;
  const size_t n = std::min(message.keys.size(), descriptor->keys.size());
  fields.reserve(n + 8);
  for (size_t i = 0; i < n; ++i) fields.emplace_back(lossy_text(descriptor->keys[i].name), key_value(message.keys[i]));

  // Only the event's own keys are stored here, with the player keys still among them, because
  // finish_deferred_events needs those to resolve the players.
  if (name == "decoy_started" || name == "inferno_expire" || name == "inferno_startburn") {
    deferred.push_back({name, std::move(fields), parser.frame_tick});
    return ok();
  }
  // The derived fields must be built before the player keys are removed, as they are looked up
  // from those keys.
  EventFields derived = build_event_row(parser, fields);
  fields.insert(fields.end(), std::make_move_iterator(derived.begin()), std::make_move_iterator(derived.end()));
  remove_player_keys(fields);
  name_hitgroups(fields);
  parser.events.push_back({name, std::move(fields), parser.frame_tick});
  return ok();
}

// Completes the parked events in the order they arrived, then empties the list so that a second
// call adds nothing. Player, team and rules values, and the tick, are those the parser holds at
// this call, not those at the time of the event.
void finish_deferred_events(SecondPassParser& parser, DeferredEvents& deferred) {
  for (DeferredEvent& event : deferred) {
    // `event.fields` is read here and moved from on the next line, so these two steps cannot be
    // swapped.
    EventFields derived = build_event_row(parser, event.fields);
    EventFields fields = std::move(event.fields);
    fields.insert(fields.end(), std::make_move_iterator(derived.begin()), std::make_move_iterator(derived.end()));
    remove_player_keys(fields);
    parser.events.push_back({std::move(event.name), std::move(fields), parser.frame_tick});
  }
  deferred.clear();
}

Status handle_say_text(SecondPassParser& parser, std::span<const uint8_t> payload) {
  if (!record_event_name(parser, "server_message")) return ok();
  VANTORA_ASSIGN_OR_RETURN(const auto m, first_pass::decode_lenient<tessel::proto::CUserMessageSayText>(payload));
  EventRow row = make_event_row(parser, "server_message");
  row.fields.emplace_back("server_message", Variant::string(lossy_text(m.text)));
  row.fields.emplace_back("tick", Variant::i32(parser.frame_tick));
  append_event_other_fields(parser, row.fields);
  parser.events.push_back(std::move(row));
  return ok();
}

// Builds one "chat_message" row. The speaker is found by controller entity index, and the
// message's second parameter becomes the "chat_message" field.
Status handle_say_text2(SecondPassParser& parser, std::span<const uint8_t> payload) {
  if (!record_event_name(parser, "chat_message")) return ok();
  VANTORA_ASSIGN_OR_RETURN(const auto m, first_pass::decode_lenient<tessel::proto::CUserMessageSayText2>(payload));
  uint32_t speaker = kNoEntity;
  if (m.entityindex) {
    for (const auto& [pawn, record] : parser.player_table) {
      if (record.controller && static_cast<int64_t>(*record.controller) == *m.entityindex) {
        // The search stops at the matching controller even if it has no pawn; the speaker then
        // stays kNoEntity and the "user_" fields are added without values.
        if (record.pawn) speaker = *record.pawn;
        break;
      }
    }
  }
  EventRow row = make_event_row(parser, "chat_message");
  EventFields& f = row.fields;
  append_player_fields(parser, speaker, "user", f);
  f.emplace_back("chat", Variant::boolean(m.chat.value_or(false)));
  f.emplace_back("chat_message_name", Variant::string(lossy_text(m.messagename)));
  f.emplace_back("chat_param1", Variant::string(lossy_text(m.param1)));
  f.emplace_back("chat_message", Variant::string(lossy_text(m.param2)));
  f.emplace_back("chat_param3", Variant::string(lossy_text(m.param3)));
  f.emplace_back("chat_param4", Variant::string(lossy_text(m.param4)));
  f.emplace_back("tick", Variant::i32(parser.frame_tick));
  append_event_other_fields(parser, f);
  parser.events.push_back(std::move(row));
  return ok();
}

}  // namespace kestrix::second_pass
