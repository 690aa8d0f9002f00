// The event rows, event names and player records of every recording, against the demo
// library's reading of the same file: every game event the library decodes is one row with
// the same tick and values key by key (players resolved through "userinfo" and the player
// table), the listed event names are the ones met, the player records are those the
// controllers give, and the two second-pass modes agree.
#include <gtest/gtest.h>

#include <bit>
#include <map>
#include <set>

#include "kestrix/parser/parse_demo.h"
#include "kestrix/parser/second_pass/fields/field_path.h"
#include "kestrix/parser/testing/recordings.h"
#include "tessel/event/game_event.h"
#include "tessel/parser/parser.h"
#include "tessel/proto/messages/game_event_messages.h"
#include "tessel/proto/messages/network_base_messages.h"
#include "tessel/proto/messages/user_messages.h"
#include "tessel/proto/wire/decoder.h"
#include "tessel/stream/reader/demo_frame.h"

namespace kestrix::second_pass {
namespace {

using tessel::stream::kDemPacket;
using tessel::stream::kDemSignonPacket;

// A record without a xuid is read as this value too, so both are left out of the user-id map.
constexpr uint64_t kNoXuid = 0;

// Values are held as text because the library and the parser use different variant types; once
// both sides are written the same way, a string comparison is enough.
struct LibraryEvent {
  std::string name;
  uint32_t tick = 0;
  std::vector<std::pair<std::string, std::string>> keys;  // key name, value text
};

// Floats are written as their bit pattern, so 1.5 becomes F32(1069547520): the comparison is
// exact, tells 0.0 from -0.0 and lets a NaN equal itself. Bytes are written as I32, the kind the
// rows hold them in.
std::string event_value_text(const tessel::event::EventValue& v) {
  const auto& s = v.storage();
  switch (v.kind()) {
    case tessel::event::EventValueKind::String: return "String(" + std::get<std::string>(s) + ")";
    case tessel::event::EventValueKind::Float: return "F32(" + std::to_string(std::bit_cast<uint32_t>(std::get<float>(s))) + ")";
    case tessel::event::EventValueKind::Int: return "I32(" + std::to_string(std::get<int32_t>(s)) + ")";
    case tessel::event::EventValueKind::Bool: return std::string("Bool(") + (std::get<bool>(s) ? "1" : "0") + ")";
    case tessel::event::EventValueKind::Byte: return "I32(" + std::to_string(std::get<uint8_t>(s)) + ")";
    case tessel::event::EventValueKind::U64: return "U64(" + std::to_string(std::get<uint64_t>(s)) + ")";
  }
  return "?";
}

// Has to write each kind exactly as event_value_text does; a change to one needs the same change
// in the other. Strings carry no quotes here, unlike in variant_debug.
std::string row_value_text(const std::optional<Variant>& v) {
  if (!v) return "None";
  switch (v->kind()) {
    case VariantKind::String: return "String(" + v->get<VariantKind::String>() + ")";
    case VariantKind::F32: return "F32(" + std::to_string(std::bit_cast<uint32_t>(v->get<VariantKind::F32>())) + ")";
    case VariantKind::I32: return "I32(" + std::to_string(v->get<VariantKind::I32>()) + ")";
    case VariantKind::Bool: return std::string("Bool(") + (v->get<VariantKind::Bool>() ? "1" : "0") + ")";
    case VariantKind::U64: return "U64(" + std::to_string(v->get<VariantKind::U64>()) + ")";
    default: return variant_debug(*v);
  }
}

// What one run of the library gives: the events in the order met, and the players as they stand
// once the demo has been read to its end.
struct LibraryRun {
  std::vector<LibraryEvent> events;
  std::map<int32_t, uint64_t> xuid_by_user_id;       // "userinfo" records with a xuid
  std::map<uint64_t, std::string> name_by_steamid;   // controllers' names
  std::vector<PlayerInfoRow> kept_controllers;        // what the player-table rules keep
};

LibraryRun run_library(const std::vector<uint8_t>& demo) {
  LibraryRun run;
  auto parser = tessel::parser::Parser::from_bytes(demo);
  EXPECT_TRUE(parser.has_value());
  // The observer is moved into the parser, so it writes through a pointer to the caller's vector;
  // events kept inside it would be out of reach after the move.
  struct Events final : tessel::parser::Observer {
    std::vector<LibraryEvent>* out = nullptr;
    tessel::parser::Interests interests() const override {
      // Entity state is asked for although no callback uses it: the controllers are read from the
      // context after the run.
      return tessel::parser::Interests::BASE_GAME_EVENT | tessel::parser::Interests::ENTITY_STATE;
    }
    tessel::parser::CallbackResult on_game_event(const tessel::parser::Context& context,
                                                 const tessel::event::GameEvent& e) override {
      LibraryEvent event{std::string(e.name()), context.tick, {}};
      e.for_each([&](const tessel::event::GameEvent::Item& item) {
        event.keys.emplace_back(item.key.name, event_value_text(item.value));
      });
      out->push_back(std::move(event));
      return {};
    }
  } events;
  events.out = &run.events;
  parser->add_observer(std::move(events));
  EXPECT_TRUE(parser->run_to_end().has_value());
  // Read after run_to_end, so the table and the entities show their last state, not the state at
  // each event.
  const auto& context = parser->context();
  if (const auto* table = context.string_tables.find("userinfo")) {
    for (const auto& row : table->rows()) {
      if (!row.value) continue;
      tessel::proto::CMsgPlayerInfo info;
      // Rows that do not decode or have no xuid are passed over. A missing user id counts as 0,
      // and a later row with the same id replaces the earlier one.
      if (!tessel::proto::decode(*row.value, info).has_value() || info.xuid.value_or(0) == kNoXuid) continue;
      run.xuid_by_user_id[info.userid.value_or(0)] = *info.xuid;
    }
  }
  for (const auto& e : context.entities.iter()) {
    if (e.entity_class->name != "CCSPlayerController") continue;
    // Gives null for a property the controller lacks, which leaves the matching field of the row
    // empty instead of failing.
    auto get = [&](const char* field) -> const tessel::entity::FieldValue* {
      auto v = e.get_property(field);
      return v.has_value() ? *v : nullptr;
    };
    const auto* steamid = get("m_steamID");
    const auto* name = get("m_iszPlayerName");
    const auto* team = get("m_iTeamNum");
    const auto* pawn = get("m_hPlayerPawn");
    PlayerInfoRow row;
    if (steamid) row.steamid = std::get<uint64_t>(steamid->storage());
    if (name) row.name = std::get<std::string>(name->storage());
    // Takes whichever number type the library stored; a value that is not a number gives team 0.
    if (team) row.team_number = std::visit([](auto x) -> uint32_t {
      if constexpr (std::is_arithmetic_v<decltype(x)>) return static_cast<uint32_t>(x);
      else return 0;
    }, team->storage());
    // Filled before the keep test below, so a controller without a pawn can still give its name to
    // an event.
    if (row.steamid && row.name) run.name_by_steamid[*row.steamid] = *row.name;
    // A missing or non-numeric handle becomes 0x3FFF, the same as a handle that points at nothing.
    const uint32_t handle = pawn ? std::visit([](auto x) -> uint32_t {
      if constexpr (std::is_arithmetic_v<decltype(x)>) return static_cast<uint32_t>(x);
      else return 0x3FFF;
    }, pawn->storage()) : 0x3FFF;
    // The low 14 bits are the entity index, and all ones mean no entity: 0x10064 gives 100 and is
    // kept, 0xFFFFFFFF gives 0x3FFF and is dropped. Steamid 0 and team 1 are dropped as well; an
    // absent team is not.
    const bool kept = (handle & 0x3FFF) != 0x3FFF && !(row.steamid && *row.steamid == 0) &&
                      !(row.team_number && *row.team_number == 1);
    if (kept && row.steamid) run.kept_controllers.push_back(row);
  }
  return run;
}

// The tests share these settings and choose only the mode, so a difference between two runs comes
// from the mode. "all" stands first in the list, as it must to match every name.
ParseSettings events_settings(SecondPassMode mode) {
  ParseSettings s;
  s.lookup_table = &field_path_lookup_table();
  s.wanted_events = {"all"};
  s.parse_entities = true;
  s.option_6 = true;
  s.second_pass_mode = mode;
  return s;
}

// Runs every test once per recording, the parameter being the recording's name. Skipping in SetUp
// also keeps the test body from running, so `demo_` is never used unfilled.
class RecordedEvents : public ::testing::TestWithParam<std::string> {
 protected:
  void SetUp() override {
    if (!kestrix::testing::recording_exists(GetParam())) GTEST_SKIP() << "recording absent";
    demo_ = kestrix::testing::read_file(kestrix::testing::recording_path(GetParam()));
  }
  std::vector<uint8_t> demo_;
};

// The names the message handlers record for the user and network messages present.
std::set<std::string> message_event_names(const std::string& path) {
  // A set, since a name is listed once however many messages carry it. These texts must equal the
  // names the handlers pass to record_event_name.
  std::set<std::string> names;
  kestrix::testing::walk_packet_messages(path, {kDemPacket, kDemSignonPacket}, [&](uint32_t, uint32_t id, std::span<const uint8_t>) {
    switch (id) {
      case tessel::proto::net_SetConVar: names.insert("server_cvar"); break;
      case tessel::proto::UM_SayText: names.insert("server_message"); break;
      case tessel::proto::UM_SayText2: names.insert("chat_message"); break;
      case tessel::proto::CS_UM_ServerRankUpdate: names.insert("rank_update"); break;
      case tessel::proto::GE_FireBulletsId: names.insert("fire_bullets"); break;
      case tessel::proto::GE_PlayerBulletHitId: names.insert("player_bullet_hit"); break;
      // Item drops and end-of-match data end up here: their handlers fill records and note no
      // event name.
      default: break;
    }
  });
  return names;
}

TEST_P(RecordedEvents, GameEventRowsMatchTheLibrarysEventsKeyByKey) {
  const LibraryRun library = run_library(demo_);
  auto out = run_parse(events_settings(SecondPassMode::Single), demo_);
  ASSERT_TRUE(out.has_value()) << out.error().display();

  std::map<std::string, size_t> library_counts, our_counts;
  std::vector<const LibraryEvent*> expected;
  for (const LibraryEvent& e : library.events) {
    ++library_counts[e.name];
    // Neither name is compared: player_connect never becomes a row, and server_cvar rows come from
    // net_SetConVar messages.
    if (e.name != "player_connect" && e.name != "server_cvar") expected.push_back(&e);
  }
  std::vector<const EventRow*> rows;
  for (const EventRow& row : out->events) {
    // Rows made from other messages, such as chat or rank updates, have names the library never
    // met as game events. What remains pairs with `expected` by index, so order is checked too.
    if (library_counts.count(row.name) == 0 || row.name == "server_cvar") continue;
    ++our_counts[row.name];
    rows.push_back(&row);
  }
  EXPECT_EQ(our_counts.count("player_connect"), 0u);
  ASSERT_EQ(rows.size(), expected.size());
  static const std::set<std::string> kPlayerKeys = {"userid", "victim", "attacker", "assister",
                                                    "userid_pawn", "victim_pawn", "attacker_pawn", "assister_pawn"};
  // Counts the players found by name, so that a run in which nobody resolves does not pass
  // unnoticed.
  size_t resolved = 0;
  for (size_t i = 0; i < rows.size(); ++i) {
    const EventRow& row = *rows[i];
    const LibraryEvent& e = *expected[i];
    SCOPED_TRACE(e.name + " #" + std::to_string(i));
    ASSERT_EQ(row.name, e.name);
    EXPECT_EQ(static_cast<uint32_t>(row.tick), e.tick);
    for (const auto& [key, text] : e.keys) {
      const EventField* field = find_event_field(row.fields, key);
      if (kPlayerKeys.count(key) != 0) {
        // The raw key has to be gone. Its "_pawn" form leads to no fields of its own, so there is
        // nothing more to check for it.
        EXPECT_EQ(field, nullptr) << key << " stays in the row";
        if (key.ends_with("_pawn")) continue;
        // A user id names the player whose "userinfo" record has a xuid and whose
        // controller carries it.
        const std::string prefix = key == "userid" ? "user" : key;
        const EventField* name = find_event_field(row.fields, prefix + "_name");
        const EventField* steamid = find_event_field(row.fields, prefix + "_steamid");
        ASSERT_NE(name, nullptr) << prefix;
        ASSERT_NE(steamid, nullptr) << prefix;
        // Skips the four characters "I32("; stoi then stops at the bracket, so "I32(44)" gives 44.
        const int32_t user_id = std::stoi(text.substr(4));
        std::optional<std::string> want_steamid, want_name;
        // An event may carry only the low byte of the user id: 300 & 0xFF is 44. Ids are tried in
        // rising order and the first match ends the search, even when no controller has its xuid;
        // both wanted values then stay empty.
        for (const auto& [id, xuid] : library.xuid_by_user_id)
          if ((id & 0xFF) == user_id || id == user_id) {
            if (const auto it = library.name_by_steamid.find(xuid); it != library.name_by_steamid.end()) {
              want_steamid = std::to_string(xuid);
              want_name = it->second;
            }
            break;
          }
        // The steamid is expected as a string, not as a U64.
        EXPECT_EQ(row_value_text(steamid->value), want_steamid ? "String(" + *want_steamid + ")" : "None");
        EXPECT_EQ(row_value_text(name->value), want_name ? "String(" + *want_name + ")" : "None");
        resolved += want_name ? 1 : 0;
        continue;
      }
      ASSERT_NE(field, nullptr) << key;
      // The library holds the group's number and the row its name, so the texts cannot be equal
      // and only the kind is checked.
      if (key == "hitgroup") {
        EXPECT_EQ(field->value->kind(), VariantKind::String) << "hit groups by name";
        continue;
      }
      EXPECT_EQ(row_value_text(field->value), text) << key;
    }
    const EventField* tick = find_event_field(row.fields, "tick");
    ASSERT_NE(tick, nullptr);
    EXPECT_EQ(row_value_text(tick->value), "I32(" + std::to_string(row.tick) + ")");
  }
  for (const auto& [name, count] : library_counts) {
    if (name == "player_connect" || name == "server_cvar") continue;
    // operator[] gives 0 for a name without rows, so a lost event shows up as a wrong count.
    EXPECT_EQ(our_counts[name], count) << name;
  }
  // Fixed counts catch what the comparison cannot: both readers missing the same events.
  if (GetParam() == "14090") {
    EXPECT_EQ(our_counts["player_hurt"], 12u);
    EXPECT_EQ(our_counts["player_death"], 2u);
    EXPECT_GT(resolved, 0u) << "the host's events resolve";
  }
  if (GetParam() == "14150_ag2") {
    EXPECT_EQ(our_counts["weapon_fire"], 22u);
    EXPECT_EQ(our_counts["player_hurt"], 7u);
  }
}

TEST_P(RecordedEvents, ListedEventNamesAreTheEventsMet) {
  ParseSettings s = events_settings(SecondPassMode::ParallelWhenSafe);
  s.parse_entities = false;  // as list_game_events asks
  auto out = run_parse(s, demo_);
  ASSERT_TRUE(out.has_value()) << out.error().display();
  const LibraryRun library = run_library(demo_);
  std::set<std::string> expected = message_event_names(kestrix::testing::recording_path(GetParam()));
  // player_connect and server_cvar are not left out here, because a name is noted even when its
  // event makes no row.
  for (const LibraryEvent& e : library.events) expected.insert(e.name);
  // Compared as sets, so neither the order nor repeats in the output matter.
  const std::set<std::string> ours(out->game_event_names.begin(), out->game_event_names.end());
  EXPECT_EQ(ours, expected);
}

TEST_P(RecordedEvents, PlayerRecordsAreTheKeptControllers) {
  const LibraryRun library = run_library(demo_);
  auto out = run_parse(events_settings(SecondPassMode::ParallelWhenSafe), demo_);
  ASSERT_TRUE(out.has_value()) << out.error().display();
  // Keyed by steamid: of two controllers with the same one the later stays, and the walk below
  // runs in rising steamid order, which the output has to follow.
  std::map<uint64_t, PlayerInfoRow> expected;
  for (const PlayerInfoRow& row : library.kept_controllers)
    if (*row.steamid != 0) expected[*row.steamid] = row;
  // An ASSERT, because the loop below indexes player_infos by the expected count.
  ASSERT_EQ(out->player_infos.size(), expected.size());
  size_t i = 0;
  for (const auto& [steamid, row] : expected) EXPECT_EQ(out->player_infos[i++], row);
  EXPECT_FALSE(expected.empty()) << "the host keeps a record";
}

TEST_P(RecordedEvents, SingleAndParallelSegmentsAgree) {
  auto single = run_parse(events_settings(SecondPassMode::Single), demo_);
  auto multi = run_parse(events_settings(SecondPassMode::Parallel), demo_);
  ASSERT_TRUE(single.has_value()) << single.error().display();
  ASSERT_TRUE(multi.has_value()) << multi.error().display();
  // The same rows; only the parallel mode's first-connect clean-up moves some of them.
  dedup_first_connect_events(single->events);
  EXPECT_EQ(single->events, multi->events);
  EXPECT_EQ(single->player_infos, multi->player_infos);
  EXPECT_EQ(single->skins, multi->skins);
  EXPECT_EQ(single->voice_records, multi->voice_records);
  EXPECT_EQ(single->game_event_names, multi->game_event_names);
  // Two empty results would also agree, so a minimum of rows is asked for.
  EXPECT_GT(single->events.size(), 10u);
}

// The recording's name also becomes the test's suffix, so it may hold only letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(Recordings, RecordedEvents, ::testing::ValuesIn(kestrix::testing::recording_names()),
                         [](const auto& info) { return info.param; });

}  // namespace
}  // namespace kestrix::second_pass
