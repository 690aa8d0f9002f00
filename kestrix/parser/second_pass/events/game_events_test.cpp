// Game-event rows from hand-made messages: the wanted test, the key types, keys beyond the
// descriptor, held-back events, hit-group names, and bullets without a shooter.
#include "kestrix/parser/second_pass/events/game_events.h"

#include <gtest/gtest.h>

#include "kestrix/parser/first_pass/parser.h"
#include "kestrix/parser/second_pass/events/event_fields.h"
#include "kestrix/parser/second_pass/parser.h"
#include "kestrix/parser/testing/demo_frames.h"
#include "kestrix/parser/testing/prepared_parse.h"
#include "tessel/proto/messages/game_event_messages.h"
#include "tessel/proto/messages/network_base_messages.h"
#include "tessel/proto/messages/server_messages.h"
#include "tests/support/demo_builder/demo_builder.h"
#include "tests/support/demo_builder/scenarios.h"

namespace kestrix::second_pass {
namespace {

using tessel::proto::CSvcMsgGameEvent;
using tessel::proto::CSvcMsgGameEventKeyT;
using tessel::proto::GE_Source1LegacyGameEvent;
using tessel::proto::kEventKeyByte, tessel::proto::kEventKeyFloat, tessel::proto::kEventKeyLong,
    tessel::proto::kEventKeyPlayerPawn, tessel::proto::kEventKeyShort, tessel::proto::kEventKeyString;

// A small match's first pass, with game-event descriptors of its own: 1 three typed keys;
// 2 held back; 3 no name; 4 the raw player keys; 5 never a row.
struct Prepared {
  kestrix::testing::PreparedParse base{vantora::testing::small_match()};
  // Parsers handed out by parser() point at this member, so the Prepared object has to outlive
  // them.
  first_pass::GameEventDescriptors descriptors;

