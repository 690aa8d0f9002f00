/*
 * Replaces player names by nicknames in controller entities, userinfo table entries, game events
 * and the end-of-match player data, finding the nickname by 64-bit player id. Data has to arrive
 * in stream order, because two tables are learned on the way. event_descriptors_, filled from the
 * event list, gives names to the keys of later events; player_slots_, filled from userinfo entries
 * and events, gives an id to events that carry only a user id. Players without an alias keep their
 * names, and report_ counts the changes by kind.
 */
#include "dezi_zizozude_verizure/player_aliases/alias_rewriter.h"

#include <array>

#include "dezi_zizozude_verizure/json/json_writer.h"
#include "dezi_zizozude_verizure/player_aliases/steam_id.h"
#include "tessel/entity/entity.h"
#include "tessel/proto/messages/game_event_messages.h"
#include "tessel/proto/messages/network_base_messages.h"
#include "tessel/proto/messages/user_messages.h"
#include "tessel/proto/wire/decoder.h"
#include "tessel/proto/wire/field_walker.h"

namespace dezi::player_aliases {
namespace {

using tessel::entity::FieldValue;
using tessel::entity::FieldValueKind;

constexpr std::string_view kControllerClass = "CCSPlayerController";
constexpr std::string_view kPlayerNameField = "m_iszPlayerName";
constexpr std::string_view kSteamIdField = "m_steamID";
// Field numbers in the encoded messages, used to edit the bytes directly; they must agree with the
// message types decoded below.
constexpr uint32_t kPlayerInfoNameField = 1;
constexpr uint32_t kEndOfMatchPlayersField = 1;
constexpr uint32_t kPlayerDataNameField = 3;

bool is_controller(const tessel::entity::Entity& entity) {
  return entity.entity_class && entity.entity_class->name == kControllerClass;
}

constexpr uint32_t kEventIdField = 2;

// The event's `eventid` (0 when absent; the last occurrence wins, as in a full decode).
tessel::Result<int32_t> read_event_id(std::span<const uint8_t> message) {
  int32_t id = 0;
  tessel::proto::wire::RawFieldWalker walker(message);
  tessel::proto::wire::RawField f;
  while (walker.next(f)) {
    if (f.number == kEventIdField && f.type == tessel::proto::wire::WireType::Varint) id = static_cast<int32_t>(f.value);
  }
  // The loop also ends when the bytes are damaged, so this has to be asked before the id is used;
  // otherwise a broken message could pass for event 0.
  if (walker.failed()) return walker.error();
  return id;
}

// Keys that can hold the player's 64-bit id, as a number or as text. "userid" is not among them:
// it is a small number that has to be looked up in player_slots_.
bool is_id_key(std::string_view name) {
  return name == "xuid" || name == "steamid" || name == "networkid" || name == "steamid64";
}

}  // namespace

std::string alias_report_json(const AliasReport& report) {
  std::string out;
  json::JsonWriter w(out);
  w.begin_object();
  w.key("players");
  w.begin_array();
  // These are the ids that alias() met on controller entities. A name replaced only in userinfo,
  // an event or the end-of-match data raises its counter but adds no id here.
  for (const std::string& p : report.players) w.value(p);
  w.end_array();
  w.field("replaced_fields", report.replaced_fields);
  w.field("materialized_fields", report.materialized_fields);
  w.field("userinfo_entries", report.userinfo_entries);
  w.field("end_match_entries", report.end_match_entries);
  w.field("event_name_fields", report.event_name_fields);
  w.end_object();
  return out;
}

writer::RewriteInterests AliasRewriter::interests() const {
  return writer::RewriteInterests::PACKET_MESSAGE | writer::RewriteInterests::STRING_TABLE_ENTRIES |
         writer::RewriteInterests::ENTITY_FIELDS;
}

bool AliasRewriter::should_track_entity(const tessel::parser::Context&, bool, const tessel::entity::Entity& entity) {
  return is_controller(entity);
}

bool AliasRewriter::should_rewrite_entity(const tessel::parser::Context&, bool, const tessel::entity::Entity& entity) {
  return is_controller(entity);
}

// The pointer leads into aliases_ and is null when there is no alias. Callers pass 0 for a missing
// id, which finds nothing because validate_alias_map() refuses the key 0.
const std::string* AliasRewriter::nickname_of(uint64_t steam_id) const {
  auto it = aliases_.find(steam_id);
  return it == aliases_.end() ? nullptr : &it->second;
}

// Looks up the nickname and also notes the player as found. That happens before the callers
// compare names, so a player whose name is already right is still reported.
const std::string* AliasRewriter::alias(const tessel::entity::Entity& entity) {
  auto value = entity.get_property(kSteamIdField);
  // The kind is tested first because std::get throws when the variant holds another type.
  if (!value.has_value() || (*value)->kind() != FieldValueKind::Unsigned64) return nullptr;
  const uint64_t steam_id = std::get<uint64_t>((*value)->storage());
  const std::string* nickname = nickname_of(steam_id);
  // Controllers update every tick: only the first sighting of a player builds its text.
  if (nickname && found_.insert(steam_id).second) report_.players.insert(std::to_string(steam_id));
  return nickname;
}

std::optional<FieldValue> AliasRewriter::replace_entity_field(const tessel::parser::Context&, bool,
                                                              const tessel::entity::Entity& entity,
                                                              std::string_view field_name, const FieldValue& current) {
  if (field_name != kPlayerNameField) return std::nullopt;
  const std::string* nickname = alias(entity);
  if (!nickname) return std::nullopt;
  // A name that is already right is neither replaced nor counted. A value that is not a string
  // fails this comparison and is replaced.
  if (const auto* s = std::get_if<std::string>(&current.storage()); s && *s == *nickname) return std::nullopt;
  ++report_.replaced_fields;
  return FieldValue(*nickname);
}

// Supplies the name when the entity holds none, or one that is different or not a string.
// replace_entity_field() cannot do this, as it only acts on a field that it is handed.
std::vector<writer::FieldInjection> AliasRewriter::append_entity_fields(const tessel::parser::Context&, bool,
                                                                        const tessel::entity::Entity& entity) {
  const std::string* nickname = alias(entity);
  if (!nickname) return {};
  auto current = entity.get_property(kPlayerNameField);
  if (current.has_value()) {
    if (const auto* s = std::get_if<std::string>(&(*current)->storage()); s && *s == *nickname) return {};
  }
  ++report_.materialized_fields;
  std::vector<writer::FieldInjection> out;
  out.emplace_back(std::string(kPlayerNameField), FieldValue(*nickname));
  return out;
}

tessel::Status AliasRewriter::rewrite_string_table_entry(const tessel::parser::Context&, uint32_t,
                                                         std::string_view table_name,
                                                         writer::StringTableEntryUpdate& update) {
  if (table_name != "userinfo") return tessel::ok();
  return rewrite_userinfo(update);
}

tessel::Status AliasRewriter::rewrite_userinfo(writer::StringTableEntryUpdate& update) {
  if (!update.value) return tessel::ok();
  tessel::proto::CMsgPlayerInfo info;
  VANTORA_TRY(tessel::proto::decode(std::span<const uint8_t>(*update.value), info));
  if (info.userid) {
    const int32_t slot = *info.userid;
    // Cleared before anything is stored, so that a bot or a player without a usable id does not
    // inherit the id of the slot's previous owner.
    player_slots_.erase(slot);
    if (!info.fakeplayer.value_or(false)) {
      const uint64_t xuid = info.xuid.value_or(0);
      const uint64_t steamid = info.steamid.value_or(0);
      if (xuid != 0) {
        // Two different ids for one player: trust neither for later user-id lookups.
        if (steamid == 0 || steamid == xuid) player_slots_[slot] = xuid;
      } else if (steamid != 0) {
        player_slots_[slot] = steamid;
      }
    }
  }
  // This lookup is looser than the slot rule above: with xuid 5 unknown and steamid 7 aliased, the
  // entry is renamed although the slot stays without an id.
  const std::string* nickname = nickname_of(info.xuid.value_or(0));
  if (!nickname) nickname = nickname_of(info.steamid.value_or(0));
  if (!nickname) return tessel::ok();
  if (info.name && info.name->view() == *nickname) return tessel::ok();
  // The edit starts from the original bytes; info serves only to read the ids and the current
  // name. If it fails, the update and the counter are left as they were.
  VANTORA_ASSIGN_OR_RETURN(Bytes renamed, set_name(*update.value, kPlayerInfoNameField, *nickname));
  update.set_value(std::move(renamed));
  ++report_.userinfo_entries;
  return tessel::ok();
}

tessel::Result<writer::RewriteAction> AliasRewriter::rewrite_packet_message(const tessel::parser::Context&, uint32_t,
                                                                            uint32_t message_type,
                                                                            std::span<const uint8_t> message) {
  VANTORA_ASSIGN_OR_RETURN(std::optional<Bytes> edited, rewrite_message(message_type, message));
  // An empty optional means that the message is unchanged, not that it became an empty message.
  if (!edited) return writer::RewriteAction::keep();
  return writer::RewriteAction::replace(std::move(*edited));
}

tessel::Result<std::optional<Bytes>> AliasRewriter::rewrite_message(uint32_t message_type,
                                                                    std::span<const uint8_t> message) {
  switch (message_type) {
    case tessel::proto::GE_Source1LegacyGameEventList:
      // The list is only read for its descriptors and goes on unchanged.
      VANTORA_TRY(read_event_list(message));
      return std::optional<Bytes>();
    case tessel::proto::GE_Source1LegacyGameEvent:
      return rewrite_game_event(message);
    case tessel::proto::CS_UM_EndOfMatchAllPlayersData:
      return rewrite_end_of_match(message);
    default:
      return std::optional<Bytes>();
  }
}

tessel::Status AliasRewriter::read_event_list(std::span<const uint8_t> message) {
  tessel::proto::CMsgSource1LegacyGameEventList list;
  VANTORA_TRY(tessel::proto::decode(message, list));
  // Built aside and swapped in at the end, so a list that fails to decode leaves the old table in
  // use. A new list replaces the table and is not merged into it.
  std::map<int32_t, EventDescriptor> descriptors;
  for (const auto& d : list.descriptors) {
    EventDescriptor desc;
    desc.name = d.name ? d.name->str() : std::string();
    desc.keys.reserve(d.keys.size());
    // A key without a name still takes its place as an empty string, because event values are
    // matched to these names by index.
    for (const auto& k : d.keys) desc.keys.push_back(k.name ? k.name->str() : std::string());
    descriptors.insert_or_assign(d.eventid.value_or(0), std::move(desc));
  }
  event_descriptors_ = std::move(descriptors);
  return tessel::ok();
}

tessel::Result<std::optional<Bytes>> AliasRewriter::rewrite_game_event(std::span<const uint8_t> message) {
  // Most events of a match (weapon_fire, player_hurt, ...) carry no player name: their id is
  // read from the top-level fields alone, and only the four events we act on are decoded.
  VANTORA_ASSIGN_OR_RETURN(const int32_t event_id, read_event_id(message));
  const auto desc_it = event_descriptors_.find(event_id);
  // Until a list has been read, every event ends here and passes unchanged.
  if (desc_it == event_descriptors_.end()) return std::optional<Bytes>();
  const EventDescriptor& desc = desc_it->second;
  const bool connect = desc.name == "player_connect" || desc.name == "player_connect_client";
  const bool changename = desc.name == "player_changename";
  const bool disconnect = desc.name == "player_disconnect";
  if (!connect && !changename && !disconnect) return std::optional<Bytes>();
  tessel::proto::CMsgSource1LegacyGameEvent event;
  VANTORA_TRY(tessel::proto::decode(message, event));
  // Values carry no names of their own, so lists of different length cannot be paired. The event
  // is then kept as it is and player_slots_ is not touched.
  if (desc.keys.size() != event.keys.size()) return std::optional<Bytes>();

  std::optional<int32_t> user_id;
  bool has_id_key = false;
  bool id_failed = false;
  std::optional<uint64_t> candidate;
  bool candidates_agree = true;
  for (size_t i = 0; i < event.keys.size(); ++i) {
    const auto& key = event.keys[i];
    const std::string& name = desc.keys[i];
    // The first "userid" key that holds a value wins, and its long, short and byte forms are tried
    // in that order.
    if (name == "userid" && !user_id) {
      if (key.val_long) user_id = key.val_long;
      else if (key.val_short) user_id = key.val_short;
      else if (key.val_byte) user_id = key.val_byte;
    }
    if (!is_id_key(name)) continue;
    // Set even when the id turns out to be unreadable, which also rules out the fallback to
    // player_slots_ below.
    has_id_key = true;
    std::optional<uint64_t> id;
    // A numeric id of 0 counts as not given, so the text form gets its turn.
    if (key.val_uint64 && *key.val_uint64 != 0) id = key.val_uint64;
    else if (key.val_string) id = parse_steam_id_text(key.val_string->view());
    if (!id) {
      id_failed = true;
      continue;
    }
    // Once false this stays false, so overwriting the candidate is harmless: 5, 7, 7 is still a
    // disagreement.
    if (candidate && *candidate != *id) candidates_agree = false;
    candidate = id;
  }
  std::optional<uint64_t> player_id;
  if (has_id_key && !id_failed && candidates_agree) player_id = candidate;
  // The slot table helps only when the event has no id key at all. A connect event is left out,
  // since its slot may still hold the id of the player who had it before.
  if (!connect && !has_id_key && user_id) {
    if (auto it = player_slots_.find(*user_id); it != player_slots_.end()) player_id = it->second;
  }
  // Done before the alias lookup, so slots are kept up for players without an alias too. A
  // changename with user id 3 and id 5 stores 5 for slot 3; with a user id alone it leaves the
  // slot as it is. A disconnect clears it.
  if (user_id) {
    if (connect || has_id_key) {
      player_slots_.erase(*user_id);
      if (!disconnect && player_id) player_slots_[*user_id] = *player_id;
    } else if (disconnect) {
      player_slots_.erase(*user_id);
    }
  }
  // A disconnect event matters only for the slot table; its own text is not edited.
  if (disconnect || !player_id) return std::optional<Bytes>();
  const std::string* nickname = nickname_of(*player_id);
  if (!nickname) return std::optional<Bytes>();

  auto edited = edit_bytes_fields(message, [&](size_t index) -> std::optional<std::string_view> {
    if (index >= event.keys.size()) return std::nullopt;
    const std::string& key_name = desc.keys[index];
    // A name change gets the nickname for both the old and the new name, so the real one shows in
    // neither.
    const bool wanted = connect ? key_name == "name" : (key_name == "oldname" || key_name == "newname");
    const auto& value = event.keys[index].val_string;
    if (!wanted || !value || value->view() == *nickname) return std::nullopt;
    ++report_.event_name_fields;
    // The view points at the string in aliases_, which stays in place during the edit.
    return std::string_view(*nickname);
  });
  return edited;
}

tessel::Result<std::optional<Bytes>> AliasRewriter::rewrite_end_of_match(std::span<const uint8_t> message) {
  return edit_entries(message, kEndOfMatchPlayersField,
                      [&](size_t, std::span<const uint8_t> entry) -> tessel::Result<std::optional<Bytes>> {
                        tessel::proto::CCsUsrMsgEndOfMatchAllPlayersDataPlayerData player;
                        VANTORA_TRY(tessel::proto::decode(entry, player));
                        const std::string* nickname = nickname_of(player.xuid.value_or(0));
                        if (!nickname) return std::optional<Bytes>();
                        // The old name is not compared here, so an aliased player's entry is
                        // counted even if it already holds the nickname.
                        ++report_.end_match_entries;
                        VANTORA_ASSIGN_OR_RETURN(Bytes renamed, set_name(entry, kPlayerDataNameField, *nickname));
                        return std::optional<Bytes>(std::move(renamed));
                      });
}

}  // namespace dezi::player_aliases
