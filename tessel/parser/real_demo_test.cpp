// Runs the real recordings to their end and checks what they are known to contain.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "tessel/event/game_event.h"
#include "tessel/parser/parser.h"
#include "tessel/proto/messages/demo_messages.h"
#include "tessel/proto/messages/network_base_messages.h"
#include "tessel/proto/wire/decoder.h"
#include "tessel/stream/reader/demo_frame.h"
#include "tests/support/recordings_dir.h"

namespace tessel::parser {
namespace {

std::string demo_path(const std::string& name) { return vantora::testing::recordings_dir() + "/" + name; }

// Collects what the checks below look at.
class RecordingProbe : public Observer {
 public:
  Interests interests() const override {
    return Interests::DEMO_MESSAGE | Interests::BASE_GAME_EVENT | Interests::TICK_START | Interests::TICK_END |
           Interests::ENTITY_STATE | Interests::ENTITY_EVENTS | Interests::STRING_TABLE_STATE |
           Interests::STRING_TABLE_ENTRIES | Interests::REPLAY_END;
  }

  CallbackResult on_demo_command(const Context&, uint32_t command, std::span<const uint8_t> payload) override {
    ++frames;
    if (command == stream::kDemFileHeader) {
      proto::CDemoFileHeader header;
      if (!proto::decode(payload, header).has_value()) return CallbackError("file header does not decode");
      if (header.map_name) map_name = header.map_name->str();
    }
    return {};
  }
  CallbackResult on_tick_start(const Context& ctx) override {
    if (last_tick_start && ctx.tick <= *last_tick_start) ++non_monotonic;
    last_tick_start = ctx.tick;
    ++tick_starts;
    return {};
  }
  CallbackResult on_tick_end(const Context&) override {
    ++tick_ends;
    return {};
  }
  CallbackResult on_game_event(const Context&, const event::GameEvent& e) override {
    ++events[std::string(e.name())];
    if (e.definition() == nullptr) ++undeclared_events;
    return {};
  }
  CallbackResult on_entity(const Context& ctx, EntityEvent kind, const entity::Entity& e) override {
    ++entity_events[static_cast<int>(kind)];
    if (kind != EntityEvent::Deleted) {
      // The entity's class must be one of the demo's classes.
      auto cls = ctx.classes.get_by_name(e.entity_class->name);
      if (!cls.has_value() || (*cls)->serializer != e.entity_class->serializer) ++foreign_classes;
    }
    return {};
  }
  CallbackResult on_string_table(const Context&, const string_table::StringTable& table,
                                 std::span<const int32_t> indexes) override {
    table_entries[table.name()] += indexes.size();
    return {};
  }
  CallbackResult on_stop(const Context&) override {
    ++stops;
    return {};
  }

