// The events match of the demo builder: the exact rows every message kind and every derived
// event gives (names, field order, value kinds, missing values), the purchase flags, the
// records, and the same result from one segment and from parallel segments.
#include <gtest/gtest.h>

#include <optional>
#include <set>
#include <string>

#include "kestrix/parser/parse_demo.h"
#include "kestrix/parser/second_pass/fields/field_path.h"
#include "tests/support/demo_builder/demo_builder.h"
#include "tests/support/demo_builder/scenarios.h"

namespace kestrix::second_pass {
namespace {

using vantora::testing::EventsMatch;

// The demo is built on the first call and kept in a function-local static, so the tests here parse
// the same bytes and the returned reference stays valid until the program ends. A failed build is
// reported by EXPECT_TRUE, which doesn't stop the caller, and leaves an empty vector. That is why
// the tests still assert on the result of run_parse before they read it.
const std::vector<uint8_t>& events_demo() {
  static const std::vector<uint8_t> bytes = [] {
    auto built = vantora::testing::build_demo(vantora::testing::events_match());
    EXPECT_TRUE(built.has_value()) << built.error().display();
    return built.has_value() ? built->bytes : std::vector<uint8_t>();
  }();
  return bytes;
}

// The mode is the only setting that differs between two calls. The comparison of both modes relies
// on this: a difference in their output can then come only from how the second pass was run.
ParseSettings events_settings(SecondPassMode mode) {
  ParseSettings s;
  s.lookup_table = &field_path_lookup_table();
  s.wanted_events = {"all"};
  // The wanted props come back as extra fields of the expected rows. The pawn health appears with
  // the role in front, as in user_CCSPlayerPawn.m_iHealth or attacker_CCSPlayerPawn.m_iHealth.
  s.wanted_player_props = {"CCSPlayerPawn.m_iHealth", "name"};
  // The team score gives two fields, one with the prefix t_ and one with ct_, while the rounds
  // played and game_time keep their names. The expected fire_bullets and player_bullet_hit rows
  // carry none of these four fields.
  s.wanted_other_props = {"CCSTeam.m_iScore", "CCSGameRulesProxy.CCSGameRules.m_totalRoundsPlayed", "game_time"};
  s.parse_entities = true;
  s.option_6 = true;
  s.second_pass_mode = mode;
  return s;
}

// Puts a whole row into one string, so that a single vector comparison checks name, tick, field
// order, value kind and value together. A field without a value prints None, which keeps it apart
// from an empty string, printed as String("").
std::string row_text(const EventRow& e) {
  std::string line = e.name + "@" + std::to_string(e.tick) + " {";
  for (const EventField& f : e.fields) line += f.name + "=" + (f.value ? variant_debug(*f.value) : "None") + ", ";
  return line + "}";
}

// The parameter is the second-pass mode, so each TEST_P below runs once with one segment and once
// with parallel segments against the same expectations.
class EventsMatchParse : public ::testing::TestWithParam<SecondPassMode> {};

// Compares the rows in full and in order, except for the first connects. Of those, one row is
// compared in full and the others are covered by a count and by their distinct SteamIDs.
TEST_P(EventsMatchParse, EveryMessageKindAndDerivedEventGivesItsRow) {
  auto out = run_parse(events_settings(GetParam()), events_demo());
  ASSERT_TRUE(out.has_value()) << out.error().display();
  // In these rows game_time is the tick divided by 64: tick 20 gives 0.3125, tick 110 gives
  // 1.71875 and tick 300 gives 4.6875. The two AK-47 purchases at ticks 20 and 44 share player and
  // slot, and only the earlier one has was_sold set. round_end names round 0 while the rounds
  // played are already 1, because it reports the count before the step. The first connect stands
  // last although its tick is 1, since the loop below sets it aside and appends it.
  const std::vector<std::string> expected = {
      "server_cvar@1 {value=String(\"1.92\"), name=String(\"mp_roundtime\"), tick=I32(1), CCSGameRulesProxy.CCSGameRules.m_totalRoundsPlayed=I32(0), t_CCSTeam.m_iScore=I32(0), ct_CCSTeam.m_iScore=I32(0), game_time=F32(0.015625), }",
      "server_cvar@1 {value=String(\"15\"), name=String(\"mp_freezetime\"), tick=I32(1), CCSGameRulesProxy.CCSGameRules.m_totalRoundsPlayed=I32(0), t_CCSTeam.m_iScore=I32(0), ct_CCSTeam.m_iScore=I32(0), game_time=F32(0.015625), }",
      "server_cvar@1 {value=String(\"\"), name=String(\"sv_cheats\"), tick=I32(1), CCSGameRulesProxy.CCSGameRules.m_totalRoundsPlayed=I32(0), t_CCSTeam.m_iScore=I32(0), ct_CCSTeam.m_iScore=I32(0), game_time=F32(0.015625), }",
      "round_start@2 {round=I32(1), tick=I32(2), CCSGameRulesProxy.CCSGameRules.m_totalRoundsPlayed=I32(0), t_CCSTeam.m_iScore=I32(0), ct_CCSTeam.m_iScore=I32(0), game_time=F32(0.03125), }",
      "item_purchase@20 {item_name=String(\"AK-47\"), name=String(\"Aurora\"), steamid=U64(76561198000000001), purchase_side=U32(2), purchased_weapon=InventoryWeaponCosmetics([InventoryWeaponCosmetic { item_def_index: 7, item_id_high: None, item_id_low: None, item_account_id: None, original_owner_xuid: None, paint_kit: 0, paint_seed: 0, paint_wear: -1.0, entity_quality: None, stattrak_counter: None, attributes: [], custom_name: None, stickers: [] }]), inventory_slot=U32(0), cost=I32(2700), tick=I32(20), float=None, skin=None, skin_id=None, paint_seed=None, stickers=Stickers([]), custom_name=None, user_CCSPlayerPawn.m_iHealth=I32(100), CCSGameRulesProxy.CCSGameRules.m_totalRoundsPlayed=I32(0), t_CCSTeam.m_iScore=I32(0), ct_CCSTeam.m_iScore=I32(0), game_time=F32(0.3125), was_sold=Bool(true), }",
      "item_purchase@44 {item_name=String(\"AK-47\"), name=String(\"Aurora\"), steamid=U64(76561198000000001), purchase_side=U32(2), purchased_weapon=InventoryWeaponCosmetics([InventoryWeaponCosmetic { item_def_index: 7, item_id_high: None, item_id_low: None, item_account_id: None, original_owner_xuid: None, paint_kit: 0, paint_seed: 0, paint_wear: -1.0, entity_quality: None, stattrak_counter: None, attributes: [], custom_name: None, stickers: [] }]), inventory_slot=U32(0), cost=I32(2700), tick=I32(44), float=None, skin=None, skin_id=None, paint_seed=None, stickers=Stickers([]), custom_name=None, user_CCSPlayerPawn.m_iHealth=I32(100), CCSGameRulesProxy.CCSGameRules.m_totalRoundsPlayed=I32(0), t_CCSTeam.m_iScore=I32(0), ct_CCSTeam.m_iScore=I32(0), game_time=F32(0.6875), was_sold=Bool(false), }",
      "item_purchase@45 {item_name=String(\"Desert Eagle\"), name=String(\"Fjord\"), steamid=U64(76561198000000006), purchase_side=U32(3), purchased_weapon=InventoryWeaponCosmetics([InventoryWeaponCosmetic { item_def_index: 1, item_id_high: None, item_id_low: None, item_account_id: None, original_owner_xuid: None, paint_kit: 0, paint_seed: 0, paint_wear: -1.0, entity_quality: None, stattrak_counter: None, attributes: [], custom_name: None, stickers: [] }]), inventory_slot=U32(0), cost=I32(700), tick=I32(45), float=None, skin=None, skin_id=None, paint_seed=None, stickers=Stickers([]), custom_name=None, user_CCSPlayerPawn.m_iHealth=I32(100), CCSGameRulesProxy.CCSGameRules.m_totalRoundsPlayed=I32(0), t_CCSTeam.m_iScore=I32(0), ct_CCSTeam.m_iScore=I32(0), game_time=F32(0.703125), was_sold=Bool(false), }",
      "chat_message@50 {user_name=String(\"Aurora\"), user_steamid=String(\"76561198000000001\"), user_CCSPlayerPawn.m_iHealth=I32(100), chat=Bool(true), chat_message_name=String(\"Cstrike_Chat_All\"), chat_param1=String(\"Aurora\"), chat_message=String(\"gg \xEF\xBF\xBD wp\"), chat_param3=String(\"\"), chat_param4=String(\"\"), tick=I32(50), CCSGameRulesProxy.CCSGameRules.m_totalRoundsPlayed=I32(0), t_CCSTeam.m_iScore=I32(0), ct_CCSTeam.m_iScore=I32(0), game_time=F32(0.78125), }",
      "server_message@50 {server_message=String(\"Server restarting in 10 seconds\"), tick=I32(50), CCSGameRulesProxy.CCSGameRules.m_totalRoundsPlayed=I32(0), t_CCSTeam.m_iScore=I32(0), ct_CCSTeam.m_iScore=I32(0), game_time=F32(0.78125), }",
      "chat_message@50 {user_name=None, user_steamid=None, user_CCSPlayerPawn.m_iHealth=None, chat=Bool(false), chat_message_name=String(\"\"), chat_param1=String(\"\"), chat_message=String(\"who?\"), chat_param3=String(\"\"), chat_param4=String(\"\"), tick=I32(50), CCSGameRulesProxy.CCSGameRules.m_totalRoundsPlayed=I32(0), t_CCSTeam.m_iScore=I32(0), ct_CCSTeam.m_iScore=I32(0), game_time=F32(0.78125), }",
      "rank_update@70 {user_name=String(\"Aurora\"), user_steamid=String(\"76561198000000001\"), user_CCSPlayerPawn.m_iHealth=I32(100), num_wins=I32(120), rank_old=I32(10), rank_new=I32(11), rank_change=F32(1.5), rank_type_id=I32(12), tick=I32(70), CCSGameRulesProxy.CCSGameRules.m_totalRoundsPlayed=I32(0), t_CCSTeam.m_iScore=I32(0), ct_CCSTeam.m_iScore=I32(0), game_time=F32(1.09375), }",
      "rank_update@70 {user_name=String(\"Fjord\"), user_steamid=String(\"76561198000000006\"), user_CCSPlayerPawn.m_iHealth=I32(100), num_wins=I32(0), rank_old=I32(10), rank_new=I32(11), rank_change=F32(1.5), rank_type_id=I32(12), tick=I32(70), CCSGameRulesProxy.CCSGameRules.m_totalRoundsPlayed=I32(0), t_CCSTeam.m_iScore=I32(0), ct_CCSTeam.m_iScore=I32(0), game_time=F32(1.09375), }",
      "fire_bullets@100 {tick=I32(100), round=I32(1), origin_x=F32(100.5), origin_y=None, origin_z=F32(64.0), angles_x=F32(2.5), angles_y=F32(90.0), angles_z=F32(0.0), ent_origin_x=None, ent_origin_y=None, ent_origin_z=None, weapon_id=U32(7), item_def_index=U32(7), player=U32(655460), mode=U32(0), attack_type=U32(1), seed=U32(12345), inaccuracy=F32(0.01), recoil_index=F32(1.0), spread=F32(0.002), num_bullets_remaining=U32(29), sound_type=I32(3), sound_dsp_effect=None, player_inair=Bool(false), player_scoped=Bool(false), user_name=String(\"Aurora\"), user_steamid=String(\"76561198000000001\"), user_CCSPlayerPawn.m_iHealth=I32(100), }",
      "player_bullet_hit@100 {tick=I32(100), round=I32(1), attacker_slot=I32(0), victim_slot=I32(5), victim_pos_x=F32(10.0), victim_pos_y=F32(20.0), victim_pos_z=F32(30.0), hit_group=I32(1), damage=None, penetration_count=I32(0), is_kill=Bool(false), }",
      "player_hurt@110 {health=I32(0), armor=I32(0), weapon=String(\"ak47\"), dmg_health=I32(100), hitgroup=String(\"head\"), tick=I32(110), user_name=String(\"Garnet\"), user_steamid=String(\"76561198000000007\"), user_CCSPlayerPawn.m_iHealth=I32(100), attacker_name=String(\"Aurora\"), attacker_steamid=String(\"76561198000000001\"), attacker_CCSPlayerPawn.m_iHealth=I32(100), CCSGameRulesProxy.CCSGameRules.m_totalRoundsPlayed=I32(0), t_CCSTeam.m_iScore=I32(0), ct_CCSTeam.m_iScore=I32(0), game_time=F32(1.71875), }",
      "player_death@110 {weapon=String(\"ak47\"), headshot=Bool(true), distance=F32(12.5), tick=I32(110), user_name=String(\"Garnet\"), user_steamid=String(\"76561198000000007\"), user_CCSPlayerPawn.m_iHealth=I32(100), attacker_name=String(\"Aurora\"), attacker_steamid=String(\"76561198000000001\"), attacker_CCSPlayerPawn.m_iHealth=I32(100), CCSGameRulesProxy.CCSGameRules.m_totalRoundsPlayed=I32(0), t_CCSTeam.m_iScore=I32(0), ct_CCSTeam.m_iScore=I32(0), game_time=F32(1.71875), }",
      "round_end@150 {CCSGameRulesProxy.CCSGameRules.m_totalRoundsPlayed=I32(1), t_CCSTeam.m_iScore=I32(0), ct_CCSTeam.m_iScore=I32(0), game_time=F32(2.34375), round=U32(0), reason=String(\"ct_killed\"), winner=String(\"T\"), tick=I32(150), }",
      "round_officially_ended@160 {CCSGameRulesProxy.CCSGameRules.m_totalRoundsPlayed=I32(1), t_CCSTeam.m_iScore=I32(0), ct_CCSTeam.m_iScore=I32(0), game_time=F32(2.5), tick=I32(160), }",
      "round_start@160 {round=I32(2), tick=I32(160), CCSGameRulesProxy.CCSGameRules.m_totalRoundsPlayed=I32(1), t_CCSTeam.m_iScore=I32(0), ct_CCSTeam.m_iScore=I32(0), game_time=F32(2.5), }",
      "cs_win_panel_match@300 {CCSGameRulesProxy.CCSGameRules.m_totalRoundsPlayed=I32(1), t_CCSTeam.m_iScore=I32(0), ct_CCSTeam.m_iScore=I32(0), game_time=F32(4.6875), tick=I32(300), }",
      "player_first_connect@1 {player_entity_id=I32(100), steamid=U64(76561198000000001), name=String(\"Aurora\"), team=String(\"T\"), tick=I32(1), CCSGameRulesProxy.CCSGameRules.m_totalRoundsPlayed=I32(0), t_CCSTeam.m_iScore=I32(0), ct_CCSTeam.m_iScore=I32(0), game_time=F32(0.015625), user_CCSPlayerPawn.m_iHealth=None, }",
  };
  std::vector<std::string> rows;
  std::optional<std::string> first_connect_row;
  size_t first_connects = 0;
  // Holds the distinct SteamIDs. Eight rows alone could hide one player met twice and another one
  // missed; eight rows with eight different ids rule that out.
  std::set<uint64_t> connected;
  const bool parallel = GetParam() == SecondPassMode::Parallel;
  for (const EventRow& e : out->events) {
    // emit_sales makes item_sold rows while the demo is parsed, so this checks that none of them
    // reaches the output. What a sale leaves behind is the was_sold field at the end of the
    // purchase row.
    ASSERT_NE(e.name, "item_sold") << "sales only mark the purchases";
    ASSERT_NE(e.name, "player_connect");
    if (e.name == "player_first_connect") {
      connected.insert(find_event_field(e.fields, "steamid")->value->get<VariantKind::U64>());
      // The count is compared before it is raised, so the first such row is kept as text and the
      // later ones are just counted. Both modes must therefore give the same player first.
      if (first_connects++ == 0) first_connect_row = row_text(e);
    } else {
      // The parallel mode's clean-up moves the first connects to the end; one segment keeps
      // them where they were made (at the players' first tick).
      if (parallel) {
        // Rows of other kinds are handled in this branch, so a count above zero here means that a
        // first connect came before one of them.
        EXPECT_EQ(first_connects, 0u) << "first connects end the list";
      }
      rows.push_back(row_text(e));
    }
  }
  // This must stop the test when no first connect was found, because the next line reads the
  // optional without a check.
  ASSERT_TRUE(first_connect_row.has_value());
  // Appending the row by hand puts it in the same place for both modes, which lets one expected
  // list serve both.
  rows.push_back(*first_connect_row);
  EXPECT_EQ(rows, expected);
  // With one segment the last row has to be of another kind. This proves that the first connects
  // really sit among the other rows there, so the order check of the parallel mode tests a real
  // move.
  if (!parallel) {
    EXPECT_NE(out->events.back().name, "player_first_connect");
  }
  // One per human player (the bots have SteamID 0), however many segments met them.
  EXPECT_EQ(first_connects, 8u);
  EXPECT_EQ(connected.size(), 8u);
}

// Checks what the parse gives beside the event rows: item drops, skins, the players at match end,
// voice records and player infos. The size checks are ASSERTs because the lines after them index
// into the vectors, and a short vector would be read past its end.
TEST_P(EventsMatchParse, ItemVoiceAndPlayerRecords) {
  auto out = run_parse(events_settings(GetParam()), events_demo());
  ASSERT_TRUE(out.has_value()) << out.error().display();
  const auto players = vantora::testing::match_players();

  ASSERT_EQ(out->item_drops.size(), 2u);
  const ItemRecord& drop = out->item_drops[0];
  EXPECT_EQ(drop.itemid, 9001u);
  // The drop names no owner, and that has to come out as a missing value and not as SteamID 0.
  EXPECT_EQ(drop.owner_steamid, std::nullopt);
  EXPECT_EQ(drop.weapon_name, "AK-47");
  EXPECT_TRUE(drop.paint_name.has_value());
  EXPECT_EQ(drop.custom_name, "Lucky");
  // The wear stays an integer holding the bit pattern of a float. 0x3E000000 has the exponent bits
  // 124, so as a 32-bit float it reads 2^(124-127) = 0.125; comparing with 0.125 here would fail.
  EXPECT_EQ(drop.paintwear, 0x3E000000u) << "wear as the 32 bits sent";
  EXPECT_EQ(drop.paintseed, 321u);
  EXPECT_EQ(out->item_drops[1].defindex, std::nullopt);
  EXPECT_EQ(out->item_drops[1].weapon_name, std::nullopt) << "no definition, no name; still recorded";

  // Two players with three items each, one of them without an item id.
  ASSERT_EQ(out->skins.size(), 4u);
  // The item without an id is left out for both players, which leaves 2 × 2 = 4 skins. They are
  // grouped by player, so index 0 and 1 belong to the first player and index 3 to the second.
  EXPECT_EQ(out->skins[0].owner_steamid, players[0].xuid);
  EXPECT_EQ(out->skins[0].itemid, 7000u);
  EXPECT_EQ(out->skins[1].itemid, 8000u);
  EXPECT_EQ(out->skins[1].custom_name, "Deagle");
  EXPECT_EQ(out->skins[3].owner_steamid, players[1].xuid);
  ASSERT_EQ(out->match_end_players.size(), 2u);
  EXPECT_EQ(out->match_end_players[1].name, players[1].name);
  EXPECT_EQ(out->match_end_players[1].teamnumber, players[1].team);

  // The broken voice message is dropped; the one without audio stays a record.
  ASSERT_EQ(out->voice_records.size(), 2u);
  EXPECT_EQ(out->voice_records[0].tick, static_cast<int32_t>(EventsMatch::kVoiceTick));
  EXPECT_EQ(out->voice_records[0].xuid, players[0].xuid);
  // Both layers are optional, the audio and the data inside it, and the next line reads through
  // both. Without this check a missing layer would be undefined behaviour instead of a failed
  // test.
  ASSERT_TRUE(out->voice_records[0].audio && out->voice_records[0].audio->voice_data);
  // The payload holds a zero byte and 0xFF on purpose of the comparison: data cut at the first
  // zero or treated as text would not come out equal.
  EXPECT_EQ(*out->voice_records[0].audio->voice_data, (std::vector<uint8_t>{1, 2, 3, 0, 0xFF}));
  EXPECT_FALSE(out->voice_records[1].audio.has_value());

  // The expected rows come from the same player list the demo is built from, with the bots left
  // out, so a change to that list needs no change here.
  std::vector<PlayerInfoRow> expected;
  for (const auto& p : players)
    if (!p.bot) expected.push_back({p.xuid, p.name, p.team});
  // The vectors are compared with their order, so this states that player_infos must come out by
  // rising SteamID. Reading steamid without a check holds because the loop above filled it from
  // xuid for each row.
  std::sort(expected.begin(), expected.end(), [](const auto& a, const auto& b) { return *a.steamid < *b.steamid; });
  EXPECT_EQ(out->player_infos, expected);
}

INSTANTIATE_TEST_SUITE_P(Modes, EventsMatchParse, ::testing::Values(SecondPassMode::Single, SecondPassMode::Parallel),
                         [](const auto& info) {
                           // The returned text becomes the end of the test name, for example
                           // Modes/EventsMatchParse.ItemVoiceAndPlayerRecords/OneSegment.
                           // GoogleTest needs these names to be unique and made of letters, digits
                           // or underscores.
                           return info.param == SecondPassMode::Single ? "OneSegment" : "ParallelSegments";
                         });

// A plain TEST may share the name of the parameterised fixture because the instantiated suite is
// registered as Modes/EventsMatchParse. The two are different suites for GoogleTest, so fixtures
// are not mixed within one.
TEST(EventsMatchParse, BothModesGiveTheSameOutput) {
  auto single = run_parse(events_settings(SecondPassMode::Single), events_demo());
  auto multi = run_parse(events_settings(SecondPassMode::Parallel), events_demo());
  ASSERT_TRUE(single.has_value() && multi.has_value());
  // The same rows; only the parallel mode's first-connect clean-up moves some of them.
  dedup_first_connect_events(single->events);
  // The comparison includes the order of the rows. Without the clean-up on the single result its
  // first connects would still stand at their own ticks, and the lists would differ although they
  // hold the same events.
  EXPECT_EQ(single->events, multi->events);
  EXPECT_EQ(single->skins, multi->skins);
  EXPECT_EQ(single->item_drops, multi->item_drops);
  EXPECT_EQ(single->voice_records, multi->voice_records);
  EXPECT_EQ(single->player_infos, multi->player_infos);
  // The names of the events met must agree as well, not just the rows, since a name can be
  // recorded without a row being made for it.
  EXPECT_EQ(single->game_event_names, multi->game_event_names);
}

}  // namespace
}  // namespace kestrix::second_pass
