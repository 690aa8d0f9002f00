/*
 * Drives AliasRewriter without a demo file: hand-encoded messages, userinfo entries and entities
 * go in, and the tests decode what comes back. A rewrite call has three outcomes that the tests
 * keep apart: an error, success without bytes (keep the message as it was), and success with new
 * bytes. State carries over between calls, since the event list gives later events their names and
 * keys, while connect events and userinfo entries fill the user id to SteamID64 map that
 * name-change events look up. The event list therefore goes in first wherever an event is to be
 * renamed, and tests that count edits begin with a fresh rewriter.
 */
#include "dezi_zizozude_verizure/player_aliases/alias_rewriter.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "dezi_zizozude_verizure/player_aliases/steam_id.h"
#include "tessel/entity/entity.h"
#include "tessel/entity/testing/schema_builder.h"
#include "tessel/parser/context.h"
#include "tessel/proto/messages/game_event_messages.h"
#include "tessel/proto/messages/network_base_messages.h"
#include "tessel/proto/messages/user_messages.h"
#include "tessel/proto/wire/decoder.h"
#include "tessel/proto/wire/encoder.h"

namespace dezi::player_aliases {
namespace {

using tessel::entity::FieldValue;
namespace proto = tessel::proto;
using proto::CS_UM_EndOfMatchAllPlayersData, proto::GE_Source1LegacyGameEvent, proto::GE_Source1LegacyGameEventList;

// kAlpha and kBeta are in the alias map of make_rewriter; kOther is a valid id left out of it, for
// the cases where a player is known but must keep the old name.
constexpr uint64_t kAlpha = 76561198000000011ull;
constexpr uint64_t kBeta = 76561198000000022ull;
constexpr uint64_t kOther = 76561198000000033ull;

// Each call returns a rewriter with empty slots and a zero report, so counts checked after a run
// belong to that run alone.
AliasRewriter make_rewriter() { return AliasRewriter(AliasMap{{kAlpha, "Alpha"}, {kBeta, "Beta"}}); }

// ---- game events ----

enum EventId : int32_t { kConnect = 1, kChangeName = 2, kDisconnect = 3, kConnectClient = 4, kDeath = 5 };

// An encoded event carries its key values by position and without their names, so the values given
// to event() must follow the key order set here. An event with more or fewer values than its
// descriptor has keys is left unchanged.
Bytes event_list() {
  proto::CMsgSource1LegacyGameEventList list;
  auto add = [&](int32_t id, const char* name, std::vector<const char*> keys) {
    proto::CMsgSource1LegacyGameEventListDescriptorT d;
    d.eventid = id;
    d.name = name;
    for (const char* k : keys) {
      proto::CMsgSource1LegacyGameEventListKeyT key;
      key.name = k;
      d.keys.push_back(key);
    }
    list.descriptors.push_back(d);
  };
  add(kConnect, "player_connect", {"name", "userid", "networkid", "xuid"});
  add(kChangeName, "player_changename", {"userid", "oldname", "newname"});
  add(kDisconnect, "player_disconnect", {"userid", "name", "networkid"});
  add(kConnectClient, "player_connect_client", {"name", "userid", "steamid64"});
  // This event also has a "name" key, which shows that the event's own name decides whether it is
  // edited, not the presence of such a key.
  add(kDeath, "player_death", {"userid", "name"});
  return proto::encode(list);
}

// The type tag and the value member have to agree, so each of these three helpers sets its own
// pair and leaves the other value members absent.
proto::CMsgSource1LegacyGameEventKeyT str(const char* s) {
  proto::CMsgSource1LegacyGameEventKeyT k;
  k.type = proto::kEventKeyString;
  k.val_string = s;
  return k;
}
proto::CMsgSource1LegacyGameEventKeyT num(int32_t v) {
  proto::CMsgSource1LegacyGameEventKeyT k;
  k.type = proto::kEventKeyShort;
  k.val_short = v;
  return k;
}
proto::CMsgSource1LegacyGameEventKeyT u64(uint64_t v) {
  proto::CMsgSource1LegacyGameEventKeyT k;
  k.type = proto::kEventKeyUint64;
  k.val_uint64 = v;
  return k;
}

// The event is identified by its id alone. The rewriter learns what the id means from the list
// sent before it, which is why id 42, absent from event_list(), passes through unchanged.
Bytes event(int32_t id, std::vector<proto::CMsgSource1LegacyGameEventKeyT> keys) {
  proto::CMsgSource1LegacyGameEvent e;
  e.eventid = id;
  e.keys = std::move(keys);
  return proto::encode(e);
}

// String values of an encoded event's keys, "" for keys without one.
std::vector<std::string> key_strings(const Bytes& bytes) {
  // One string comes out per key, in key order, so a numeric key such as userid shows up as "" in
  // the expected rows and keeps the positions aligned.
  proto::CMsgSource1LegacyGameEvent e;
  EXPECT_TRUE(proto::decode(std::span<const uint8_t>(bytes), e).has_value());
  std::vector<std::string> out;
  for (const auto& k : e.keys) out.push_back(k.val_string ? k.val_string->str() : "");
  return out;
}

// Offers `messages` in order; returns the key strings of the last one as it came out.
struct EventRun {
  std::vector<std::string> last_keys;
  bool last_changed = false;
  AliasReport report;
  std::map<int32_t, uint64_t> slots;
};
// All events of a run go through one rewriter, so a player mapped by the first event is still
// known when the last one arrives. The report covers the whole run, while the key strings describe
// the final event only.
EventRun run_events(const std::vector<Bytes>& events) {
  AliasRewriter r = make_rewriter();
  EXPECT_TRUE(r.rewrite_message(GE_Source1LegacyGameEventList, event_list()).has_value());
  EventRun out;
  for (const Bytes& e : events) {
    auto result = r.rewrite_message(GE_Source1LegacyGameEvent, e);
    EXPECT_TRUE(result.has_value());
    // The outer value says whether the call succeeded and the inner one whether new bytes exist.
    // Both must hold before the double dereference below; otherwise the input event itself is
    // decoded.
    out.last_changed = result.has_value() && result->has_value();
    out.last_keys = key_strings(out.last_changed ? **result : e);
  }
  out.report = r.report();
  out.slots = r.player_slots();
  return out;
}

TEST(AliasRewriterEvents, ResolvesPlayersAndEditsNameKeys) {
  // kAlpha is account 39734283 = 1 + 2 * 19867141.
  struct Case {
    std::string name;
    std::vector<Bytes> events;
    std::vector<std::string> last_keys;
    // Name keys edited over the whole run, not just in the last event. In "changename after
    // connect" the connect adds 0 because the name is already "Beta", and oldname and newname add
    // 1 each, giving 2.
    uint64_t edits;
  };
  // A connect event is renamed only if its ids agree. STEAM_1:1:19867141 gives account 1 + 2 *
  // 19867141 = 39734283, which matches kAlpha, but STEAM_1:0:19867141 gives 39734282, so that name
  // stays. An xuid of 0 or a networkid of "BOT" also blocks the edit, even when the other id would
  // match an alias. A name-change event has no id of its own and depends on a slot mapped earlier,
  // which a disconnect removes again.
  const std::vector<Case> cases = {
      {"connect, networkid BOT spoils the xuid", {event(kConnect, {str("old"), num(3), str("BOT"), u64(kAlpha)})},
       {"old", "", "BOT", ""}, 0},
      {"connect, U form agreeing with xuid",
       {event(kConnect, {str("old"), num(3), str("[U:1:39734283]"), u64(kAlpha)})}, {"Alpha", "", "[U:1:39734283]", ""},
       1},
      {"connect, xuid zero without text fails", {event(kConnect, {str("old"), num(3), str("[U:1:39734283]"), u64(0)})},
       {"old", "", "[U:1:39734283]", ""}, 0},
      {"connect, STEAM_ form agreeing with xuid",
       {event(kConnect, {str("old"), num(3), str("STEAM_1:1:19867141"), u64(kAlpha)})},
       {"Alpha", "", "STEAM_1:1:19867141", ""}, 1},
      {"connect, STEAM_ form disagreeing with xuid",
       {event(kConnect, {str("old"), num(3), str("STEAM_1:0:19867141"), u64(kAlpha)})},
       {"old", "", "STEAM_1:0:19867141", ""}, 0},
      {"connect_client by steamid64 text", {event(kConnectClient, {str("old"), num(4), str("76561198000000022")})},
       {"Beta", "", "76561198000000022"}, 1},
      {"name already the nickname", {event(kConnectClient, {str("Beta"), num(4), str("76561198000000022")})},
       {"Beta", "", "76561198000000022"}, 0},
      {"not aliased", {event(kConnectClient, {str("old"), num(4), str("76561198000000033")})},
       {"old", "", "76561198000000033"}, 0},
      {"changename after connect",
       {event(kConnectClient, {str("Beta"), num(4), str("76561198000000022")}),
        event(kChangeName, {num(4), str("x"), str("y")})},
       {"", "Beta", "Beta"}, 2},
      {"changename without earlier mapping", {event(kChangeName, {num(4), str("x"), str("y")})}, {"", "x", "y"}, 0},
      {"changename after disconnect",
       {event(kConnectClient, {str("Beta"), num(4), str("76561198000000022")}), event(kDisconnect, {num(4), str("b"), str("")}),
        event(kChangeName, {num(4), str("x"), str("y")})},
       {"", "x", "y"}, 0},
      {"disconnect is never edited", {event(kDisconnect, {num(4), str("b"), str("76561198000000022")})},
       {"", "b", "76561198000000022"}, 0},
      {"key count mismatch", {event(kConnectClient, {str("old"), num(4)})}, {"old", ""}, 0},
      {"unknown event id", {event(42, {str("old"), num(4), str("76561198000000022")})}, {"old", "", "76561198000000022"}, 0},
      {"other event name", {event(kDeath, {num(4), str("old")})}, {"", "old"}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EventRun run = run_events(c.events);
    EXPECT_EQ(run.last_keys, c.last_keys);
    EXPECT_EQ(run.report.event_name_fields, c.edits);
    EXPECT_TRUE(run.report.players.empty());  // only controllers add players
  }
}

// Uses small account numbers above the SteamID64 base so the conversions can be checked by hand:
// [U:1:12345] stands for base + 12345. One rewriter serves all cases, and each case has its own
// user id, so the slots can be inspected at the end.
TEST(AliasRewriterEvents, NetworkIdFormsOfConnectEvents) {
  const uint64_t base = kSteamId64Base;
  AliasRewriter r(AliasMap{{base + 12345, "Twelve"}, {base + 2, "Two"}});
  ASSERT_TRUE(r.rewrite_message(GE_Source1LegacyGameEventList, event_list()).has_value());
  struct Case {
    std::string name;
    Bytes event;
    std::string new_name;  // "" = unchanged
  };
  // STEAM_1:0:1 is account 0 + 2 * 1 = 2. It agrees with an xuid of base + 2 and yields "Two", but
  // contradicts base + 1, so the last case is unchanged.
  const std::vector<Case> cases = {
      {"U form", event(kConnectClient, {str("n"), num(1), str("[U:1:12345]")}), "Twelve"},
      {"BOT", event(kConnect, {str("n"), num(2), str("BOT"), u64(base + 12345)}), ""},
      {"STEAM_1:0:1 with xuid base+2", event(kConnect, {str("n"), num(3), str("STEAM_1:0:1"), u64(base + 2)}), "Two"},
      {"STEAM_1:0:1 with xuid base+1", event(kConnect, {str("n"), num(4), str("STEAM_1:0:1"), u64(base + 1)}), ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto out = r.rewrite_message(GE_Source1LegacyGameEvent, c.event);
    ASSERT_TRUE(out.has_value());
    if (c.new_name.empty()) {
      EXPECT_FALSE(out->has_value());
    } else {
      ASSERT_TRUE(out->has_value());
      EXPECT_EQ(key_strings(**out)[0], c.new_name);
    }
  }
  // A connect with unusable ids clears the slot rather than keeping a stale player.
  EXPECT_EQ(r.player_slots().count(2), 0u);
  // Slot 1 was filled by the first case and must survive the connects of other user ids that
  // follow it.
  EXPECT_EQ(r.player_slots().at(1), base + 12345);
}

// Undecodable bytes in a message type the rewriter handles are reported as a decode error instead
// of being copied through, so the caller can stop.
TEST(AliasRewriterEvents, MalformedMessagesEndTheRun) {
  AliasRewriter r = make_rewriter();
  const Bytes garbage = {0x0A, 0x10, 0x01};
  const uint32_t types[] = {GE_Source1LegacyGameEventList, GE_Source1LegacyGameEvent, CS_UM_EndOfMatchAllPlayersData};
  for (uint32_t type : types) {
    SCOPED_TRACE(type);
    auto out = r.rewrite_message(type, garbage);
    // ASSERT rather than EXPECT, because error() is read on the next line and needs a failed
    // result.
    ASSERT_FALSE(out.has_value());
    EXPECT_EQ(out.error().kind(), tessel::ErrorKind::ProtobufDecode);
  }
  // Keys are decoded only for the events that carry names: a broken key of another event
  // passes through untouched, the same key in a connect event ends the run.
  ASSERT_TRUE(r.rewrite_message(GE_Source1LegacyGameEventList, event_list()).has_value());
  // The event id is written as a single raw byte, which is a valid protobuf varint because the
  // EventId values are below 128. The two broken messages differ in that byte alone, so the
  // event's name is what separates the outcomes.
  const Bytes broken_key = {0x10, kDeath, 0x1A, 0x02, 0x0A, 0x09};
  auto death = r.rewrite_message(GE_Source1LegacyGameEvent, broken_key);
  // Success without bytes: the id was enough to see that the event is not one to edit, so its keys
  // were not decoded.
  ASSERT_TRUE(death.has_value());
  EXPECT_FALSE(death->has_value());
  const Bytes broken_connect = {0x10, kConnect, 0x1A, 0x02, 0x0A, 0x09};
  EXPECT_FALSE(r.rewrite_message(GE_Source1LegacyGameEvent, broken_connect).has_value());
  auto other = r.rewrite_message(208, garbage);  // not ours: never decoded
  ASSERT_TRUE(other.has_value());
  EXPECT_FALSE(other->has_value());
}

// ---- userinfo ----

Bytes player_info(std::optional<std::string> name, std::optional<uint64_t> xuid, std::optional<int32_t> userid,
                  std::optional<uint64_t> steamid, std::optional<bool> fake = std::nullopt) {
  // An argument of nullopt leaves the field out of the encoded message. This lets the cases tell a
  // missing id or name from one that is present but zero or already correct.
  proto::CMsgPlayerInfo p;
  if (name) p.name = *name;
  p.xuid = xuid;
  p.userid = userid;
  p.steamid = steamid;
  p.fakeplayer = fake;
  p.ishltv = false;
  return proto::encode(p);
}

// Renaming and slot mapping are separate decisions. An entry is renamed if its xuid or its steamid
// is aliased, yet the slot is filled only when the ids do not contradict each other and the player
// is not fake. With xuid kOther and steamid kBeta the name becomes "Beta" but user id 7 stays
// unmapped. Conversely, a player who is not aliased is still mapped, and ids of zero map nothing.
TEST(AliasRewriterUserinfo, RenamesAliasedEntriesAndTracksSlots) {
  struct Case {
    std::string name;
    Bytes value;
    std::optional<std::string> new_name;  // none: entry unchanged
    std::optional<uint64_t> slot_7;       // mapping of user id 7 afterwards
  };
  const std::vector<Case> cases = {
      {"by xuid", player_info("old", kAlpha, 7, kAlpha), "Alpha", kAlpha},
      {"by steamid when xuid unknown", player_info("old", kOther, 7, kBeta), "Beta", std::nullopt},
      {"steamid only", player_info("old", std::nullopt, 7, kBeta), "Beta", kBeta},
      {"no name field gets one", player_info(std::nullopt, kAlpha, 7, std::nullopt), "Alpha", kAlpha},
      {"name already the nickname", player_info("Alpha", kAlpha, 7, kAlpha), std::nullopt, kAlpha},
      {"fake player renamed but not mapped", player_info("bot", kAlpha, 7, std::nullopt, true), "Alpha", std::nullopt},
      {"not aliased", player_info("old", kOther, 7, kOther), std::nullopt, kOther},
      {"zero ids", player_info("old", 0, 7, 0), std::nullopt, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new rewriter per case keeps the entry count at 0 or 1 and stops user id 7 from inheriting
    // the previous case's player.
    AliasRewriter r = make_rewriter();
    writer::StringTableEntryUpdate update;
    update.value = c.value;
    tessel::parser::Context ctx;
    ASSERT_TRUE(r.rewrite_string_table_entry(ctx, 0, "userinfo", update).has_value());
    // The changed flag must stay false when the name already matches, as well as when no alias
    // applies.
    EXPECT_EQ(update.changed, c.new_name.has_value());
    EXPECT_EQ(r.report().userinfo_entries, c.new_name ? 1u : 0u);
    if (c.new_name) {
      proto::CMsgPlayerInfo after;
      ASSERT_TRUE(proto::decode(std::span<const uint8_t>(*update.value), after).has_value());
      ASSERT_TRUE(after.name.has_value());
      EXPECT_EQ(after.name->view(), *c.new_name);
      // Decoded from the case's own bytes, since update.value already holds the rewritten entry by
      // now.
      proto::CMsgPlayerInfo before;
      ASSERT_TRUE(proto::decode(std::span<const uint8_t>(c.value), before).has_value());
      EXPECT_EQ(after.xuid, before.xuid);  // ids untouched
      EXPECT_EQ(after.steamid, before.steamid);
      EXPECT_EQ(after.userid, before.userid);
    }
    auto it = r.player_slots().find(7);
    // A missing slot is folded into nullopt so that "not mapped" and "mapped to this id" are
    // checked by one comparison.
    EXPECT_EQ(it == r.player_slots().end() ? std::nullopt : std::optional<uint64_t>(it->second), c.slot_7);
  }
}

// The table name is checked before the value: the first entry holds an aliased player but sits in
// another table, so it is not touched. Within "userinfo", an entry without a value succeeds, while
// a value that cannot be decoded is an error.
TEST(AliasRewriterUserinfo, OtherTablesAndMissingValuesAreLeftAlone) {
  AliasRewriter r = make_rewriter();
  tessel::parser::Context ctx;
  writer::StringTableEntryUpdate other;
  other.value = player_info("old", kAlpha, 1, kAlpha);
  ASSERT_TRUE(r.rewrite_string_table_entry(ctx, 0, "instancebaseline", other).has_value());
  EXPECT_FALSE(other.changed);
  writer::StringTableEntryUpdate empty;
  ASSERT_TRUE(r.rewrite_string_table_entry(ctx, 0, "userinfo", empty).has_value());
  writer::StringTableEntryUpdate bad;
  bad.value = Bytes{0x0A, 0x7F};
  auto s = r.rewrite_string_table_entry(ctx, 0, "userinfo", bad);
  ASSERT_FALSE(s.has_value());
  EXPECT_EQ(s.error().kind(), tessel::ErrorKind::ProtobufDecode);
}

// The entry already carries the nickname, so it needs no rename, but it must still map user id 9
// to kAlpha. The name-change event then finds its player through that slot without any connect
// event before it.
TEST(AliasRewriterUserinfo, UserinfoSlotFeedsChangenameEvents) {
  AliasRewriter r = make_rewriter();
  tessel::parser::Context ctx;
  ASSERT_TRUE(r.rewrite_message(GE_Source1LegacyGameEventList, event_list()).has_value());
  writer::StringTableEntryUpdate update;
  update.value = player_info("Alpha", kAlpha, 9, kAlpha);
  ASSERT_TRUE(r.rewrite_string_table_entry(ctx, 0, "userinfo", update).has_value());
  auto out = r.rewrite_message(GE_Source1LegacyGameEvent, event(kChangeName, {num(9), str("a"), str("Alpha")}));
  ASSERT_TRUE(out.has_value());
  ASSERT_TRUE(out->has_value());
  // The userid key comes out as "" because it is numeric. Only "a" had to be replaced.
  EXPECT_EQ(key_strings(**out), (std::vector<std::string>{"", "Alpha", "Alpha"}));
  EXPECT_EQ(r.report().event_name_fields, 1u);  // newname already matched
}

// ---- end of match ----

TEST(AliasRewriterEndOfMatch, RenamesAliasedEntriesAndCopiesTheRest) {
  proto::CCsUsrMsgEndOfMatchAllPlayersData m;
  // Slot and team number are the same for every entry; xuid and name vary, and nullopt leaves
  // either of them out.
  auto add = [&](std::optional<uint64_t> xuid, std::optional<std::string> name) {
    proto::CCsUsrMsgEndOfMatchAllPlayersDataPlayerData p;
    p.slot = 1;
    p.xuid = xuid;
    if (name) p.name = *name;
    p.teamnumber = 2;
    m.allplayerdata.push_back(p);
  };
  add(kAlpha, "old");
  add(kOther, "other");
  add(kBeta, std::nullopt);   // gets a name appended
  add(kAlpha, "Alpha");       // already the nickname: still counted and rewritten
  add(std::nullopt, "nobody");
  m.scene = 4;
  const Bytes input = proto::encode(m);

  AliasRewriter r = make_rewriter();
  auto out = r.rewrite_message(CS_UM_EndOfMatchAllPlayersData, input);
  ASSERT_TRUE(out.has_value());
  ASSERT_TRUE(out->has_value());
  proto::CCsUsrMsgEndOfMatchAllPlayersData after;
  ASSERT_TRUE(proto::decode(std::span<const uint8_t>(**out), after).has_value());
  ASSERT_EQ(after.allplayerdata.size(), 5u);
  std::vector<std::string> names;
  for (const auto& p : after.allplayerdata) names.push_back(p.name ? p.name->str() : "<none>");
  // The order of the entries must be kept, and the ones without an aliased xuid must come out with
  // their old names.
  EXPECT_EQ(names, (std::vector<std::string>{"Alpha", "other", "Beta", "Alpha", "nobody"}));
  EXPECT_EQ(after.allplayerdata[2].xuid, kBeta);
  // Appending a name to the entry that had none must leave its other fields readable and
  // unchanged, and the message's own fields, such as scene, must survive too.
  EXPECT_EQ(after.allplayerdata[2].teamnumber, 2);
  EXPECT_EQ(after.scene, 4);
  // Entries 0, 2 and 3 have an aliased xuid. Unlike in events and userinfo, an entry whose name
  // already matches is counted here.
  EXPECT_EQ(r.report().end_match_entries, 3u);

  // An alias map that matches none of the entries must give success without bytes, so the original
  // message is kept rather than encoded again.
  AliasRewriter none(AliasMap{{kSteamId64Base + 1, "x"}});
  auto kept = none.rewrite_message(CS_UM_EndOfMatchAllPlayersData, input);
  ASSERT_TRUE(kept.has_value());
  EXPECT_FALSE(kept->has_value());
}

// ---- controller entities ----

struct ControllerFixture {
  // One serializer is shared by the entities made here. It knows just the two fields the rewriter
  // reads, and the declared types are those of a normal controller.
  std::shared_ptr<tessel::entity::Serializer> serializer = tessel::entity::testing::serializer(
      {tessel::entity::testing::leaf("m_steamID", "uint64"), tessel::entity::testing::leaf("m_iszPlayerName", "char[128]")});

  // Values are stored at the path the serializer gives for each field name. A nullopt argument
  // leaves the field unset, as on a controller whose name or id has not arrived yet.
  tessel::entity::Entity make(std::string class_name, std::optional<FieldValue> steam_id,
                              std::optional<FieldValue> name) {
    auto cls = std::make_shared<tessel::entity::Class>();
    cls->id = 1;
    cls->name = std::move(class_name);
    cls->serializer = serializer;
    tessel::entity::Entity e;
    e.entity_class = cls;
    e.index = 1;
    if (steam_id) e.state.set(*serializer->get_path("m_steamID"), *steam_id);
    if (name) e.state.set(*serializer->get_path("m_iszPlayerName"), *name);
    return e;
  }
};

// Checks the two ways a controller gets its nickname: replacing a name field that is being
// written, and appending one when the entity's state does not hold the nickname. Both depend on
// m_steamID being present as an unsigned 64-bit value.
TEST(AliasRewriterEntities, ControllerNamesAreReplacedOrMaterialized) {
  ControllerFixture fx;
  tessel::parser::Context ctx;
  struct Case {
    std::string name;
    std::string class_name;
    std::optional<FieldValue> steam_id;
    std::optional<FieldValue> current_name;  // the entity's state and the offered value
    std::optional<std::string> replacement;  // replace_entity_field's answer
    // Depends on the entity's state, which replace_entity_field does not alter. A controller whose
    // state still says "old" therefore gets a replacement and an appended field in this test, and
    // both counters rise.
    bool appended;                           // append_entity_fields adds the name
    bool counted_player;
  };
  // The signed case holds the same number as kAlpha but in another value kind, so no player is
  // recognised. For the name it is the reverse: a value of another kind counts as different from
  // the nickname and is replaced.
  const std::vector<Case> cases = {
      {"aliased, other name", "CCSPlayerController", FieldValue(kAlpha), FieldValue(std::string("old")), "Alpha",
       true, true},
      {"aliased, name equal", "CCSPlayerController", FieldValue(kAlpha), FieldValue(std::string("Alpha")),
       std::nullopt, false, true},
      {"aliased, name of another kind", "CCSPlayerController", FieldValue(kAlpha), FieldValue(uint32_t{5}), "Alpha",
       true, true},
      {"aliased, no name yet", "CCSPlayerController", FieldValue(kAlpha), std::nullopt, std::nullopt, true, true},
      {"not aliased", "CCSPlayerController", FieldValue(kOther), FieldValue(std::string("old")), std::nullopt, false,
       false},
      {"steam id of another kind", "CCSPlayerController", FieldValue(static_cast<int64_t>(kAlpha)),
       FieldValue(std::string("old")), std::nullopt, false, false},
      {"no steam id", "CCSPlayerController", std::nullopt, FieldValue(std::string("old")), std::nullopt, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    AliasRewriter r = make_rewriter();
    tessel::entity::Entity e = fx.make(c.class_name, c.steam_id, c.current_name);
    EXPECT_TRUE(r.should_track_entity(ctx, true, e));
    // Tracking and rewriting are chosen by class, so both hold even for a controller without a
    // steam id or an alias; the later calls sort those out.
    EXPECT_TRUE(r.should_rewrite_entity(ctx, true, e));
    if (c.current_name) {
      auto replaced = r.replace_entity_field(ctx, true, e, "m_iszPlayerName", *c.current_name);
      ASSERT_EQ(replaced.has_value(), c.replacement.has_value());
      if (replaced) {
        EXPECT_EQ(*replaced, FieldValue(*c.replacement));
      }
      EXPECT_EQ(r.report().replaced_fields, c.replacement ? 1u : 0u);
      EXPECT_FALSE(r.replace_entity_field(ctx, true, e, "m_steamID", *c.steam_id).has_value());
    }
    auto appended = r.append_entity_fields(ctx, true, e);
    ASSERT_EQ(appended.size(), c.appended ? 1u : 0u);
    if (c.appended) {
      EXPECT_EQ(appended[0].first, "m_iszPlayerName");
      EXPECT_EQ(appended[0].second, FieldValue(std::string("Alpha")));
    }
    EXPECT_EQ(r.report().materialized_fields, c.appended ? 1u : 0u);
    // A player counts as met even if the name was already right and nothing was changed. The
    // workflow relies on this when it looks for aliases missing from the demo.
    EXPECT_EQ(r.report().players.count(std::to_string(kAlpha)), c.counted_player ? 1u : 0u);
  }
  AliasRewriter r = make_rewriter();
  // The class name must match exactly: a longer name with the same start and one in lower case are
  // both refused.
  for (const char* other : {"CCSPlayerPawn", "CCSPlayerControllerX", "ccsplayercontroller"}) {
    SCOPED_TRACE(other);
    tessel::entity::Entity e = fx.make(other, FieldValue(kAlpha), FieldValue(std::string("old")));
    EXPECT_FALSE(r.should_track_entity(ctx, false, e));
    EXPECT_FALSE(r.should_rewrite_entity(ctx, false, e));
  }
}

// The ids are given in descending order and printed in ascending order, because the report keeps
// them in a sorted set.
TEST(AliasReportJson, MembersInOrder) {
  AliasReport report;
  report.players = {"76561198000000022", "76561198000000011"};
  report.replaced_fields = 3;
  report.materialized_fields = 1;
  report.userinfo_entries = 2;
  report.end_match_entries = 4;
  report.event_name_fields = 5;
  EXPECT_EQ(alias_report_json(report),
            R"({"players":["76561198000000011","76561198000000022"],"replaced_fields":3,"materialized_fields":1,)"
            R"("userinfo_entries":2,"end_match_entries":4,"event_name_fields":5})");
  // An empty report still prints every member, so a reader of the JSON can count on the keys being
  // there.
  EXPECT_EQ(alias_report_json(AliasReport{}),
            R"({"players":[],"replaced_fields":0,"materialized_fields":0,"userinfo_entries":0,"end_match_entries":0,"event_name_fields":0})");
  // Compares the whole interest mask, so adding or dropping an interest fails here.
  EXPECT_EQ(make_rewriter().interests().bits(), 146u);
}

}  // namespace
}  // namespace dezi::player_aliases