  uint64_t frames = 0, tick_starts = 0, tick_ends = 0, non_monotonic = 0, stops = 0;
  uint64_t undeclared_events = 0, foreign_classes = 0;
  std::optional<uint32_t> last_tick_start;
  std::string map_name;
  std::map<std::string, int> events;
  std::map<int, uint64_t> entity_events;
  std::map<std::string, uint64_t> table_entries;
};

struct Player {
  std::string name;
  uint64_t xuid = 0;
};

std::vector<Player> players_of(const Context& ctx) {
  std::vector<Player> out;
  const string_table::StringTable* table = ctx.string_tables.find("userinfo");
  if (table == nullptr) return out;
  for (const auto& row : table->rows()) {
    if (!row.value || row.value->empty()) continue;
    proto::CMsgPlayerInfo info;
    if (!proto::decode(std::span<const uint8_t>(*row.value), info).has_value()) continue;
    out.push_back(Player{info.name ? info.name->str() : std::string(), info.xuid.value_or(0)});
  }
  return out;
}

struct DemoCase {
  const char* file;
  const char* map;
  uint32_t ticks;                     // the last tick, which the file info also gives
  std::map<std::string, int> events;  // exact counts of these events
  bool deathmatch;                    // the rules hold the deathmatch game-mode object
};

void PrintTo(const DemoCase& c, std::ostream* os) { *os << c.file; }

class RealDemo : public testing::TestWithParam<DemoCase> {};

TEST_P(RealDemo, RunsToTheEndAndDecodesEverything) {
  const DemoCase& c = GetParam();
  const std::string path = demo_path(c.file);
  if (!std::filesystem::exists(path)) GTEST_SKIP() << "recording not present: " << path;

  auto parser = Parser::from_file(path);
  ASSERT_TRUE(parser.has_value()) << parser.error().display();
  auto probe = parser->add_observer(RecordingProbe());
  Status run = parser->run_to_end();
  ASSERT_TRUE(run.has_value()) << run.error().display() << " at tick " << parser->context().tick;

  const Context& ctx = parser->context();
  auto p = probe->borrow();
  EXPECT_EQ(p->map_name, c.map);
  EXPECT_EQ(p->stops, 1u);
  EXPECT_EQ(p->non_monotonic, 0u);
  EXPECT_EQ(ctx.tick, c.ticks);
  EXPECT_EQ(ctx.replay_info.playback_ticks.value_or(0), static_cast<int32_t>(c.ticks));
  EXPECT_EQ(p->tick_ends, p->tick_starts);
  EXPECT_EQ(p->undeclared_events, 0u);
  for (const auto& [name, count] : c.events) {
    SCOPED_TRACE(name);
    EXPECT_EQ(p->events.count(name) ? p->events.at(name) : 0, count);
  }

  // Schema: every class is bound to a serializer; every live entity's class exists.
  ASSERT_GT(ctx.classes.size(), 0u);
  for (const auto& cls : ctx.classes.classes_by_id()) EXPECT_NE(cls->serializer, nullptr) << cls->name;
  EXPECT_EQ(p->foreign_classes, 0u);
  size_t live = 0;
  for (const auto& e : ctx.entities.iter()) {
    ++live;
    EXPECT_LT(static_cast<size_t>(e.entity_class->id), ctx.classes.size());
  }
  EXPECT_GT(live, 0u);
  EXPECT_GT(p->entity_events.count(static_cast<int>(EntityEvent::Created)), 0u);
  EXPECT_GT(p->entity_events.count(static_cast<int>(EntityEvent::Updated)), 0u);

  // The rules' game-mode pointer selects its type by a 1-based index into the listed types;
  // the deathmatch object's fields only resolve when that choice is right.
  auto rules = ctx.entities.get_by_class_name("CCSGameRulesProxy");
  ASSERT_TRUE(rules.has_value());
  auto dm_bonus = (*rules)->get_property("m_pGameRules.m_pGameModeRules.m_flDMBonusStartTime");
  EXPECT_EQ(dm_bonus.has_value(), c.deathmatch);
  auto freeze = (*rules)->get_property("m_pGameRules.m_bFreezePeriod");
  ASSERT_TRUE(freeze.has_value());
  EXPECT_EQ(**freeze, entity::FieldValue(!c.deathmatch));  // the regular game sits in freeze time

  // Simulation times are server ticks times the tick interval: whole ticks, never ahead of
  // the last network tick.
  size_t simtimes = 0;
  for (const auto& e : ctx.entities.iter()) {
    auto v = e.get_property("m_flSimulationTime");
    if (!v.has_value()) continue;
    const float ticks = std::get<float>((*v)->storage()) / ctx.tick_interval;
    EXPECT_EQ(ticks, std::floor(ticks)) << e.entity_class->name;
    EXPECT_LE(ticks, static_cast<float>(ctx.net_tick)) << e.entity_class->name;
    ++simtimes;
  }
  EXPECT_GT(simtimes, 0u);

  // Entity data decodes exactly: nothing left over after the entries, nothing missing.
  const EntityDecodeStats& stats = parser->entity_decode_stats();
  EXPECT_GT(stats.messages, 0u);
  EXPECT_EQ(stats.messages_with_trailing_bits, 0u) << "max trailing bits " << stats.max_trailing_bits;

  // Players: the listen-server host with his SteamID; bots (the recorder among them) with 0.
  const auto players = players_of(ctx);
  ASSERT_EQ(players.size(), 11u);
  EXPECT_EQ(players[0].name, "Partridge");
  EXPECT_EQ(players[0].xuid, 76561197966986733ull);
  size_t bots = 0, recorders = 0;
  for (size_t i = 1; i < players.size(); ++i) {
    EXPECT_FALSE(players[i].name.empty());
    EXPECT_EQ(players[i].xuid, 0u) << players[i].name;
    ++bots;
    if (players[i].name == "DemoRecorder") ++recorders;
  }
  EXPECT_EQ(bots, 10u);
  EXPECT_EQ(recorders, 1u);
}

INSTANTIATE_TEST_SUITE_P(
    Recordings, RealDemo,
    testing::Values(DemoCase{"14090.dem",
                             "cs_italy",
                             572,
                             {{"player_hurt", 12}, {"player_death", 2}, {"begin_new_match", 1}, {"weapon_fire", 42}},
                             true},
                    DemoCase{"14150_ag2.dem",
                             "de_train",
                             154,
                             {{"weapon_fire", 22}, {"player_hurt", 7}, {"weapon_zoom", 8}, {"player_death", 0}},
                             true},
                    DemoCase{"14132.dem", "de_ancient", 125, {{"player_hurt", 0}, {"weapon_fire", 0}}, false}),
    [](const testing::TestParamInfo<DemoCase>& info) {
      std::string name = info.param.file;
      return name.substr(0, name.find('.'));
    });

// Flipped bits anywhere in a recording must end the run with a data error, never a crash
// or an out-of-bounds access (the sanitizer build checks the latter), and a run that still
// succeeds leaves a consistent model.
TEST(CorruptedRecording, EndsWithADataErrorOrAConsistentModel) {
  const std::string path = demo_path("14132.dem");
  if (!std::filesystem::exists(path)) GTEST_SKIP() << "recording not present: " << path;
  std::ifstream in(path, std::ios::binary);
  const std::vector<uint8_t> original((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  ASSERT_GT(original.size(), 1000u);

  size_t failed = 0;
  for (uint32_t seed = 0; seed < 12; ++seed) {
    SCOPED_TRACE(seed);
    std::mt19937 rng(seed);
    std::vector<uint8_t> bytes = original;
    for (int i = 0; i < 4; ++i) bytes[16 + rng() % (bytes.size() - 16)] ^= static_cast<uint8_t>(1u << (rng() % 8));
    auto parser = Parser::from_bytes(bytes);
    if (!parser.has_value()) {
      ++failed;
      continue;
    }
    parser->add_observer(RecordingProbe());
    Status run = parser->run_to_end();
    if (!run.has_value()) {
      ++failed;
      EXPECT_NE(run.error().kind(), ErrorKind::ObserverError) << run.error().display();
      continue;
    }
    for (const auto& e : parser->context().entities.iter())
      EXPECT_LT(static_cast<size_t>(e.entity_class->id), parser->context().classes.size());
  }
  EXPECT_GT(failed, 0u);  // flipped bits are noticed, not silently absorbed
}

}  // namespace
}  // namespace tessel::parser
