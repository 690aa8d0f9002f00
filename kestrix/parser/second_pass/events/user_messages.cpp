/*
 * Turns user messages about players into rows and records on the SecondPassParser. Rank updates
 * and bullet hits become EventRows, and are decoded only if record_event_name lets their name
 * through; item drops and end-of-match data go into the parser's record lists whatever events are
 * wanted. Every handler decodes its whole payload before it adds a row or record, so a failed
 * decode leaves no partial output. Rank updates also need player_table as filled so far, since
 * they name players by account only.
 */
#include "kestrix/parser/second_pass/events/user_messages.h"

#include "kestrix/parser/first_pass/message_decode.h"
#include "kestrix/parser/second_pass/events/event_fields.h"
#include "kestrix/parser/second_pass/events/game_events.h"
#include "kestrix/parser/second_pass/id_names/id_name_tables.h"
#include "kestrix/parser/second_pass/parser.h"
#include "tessel/proto/messages/game_event_messages.h"
#include "tessel/proto/messages/user_messages.h"
#include "tessel/text/utf8.h"

namespace kestrix::second_pass {
namespace {

using first_pass::decode_lenient;

// A player's 64-bit steamid is this base plus the account id: 76561198000000001 belongs to account
// 39734273.
constexpr int64_t kSteamId64Base = 76561197960265728;

// Empty both for a missing id and for an id the table lacks; the record still keeps the number
// itself.
std::optional<std::string> name_of(const id_names::IdNameTable& table, const std::optional<uint32_t>& id) {
  if (!id) return std::nullopt;
  const auto name = id_names::lookup_id_name(table, *id);
  if (!name) return std::nullopt;
  return std::string(*name);
}

// The owner comes from the caller, as the two messages differ: drops name none, end-of-match items
// belong to the player listing them.
ItemRecord item_record(const tessel::proto::CEconItemPreviewDataBlock& b, std::optional<uint64_t> owner) {
  ItemRecord r;
  r.itemid = b.itemid;
  r.owner_steamid = owner;
  if (b.customname) r.custom_name = lossy_text(b.customname);
  r.weapon_name = name_of(id_names::kWeaponNames, b.defindex);
  r.paint_name = name_of(id_names::kPaintKitNames, b.paintindex);
  r.accountid = b.accountid;
  r.defindex = b.defindex;
  r.paintindex = b.paintindex;
  r.rarity = b.rarity;
  r.quality = b.quality;
  r.paintwear = b.paintwear;
  r.paintseed = b.paintseed;
  r.questid = b.questid;
  r.dropreason = b.dropreason;
  r.inventory = b.inventory;
  if (b.entindex) r.entindex = static_cast<uint32_t>(*b.entindex);
  return r;
}

}  // namespace

Status handle_rank_update(SecondPassParser& parser, std::span<const uint8_t> payload) {
  // The name is noted before decoding. When no row is wanted the payload is never read, so a
  // malformed one is then no error.
  if (!record_event_name(parser, "rank_update")) return ok();
  VANTORA_ASSIGN_OR_RETURN(const auto m, decode_lenient<tessel::proto::CCsUsrMsgServerRankUpdate>(payload));
  for (const auto& update : m.rank_update) {
    // -1 stands for a missing account. The subtraction below is signed, so a steamid under the
    // base goes negative instead of wrapping round to a large account.
    const int64_t account = update.account_id ? *update.account_id : -1;
    std::optional<uint32_t> pawn;
    for (const auto& [key, record] : parser.player_table) {
      if (record.steamid && record.pawn &&
          static_cast<int64_t>(*record.steamid) - kSteamId64Base == account) {
        pawn = *record.pawn;
        break;
      }
    }
    // An account with no pawn in the table gives no row; the remaining updates are still handled.
    if (!pawn) continue;
    EventRow row = make_event_row(parser, "rank_update");
    EventFields& f = row.fields;
    append_player_fields(parser, *pawn, "user", f);
    // Absent numbers become 0 here, whereas absent bullet-hit values stay empty.
    f.emplace_back("num_wins", Variant::i32(update.num_wins.value_or(0)));
    f.emplace_back("rank_old", Variant::i32(update.rank_old.value_or(0)));
    f.emplace_back("rank_new", Variant::i32(update.rank_new.value_or(0)));
    f.emplace_back("rank_change", Variant::f32(update.rank_change.value_or(0.0f)));
    f.emplace_back("rank_type_id", Variant::i32(update.rank_type_id.value_or(0)));
    f.emplace_back("tick", Variant::i32(parser.frame_tick));
    append_event_other_fields(parser, f);
    parser.events.push_back(std::move(row));
  }
  return ok();
}

Status handle_item_drops(SecondPassParser& parser, std::span<const uint8_t> payload) {
  VANTORA_ASSIGN_OR_RETURN(const auto m, decode_lenient<tessel::proto::CCsUsrMsgSendPlayerItemDrops>(payload));
  for (const auto& block : m.entity_updates) parser.item_drops.push_back(item_record(block, std::nullopt));
  return ok();
}

Status handle_end_of_match_data(SecondPassParser& parser, std::span<const uint8_t> payload) {
  VANTORA_ASSIGN_OR_RETURN(const auto m, decode_lenient<tessel::proto::CCsUsrMsgEndOfMatchAllPlayersData>(payload));
  for (const auto& player : m.allplayerdata) {
    MatchEndPlayer p;
    p.xuid = player.xuid;
    if (player.name) p.name = lossy_text(player.name);
    p.teamnumber = player.teamnumber;
    parser.match_end_players.push_back(std::move(p));
    for (const auto& item : player.items) {
      // Entries with a missing or zero item id are passed over, so they never reach the skins.
      if (!item.itemid || *item.itemid == 0) continue;
      // Uses player.xuid because `p` has already been moved away; a player without a xuid gives
      // items without an owner.
      parser.skins.push_back(item_record(item, player.xuid));
    }
  }
  return ok();
}

Status handle_player_bullet_hit(SecondPassParser& parser, std::span<const uint8_t> payload) {
  if (!record_event_name(parser, "player_bullet_hit")) return ok();
  VANTORA_ASSIGN_OR_RETURN(const auto m, decode_lenient<tessel::proto::CMsgPlayerBulletHit>(payload));
  const auto i32 = [](int32_t v) { return Variant::i32(v); };
  EventRow row = make_event_row(parser, "player_bullet_hit");
  EventFields& f = row.fields;
  f.emplace_back("tick", Variant::i32(parser.frame_tick));
  f.emplace_back("round", optional_value(current_round(parser), i32));
  f.emplace_back("attacker_slot", optional_value(m.attacker_slot, i32));
  f.emplace_back("victim_slot", optional_value(m.victim_slot, i32));
  // The member pointer picks x, y or z. Each is empty when the whole position or just that
  // coordinate is absent, so the three columns are present either way.
  auto coordinate = [&](const std::optional<float> tessel::proto::CMsgVector::*c) -> std::optional<Variant> {
    if (!m.victim_pos || !((*m.victim_pos).*c)) return std::nullopt;
    return Variant::f32(*((*m.victim_pos).*c));
  };
  f.emplace_back("victim_pos_x", coordinate(&tessel::proto::CMsgVector::x));
  f.emplace_back("victim_pos_y", coordinate(&tessel::proto::CMsgVector::y));
  f.emplace_back("victim_pos_z", coordinate(&tessel::proto::CMsgVector::z));
  // Stays a number under its own key, unlike the "hitgroup" of game events, which is turned into a
  // name.
  f.emplace_back("hit_group", optional_value(m.hit_group, i32));
  f.emplace_back("damage", optional_value(m.damage, i32));
  f.emplace_back("penetration_count", optional_value(m.penetration_count, i32));
  f.emplace_back("is_kill", optional_value(m.is_kill, [](bool v) { return Variant::boolean(v); }));
  parser.events.push_back(std::move(row));
  return ok();
}

}  // namespace kestrix::second_pass
