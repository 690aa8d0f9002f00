// Events derived from entity state and the player table behind them, driven with hand-made
// entity props and change markers on a parser of the builder's events match.
#include <gtest/gtest.h>

#include "kestrix/parser/first_pass/parser.h"
#include "kestrix/parser/second_pass/events/custom_events.h"
#include "kestrix/parser/second_pass/parser.h"
#include "kestrix/parser/testing/prepared_parse.h"
#include "tests/support/demo_builder/demo_builder.h"
#include "tests/support/demo_builder/scenarios.h"

namespace kestrix::second_pass {
namespace {

namespace SpecialProp = first_pass::SpecialProp;

// The preparation is done once, on first use, and shared. It is handed out as const, and each test
// takes its own parser from it.
const kestrix::testing::PreparedParse& prepared() {
  static const kestrix::testing::PreparedParse p(vantora::testing::events_match());
  return p;
}

class DerivedEvents : public ::testing::Test {
 protected:
  // GoogleTest makes a new fixture object for each test, so each one starts from a newly prepared
  // parser. Cases inside one test share it and have to clear what an earlier case left behind.
  SecondPassParser p = prepared().parser();

  // Reads the optional without a check, so it may be used only for props that the prepared match
  // knows.
  uint32_t id(size_t slot) const { return *p.special_ids()[slot]; }
  // Returns the record inside the parser's table, not the local one that was moved from, so props
  // added through the reference are seen by the code under test.
  EntityRecord& entity(uint32_t index, EntityKind kind) {
    EntityRecord r;
    r.entity_index = index;
    r.kind = kind;
    EXPECT_TRUE(place_entity(p.entity_table, static_cast<int32_t>(index), std::move(r)).has_value());
    return p.entity_table[index];
  }
  // A controller at `index` whose pawn handle names `pawn`.
  EntityRecord& controller(uint32_t index, std::optional<uint64_t> steamid, std::optional<uint32_t> team,
                           uint32_t pawn, const char* name = "P") {
    EntityRecord& c = entity(index, EntityKind::PlayerController);
    if (steamid) c.props.insert(id(SpecialProp::kControllerSteamId), Variant::u64(*steamid));
    if (team) c.props.insert(id(SpecialProp::kControllerTeamNum), Variant::u32(*team));
    c.props.insert(id(SpecialProp::kControllerPlayerName), Variant::string(name));
    // The handle is given bits above the index so that the tests also cover the masking: pawn 100
    // is stored as 77 × 16384 + 100 = 1261668 and must come back as 100.
    c.props.insert(id(SpecialProp::kControllerPlayerPawn), Variant::u32((77u << 14) | pawn));
    return c;
  }
  // Called without a count, it places a rules entity that holds no rounds-played value, which is
  // different from having no rules entity.
  void rules(std::optional<int32_t> rounds_played) {
    EntityRecord& r = entity(11, EntityKind::GameRulesProxy);
    p.rules_entity = 11;
    if (rounds_played) r.props.insert(id(SpecialProp::kTotalRoundsPlayed), Variant::i32(*rounds_played));
  }
  // The values follow the order kind, old value, value, reason, entity index, prop id. The longer
  // marker lists below are written in the same order.
  static EntityChangeMarker marker(MarkerKind kind) { return {kind, {}, {}, 0, 0, 0}; }
  // Leaves out the tick, which comes from the parser's frame and not from the markers, so the
  // expected rows don't depend on it.
  std::vector<std::string> rows() const {
    std::vector<std::string> out;
    for (const EventRow& e : p.events) {
      std::string line = e.name;
      for (const EventField& f : e.fields)
        if (f.name != "tick") line += " " + f.name + "=" + (f.value ? variant_debug(*f.value) : "None");
      out.push_back(line);
    }
    return out;
  }
};

// The cases cover both sides of the rule: a step of exactly one makes a row, with or without a
// known reason, while a larger step or a missing old value makes none.
TEST_F(DerivedEvents, RoundEndNeedsACountStepOfOne) {
  const struct {
    const char* name;
    std::optional<Variant> old_value;
    Variant new_value;
    std::optional<int32_t> reason;
    std::vector<std::string> rows;
  } cases[] = {
      {"4 to 5, T win", Variant::u32(4), Variant::u32(5), 9,
       {"round_end round=U32(4) reason=String(\"ct_killed\") winner=String(\"T\")"}},
      {"draw", Variant::u32(4), Variant::u32(5), 10, {"round_end round=U32(4) reason=String(\"draw\") winner=String(\"10\")"}},
      {"unknown code", Variant::u32(0), Variant::u32(1), 25, {"round_end round=U32(0) reason=String(\"25\") winner=String(\"25\")"}},
      {"no reason", Variant::u32(1), Variant::u32(2), std::nullopt, {"round_end round=U32(1) reason=None winner=None"}},
      {"4 to 6", Variant::u32(4), Variant::u32(6), 9, {}},
      {"no old value", std::nullopt, Variant::u32(1), 9, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The cases share one parser. Without clearing the names, the check that round_end was
    // recorded would pass on what an earlier case had left.
    p.events.clear();
    p.seen_event_names.clear();
    MarkerList markers;
    EntityChangeMarker end = marker(MarkerKind::RoundEndCountChange);
    end.old_value = c.old_value;
    end.value = c.new_value;
    markers.push_back(end);
    // Without a reason no marker is added at all, which is what leads to the None fields; a marker
    // with code 0 would go through the name lookup instead.
    if (c.reason) {
      EntityChangeMarker reason = marker(MarkerKind::RoundWinReason);
      reason.reason = *c.reason;
      markers.push_back(reason);
    }
    ASSERT_TRUE(emit_custom_events(p, markers).has_value());
    EXPECT_EQ(rows(), c.rows);
    EXPECT_EQ(p.seen_event_names.count("round_end"), 1u) << "recorded as met either way";
  }
}

// The round number is one more than the rounds played: 0 gives round 1 and 3 gives round 4. Just
// the first round goes without round_officially_ended; when the number is unknown both rows are
// expected.
TEST_F(DerivedEvents, RoundStartAndOfficialEndFollowTheRoundNumber) {
  const struct {
    const char* name;
    bool rules_known;
    std::optional<int32_t> played;
    std::vector<std::string> rows;
  } cases[] = {
      {"first round", true, 0, {"round_start round=I32(1)"}},
      {"fourth round", true, 3, {"round_officially_ended", "round_start round=I32(4)"}},
      {"rounds unknown", false, std::nullopt, {"round_officially_ended", "round_start round=None"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    p.events.clear();
    // Needed for the last case, which places no rules entity: otherwise the one from the case
    // before would still answer with 3 rounds played.
    p.rules_entity.reset();
    if (c.rules_known) rules(c.played);
    // The marker is given twice because the code asks whether one is present and doesn't act once
    // per marker.
    ASSERT_TRUE(emit_custom_events(p, {marker(MarkerKind::RoundStart), marker(MarkerKind::RoundStart)}).has_value());
    EXPECT_EQ(rows(), c.rows) << "two markers, one pair of rows";
  }
}

TEST_F(DerivedEvents, UnwantedEventsAreRecordedButMakeNoRow) {
  p.wanted_events = {"round_end"};
  // The filter is an object of its own, built from the names, so changing wanted_events has to be
  // followed by building it again.
  p.event_filter = EventNameFilter(p.wanted_events);
  rules(3);
  ASSERT_TRUE(emit_custom_events(p, {marker(MarkerKind::RoundStart), marker(MarkerKind::MatchEnd)}).has_value());
  EXPECT_TRUE(p.events.empty());
  EXPECT_EQ(p.seen_event_names.count("round_start"), 1u);
  EXPECT_EQ(p.seen_event_names.count("cs_win_panel_match"), 1u);
}

// Runs two purchases and one sale through a single message. The first purchase has all three
// markers, the second lacks the item, and the list also holds markers that must give no row.
TEST_F(DerivedEvents, PurchasesAndSalesNeedTheirMarkersInOrder) {
  controller(1, 76561198000000001ull, 2u, 100);
  // Puts pawn 100 into the player table. The markers below name their player by pawn, and without
  // this record the purchases and the sale would be skipped.
  ASSERT_TRUE(update_player_record(p, 1, false).has_value());
  auto purchase_marker = [](MarkerKind kind, Variant v, uint32_t prop) {
    return EntityChangeMarker{kind, {}, std::move(v), 0, 100, prop};
  };
  // Slot 2 gives the AK-47 with item entity 200, as (60u << 14) | 200 is masked down to 200. For
  // slot 3 the next sell-back marker after the cost doesn't exist, so the purchase ends with two
  // markers. Of the three count markers one has the value 1 and one names the unknown player 555,
  // which leaves one sale.
  MarkerList markers = {
      purchase_marker(MarkerKind::SellbackDefinition, Variant::u32(7), 300000002),
      purchase_marker(MarkerKind::SellbackCost, Variant::i32(2700), 400000002),
      // Another kind between cost and item does not break the triple: only sell-back
      // markers are gathered.
      purchase_marker(MarkerKind::PurchaseCount, Variant::u32(1), 200000002),
      purchase_marker(MarkerKind::SellbackItem, Variant::u64((60u << 14) | 200), 500000002),
      purchase_marker(MarkerKind::SellbackDefinition, Variant::u32(1), 300000003),
      purchase_marker(MarkerKind::SellbackCost, Variant::i32(700), 400000003),
      // A sale of an unknown player and a count of 1 make no row.
      {MarkerKind::PurchaseCount, {}, Variant::u32(0), 0, 555, 200000001},
      purchase_marker(MarkerKind::PurchaseCount, Variant::u32(0), 200000003),
  };
  // The sale takes weapon and cost from the pawn's props, not from the markers, so slot 3 needs
  // both here. Definition 1 then gives "Desert Eagle" and the cost is 700.
  EntityRecord& pawn = entity(100, EntityKind::Other);
  pawn.props.insert(600000003, Variant::u32(1));
  pawn.props.insert(400000003, Variant::i32(700));
  ASSERT_TRUE(emit_custom_events(p, markers).has_value());
  ASSERT_EQ(p.events.size(), 3u) << ::testing::PrintToString(rows());
  EXPECT_EQ(p.events[0].name, "item_purchase");
  EXPECT_EQ(variant_debug(*find_event_field(p.events[0].fields, "inventory_slot")->value), "U32(2)");
  EXPECT_EQ(variant_debug(*find_event_field(p.events[0].fields, "item_name")->value), "String(\"AK-47\")");
  EXPECT_EQ(variant_debug(*find_event_field(p.events[1].fields, "item_name")->value), "String(\"Desert Eagle\")");
  EXPECT_FALSE(find_event_field(p.events[1].fields, "paint_seed")->value.has_value()) << "no item entity";
  ASSERT_EQ(p.events[2].name, "item_sold");
  EXPECT_EQ(variant_debug(*find_event_field(p.events[2].fields, "weapon_name")->value), "String(\"Desert Eagle\")");
  EXPECT_EQ(variant_debug(*find_event_field(p.events[2].fields, "cost")->value), "I32(700)");
  // The slot comes from the count prop: 200000003 lies 3 above the start of its range.
  EXPECT_EQ(variant_debug(*find_event_field(p.events[2].fields, "inventory_slot")->value), "U32(3)");
}

TEST_F(DerivedEvents, PlayerTableFollowsTheControllers) {
  // A SteamID of 0 and one that is missing are treated differently: the first marks a bot and gets
  // no record, the second is kept because the id may still come. A missing team is likewise no
  // reason to leave a player out.
  const struct {
    const char* name;
    std::optional<uint64_t> steamid;
    std::optional<uint32_t> team;
    uint32_t pawn;
    bool kept;
  } cases[] = {{"bot", 0u, 2u, 100, false},         {"spectator", 5u, 1u, 100, false},
               {"no pawn", 5u, 2u, kNoEntity, false}, {"steamid not yet sent", std::nullopt, 2u, 100, true},
               {"no team yet", 5u, std::nullopt, 100, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case uses controller 1 again, so a record kept by one case would spoil the count of the
    // next.
    p.player_table.clear();
    controller(1, c.steamid, c.team, c.pawn);
    ASSERT_TRUE(update_player_record(p, 1, false).has_value());
    EXPECT_EQ(p.player_table.size(), c.kept ? 1u : 0u);
  }
}

TEST_F(DerivedEvents, APawnChangeMovesTheRecordOnce) {
  controller(1, 5u, 2u, 5);
  ASSERT_TRUE(update_player_record(p, 1, false).has_value());
  // The version is read after the first update, so the checks below measure just the later calls:
  // a repeat must leave it unchanged, and the move to another pawn must raise it by one.
  const uint64_t v = p.entity_state_version;
  ASSERT_TRUE(update_player_record(p, 1, false).has_value());
  EXPECT_EQ(p.entity_state_version, v) << "nothing changed";
  p.entity_table[1].props.insert(id(SpecialProp::kControllerPlayerPawn), Variant::u32(7));
  ASSERT_TRUE(update_player_record(p, 1, false).has_value());
  // One step for the whole move, although the old record goes and a new one comes.
  // apply_player_identity differs here, as it counts the removal and the insertion separately.
  EXPECT_EQ(p.entity_state_version, v + 1);
  ASSERT_EQ(p.player_table.size(), 1u);
  // Together with the size of 1 this shows that the record left pawn 5 and now stands under pawn
  // 7.
  EXPECT_EQ(p.player_table.begin()->first, 7u);
  // Two controllers without steamids: the second takes the first's place.
  p.player_table.clear();
  controller(1, std::nullopt, 2u, 5);
  controller(2, std::nullopt, 3u, 9);
  ASSERT_TRUE(update_player_record(p, 1, false).has_value());
  ASSERT_TRUE(update_player_record(p, 2, false).has_value());
  ASSERT_EQ(p.player_table.size(), 1u);
  EXPECT_EQ(p.player_table.begin()->second.controller, 2u);
}

TEST_F(DerivedEvents, WrongKindsAndMissingEntitiesAreErrors) {
  EntityRecord& c = controller(1, 5u, 2u, 5);
  // Replaces the team number set by the helper with a text, so the prop is present but of the
  // wrong kind.
  c.props.insert(id(SpecialProp::kControllerTeamNum), Variant::string("two"));
  EXPECT_EQ(update_player_record(p, 1, false).error().kind(), ErrorKind::IncorrectMetaDataProp);
  // The error must come before anything is written, so that no half-filled record is left behind.
  EXPECT_TRUE(p.player_table.empty());
  EXPECT_EQ(update_player_record(p, 3, false).error().kind(), ErrorKind::EntityNotFound);
  // Index 1048576 was never placed and lies far above those used here; it has to give the same
  // error as the empty place 3 and not read outside the table.
  EXPECT_EQ(update_player_record(p, 1 << 20, false).error().kind(), ErrorKind::EntityNotFound);
  // The marker points at entity 1, whose team is still the text, so the route through
  // emit_custom_events must give the same error as the direct update.
  MarkerList identity = {{MarkerKind::PlayerIdentity, {}, {}, 0, 1, 0}};
  EXPECT_EQ(emit_custom_events(p, identity).error().kind(), ErrorKind::IncorrectMetaDataProp);
}

// Teams 0, 2 and 4 are placed as entities 12, 14 and 16. Only team 2 has a slot among them, so
// slot 1 must hold 14 and the slots beside it must stay empty.
TEST_F(DerivedEvents, TeamSlotsAreSetOutsideTheBaseline) {
  for (uint32_t team : {0u, 2u, 4u}) {
    EntityRecord& t = entity(12 + team, EntityKind::Team);
    t.props.insert(id(SpecialProp::kTeamTeamNum), Variant::u32(team));
    // A copy, taken before the call with the baseline flag set, so that any write to the slots
    // would show as a difference.
    const auto before = p.team_entities;
    ASSERT_TRUE(update_player_record(p, static_cast<int32_t>(12 + team), true).has_value());
    EXPECT_EQ(p.team_entities, before) << "not from a class baseline";
    ASSERT_TRUE(update_player_record(p, static_cast<int32_t>(12 + team), false).has_value());
  }
  EXPECT_EQ(p.team_entities[1], 14u);
  EXPECT_FALSE(p.team_entities[0].has_value());
  EXPECT_FALSE(p.team_entities[2].has_value());
}

// Two markers in each of two messages make four passes over the same controller. The set of
// SteamIDs belongs to the parser and lasts across messages, so just the first pass gives a row.
TEST_F(DerivedEvents, FirstConnectOncePerSteamid) {
  controller(1, 5u, 2u, 100, "Aurora");
  MarkerList identity = {{MarkerKind::PlayerIdentity, {}, {}, 0, 1, 0}, {MarkerKind::PlayerIdentity, {}, {}, 0, 1, 0}};
  ASSERT_TRUE(emit_custom_events(p, identity).has_value());
  ASSERT_TRUE(emit_custom_events(p, identity).has_value());
  EXPECT_EQ(rows(), (std::vector<std::string>{
                        "player_first_connect player_entity_id=I32(100) steamid=U64(5) name=String(\"Aurora\") "
                        "team=String(\"T\")"}));
  // The later passes remove and insert the record again, and it must still stand under pawn 100
  // with its controller. The lookup with at() throws if it is gone, which fails the test.
  EXPECT_EQ(p.player_table.at(100).controller, 1u);
}

}  // namespace
}  // namespace kestrix::second_pass