  Prepared() {
    tessel::proto::CSvcMsgGameEventList list;
    // The order of `keys` is kept, because an event's values are matched to these names by
    // position alone. A null name leaves the field unset, which differs from an empty name.
    auto add = [&](int32_t id, const char* name, std::vector<std::pair<const char*, int32_t>> keys) {
      tessel::proto::CSvcMsgGameEventListDescriptorT d;
      d.eventid = id;
      if (name != nullptr) d.name = name;
      for (auto [key, type] : keys) {
        tessel::proto::CSvcMsgGameEventListKeyT k;
        k.name = key;
        k.type = type;
        d.keys.push_back(std::move(k));
      }
      list.descriptors.push_back(std::move(d));
    };
    add(1, "bomb_planted", {{"site", kEventKeyShort}, {"label", kEventKeyString}, {"hitgroup", kEventKeyByte}});
    add(2, "inferno_startburn", {{"x", kEventKeyFloat}});
    add(3, nullptr, {});
    add(4, "player_hurt",
        {{"userid", kEventKeyShort}, {"attacker", kEventKeyShort}, {"userid_pawn", kEventKeyPlayerPawn}});
    add(5, "player_connect", {{"name", kEventKeyString}});
    // The list goes through its wire form, so the descriptors come from the same decode the first
    // pass offers, not from fields set by hand.
    const auto bytes = tessel::proto::encode(list);
    descriptors = std::move(first_pass::GameEventDescriptors::decode(bytes)).value();
  }
  // Gives each caller a parser of its own to change. The filter is built from wanted_events, so
  // that list has to be set first; changing it later would need a new filter.
  SecondPassParser parser(std::vector<std::string> wanted) const {
    SecondPassParser p = base.parser();
    p.game_event_list = &descriptors;
    p.wanted_events = std::move(wanted);
    p.event_filter = EventNameFilter(p.wanted_events);
    return p;
  }
};

// Built on the first call and shared by the tests. It is const, so no test can disturb another,
// and it lives until the program ends, which keeps the descriptor pointer in every parser valid.
const Prepared& prepared() {
  static const Prepared p;
  return p;
}

// Sets the type and no value. A test then fills the val_ member that belongs to the type, or
// leaves it out to see the default.
CSvcMsgGameEventKeyT key(int32_t type) {
  CSvcMsgGameEventKeyT k;
  k.type = type;
  return k;
}

// The message carries only the id and the values; the event's name and key names have to come from
// the descriptor with that id.
std::vector<uint8_t> event(int32_t id, std::vector<CSvcMsgGameEventKeyT> keys) {
  CSvcMsgGameEvent e;
  e.eventid = id;
  e.keys = std::move(keys);
  return tessel::proto::encode(e);
}

// One line per row, fields in their stored order, so a comparison checks order as well. A field
// without a value prints as None, while a missing field prints nothing.
std::string row_text(const EventRow& e) {
  std::string line = e.name + ":";
  for (const EventField& f : e.fields) line += " " + f.name + "=" + (f.value ? variant_debug(*f.value) : "None");
  return line;
}

TEST(GameEvents, KeysPairWithTheDescriptorByPosition) {
  SecondPassParser p = prepared().parser({"all"});
  p.frame_tick = 9;
  DeferredEvents deferred;
  // Descriptor 1 declares three keys, so `surplus` is a fourth with no name to go under, and 99
  // must not show up in the row.
  CSvcMsgGameEventKeyT site = key(kEventKeyShort), label = key(kEventKeyString), group = key(kEventKeyByte),
                       surplus = key(kEventKeyLong);
  site.val_short = 2;
  label.val_string = std::string("B\xFF", 2);  // not UTF-8
  group.val_byte = 1;
  surplus.val_long = 99;
  ASSERT_TRUE(handle_game_event(p, event(1, {site, label, group, surplus}), deferred).has_value());
  // Fewer keys than declared: the later keys give no fields. Absent values give defaults.
  ASSERT_TRUE(handle_game_event(p, event(1, {key(kEventKeyShort)}), deferred).has_value());
  // Types 0 and 10 still give their fields, but without a value. The bytes 9 and -1 have no
  // hit-group name, so their digits become the text.
  CSvcMsgGameEventKeyT nine = key(kEventKeyByte), negative = key(kEventKeyByte), untyped = key(0);
  nine.val_byte = 9;
  negative.val_byte = -1;
  ASSERT_TRUE(handle_game_event(p, event(1, {untyped, key(10), nine}), deferred).has_value());
  ASSERT_TRUE(
      handle_game_event(p, event(1, {key(kEventKeyShort), key(kEventKeyString), negative}), deferred).has_value());
  std::vector<std::string> rows;
  for (const EventRow& e : p.events) rows.push_back(row_text(e));
  // The lone 0xFF byte comes out as U+FFFD, the bytes EF BF BD. Byte 1 becomes "head". The tick
  // set above follows the key fields.
  EXPECT_EQ(rows, (std::vector<std::string>{
                      "bomb_planted: site=I32(2) label=String(\"B\xEF\xBF\xBD\") hitgroup=String(\"head\") tick=I32(9)",
                      "bomb_planted: site=I32(0) tick=I32(9)",
                      "bomb_planted: site=None label=None hitgroup=String(\"9\") tick=I32(9)",
                      "bomb_planted: site=I32(0) label=String(\"\") hitgroup=String(\"-1\") tick=I32(9)"}));
  EXPECT_TRUE(deferred.empty());
}

TEST(GameEvents, WhichEventsBecomeRows) {
  // `rows` counts the rows made and `recorded` tells whether the name was noted as seen; the two
  // differ. "all" works only as the first wanted name, yet with {"x", "all"} the name is still
  // recorded. A nameless descriptor gives a row but no recorded name, and an unknown id is no
  // error.
  const struct {
    const char* name;
    std::vector<std::string> wanted;
    int32_t id;
    size_t rows;
    bool recorded;
  } cases[] = {
      {"nothing wanted", {}, 1, 0, false},
      {"all second in the list", {"x", "all"}, 1, 0, true},
      {"by name", {"bomb_planted"}, 1, 1, true},
      {"never player_connect", {"all"}, 5, 0, true},
      {"unknown id", {"all"}, 77, 0, false},
      {"a descriptor without name", {"all"}, 3, 1, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SecondPassParser p = prepared().parser(c.wanted);
    DeferredEvents deferred;
    ASSERT_TRUE(handle_game_event(p, event(c.id, {}), deferred).has_value());
    EXPECT_EQ(p.events.size(), c.rows);
    EXPECT_EQ(p.seen_event_names.size(), c.recorded ? 1u : 0u);
  }
  SecondPassParser p = prepared().parser({"all"});
  DeferredEvents deferred;
  // 0xFF is a varint byte that promises another one, so the payload ends in the middle of its
  // first tag.
  EXPECT_EQ(handle_game_event(p, std::vector<uint8_t>{0xFF}, deferred).error().kind(), ErrorKind::MalformedMessage);
}

TEST(GameEvents, HeldBackEventsComeAfterTheirPacketsOtherRows) {
  SecondPassParser p = prepared().parser({"all"});
  CSvcMsgGameEventKeyT x = key(kEventKeyFloat);
  x.val_float = 1.5f;
  // The held-back event is put first in the packet, so it can come out second only by being
  // deferred.
  const std::vector<uint8_t> packet = kestrix::testing::packet_payload(
      {{GE_Source1LegacyGameEvent, event(2, {x})}, {GE_Source1LegacyGameEvent, event(1, {key(kEventKeyShort)})}});
  // Goes through the whole packet frame, since that is where held-back events are turned into
  // rows; handle_game_event alone would leave them in `deferred`.
  ASSERT_TRUE(p.handle_packet_frame(packet).has_value());
  ASSERT_EQ(p.events.size(), 2u);
  EXPECT_EQ(p.events[0].name, "bomb_planted");
  EXPECT_EQ(row_text(p.events[1]), "inferno_startburn: x=F32(1.5) tick=I32(-99999)");
}

TEST(GameEvents, PlayerKeysAreResolvedAndRemoved) {
  SecondPassParser p = prepared().parser({"all"});
  // Without the small match's own records, 44 can match only the record added next.
  p.tables.player_infos.clear();
  p.tables.player_infos[300] = {"Host", 76561198000000001ull, 300, false};  // user id 300: low byte 44
  // The steamid links the two tables: the user id finds the info record, and its steamid finds
  // this entry.
  p.player_table[100] = {76561198000000001ull, "Host", 100u, 1u, 2u};
  CSvcMsgGameEventKeyT user = key(kEventKeyShort), attacker = key(kEventKeyShort), pawn = key(kEventKeyPlayerPawn);
  user.val_short = 44;
  attacker.val_short = 12;  // nobody
  pawn.val_long = 0x1234;
  DeferredEvents deferred;
  ASSERT_TRUE(handle_game_event(p, event(4, {user, attacker, pawn}), deferred).has_value());
  ASSERT_EQ(p.events.size(), 1u);
  // The unknown attacker still gets both fields, empty. The raw keys, the pawn among them, are
  // gone. The text also pins the order: name first for the user, steamid first for the attacker.
  EXPECT_EQ(row_text(p.events[0]),
            "player_hurt: tick=I32(-99999) user_name=String(\"Host\") user_steamid=String(\"76561198000000001\") "
            "attacker_steamid=None attacker_name=None");
}

TEST(BulletEvents, AMessageWithoutShooterNamesNoPlayer) {
  SecondPassParser p = prepared().parser({"all"});
  // Entity 0 is given a player on purpose: if a missing shooter were read as 0, the row would name
  // "entity zero".
  p.player_table[0] = {5u, "entity zero", 0u, 1u, 2u};
  tessel::proto::CMsgTeFireBullets bullets;
  bullets.weapon_id = 3;
  ASSERT_TRUE(handle_fire_bullets(p, tessel::proto::encode(bullets)).has_value());
  ASSERT_EQ(p.events.size(), 1u);
  const EventRow& row = p.events[0];
  // The fields have to exist and be empty, so that rows keep the same columns with or without a
  // shooter.
  EXPECT_FALSE(find_event_field(row.fields, "user_name")->value.has_value());
  EXPECT_FALSE(find_event_field(row.fields, "player")->value.has_value());
  EXPECT_FALSE(find_event_field(row.fields, "origin_y")->value.has_value());
  EXPECT_EQ(handle_fire_bullets(p, std::vector<uint8_t>{0xFF}).error().kind(), ErrorKind::MalformedMessage);
}

TEST(EventKeys, RawPlayerKeysAreDropped) {
  EventFields fields;
  for (const char* name : {"userid", "weapon", "victim_pawn", "entityid", "assister", "x"}) fields.emplace_back(name, std::nullopt);
  remove_player_keys(fields);
  std::vector<std::string> names;
  for (const EventField& f : fields) names.push_back(f.name);
  // "entityid" stays although it can stand in for userid, and the kept fields hold their order.
  EXPECT_EQ(names, (std::vector<std::string>{"weapon", "entityid", "x"}));
}

}  // namespace
}  // namespace kestrix::second_pass
