// Builder demos parsed by the project's parser: the model at the end (entities with every
// field, string tables, game events, context numbers) equals the builder's truth under every
// encoding switch.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "tessel/entity/entity.h"
#include "tessel/event/game_event.h"
#include "tessel/parser/parser.h"
#include "tessel/proto/messages/network_base_messages.h"
#include "tessel/proto/wire/decoder.h"
#include "tessel/string_table/string_table.h"
#include "tests/support/demo_builder/demo_builder.h"
#include "tests/support/demo_builder/entity_encoder.h"
#include "tests/support/demo_builder/scenarios.h"

namespace vantora::testing {
namespace {

using tessel::parser::CallbackResult;
using tessel::parser::Context;
using tessel::parser::EntityEvent;
using tessel::parser::Interests;

// Tallies what the parser reports during a run. Each callback returns a default result and only
// adds to the public fields, which the tests read once the run is over.
class Recorder final : public tessel::parser::Observer {
 public:
  Interests interests() const override {
    // ENTITY_STATE and STRING_TABLE_STATE have no callback in this class; the tests read that
    // state from the parser's context after the run.
    return Interests::ENTITY_STATE | Interests::ENTITY_EVENTS | Interests::BASE_GAME_EVENT |
           Interests::STRING_TABLE_STATE | Interests::REPLAY_END | Interests::SVC_MESSAGE | Interests::CS2_USER_MESSAGE;
  }
  CallbackResult on_entity(const Context&, EntityEvent event, const tessel::entity::Entity&) override {
    // A missing key starts at zero, so the first event of a kind counts as 1.
    ++entity_events[static_cast<int>(event)];
    return {};
  }
  CallbackResult on_game_event(const Context&, const tessel::event::GameEvent& event) override {
    events.emplace_back(event.name());
    // Keeps the debug text of the new name, not the value itself, so the expected side must be
    // printed the same way. A later rename overwrites an earlier one, and an event without the key
    // leaves the text unchanged.
    if (event.name() == "player_changename") {
      auto value = event.get_value("newname");
      if (value.has_value()) renamed_to = (*value)->debug();
    }
    return {};
  }
  CallbackResult on_svc_message(const Context&, uint32_t type, std::span<const uint8_t>) override {
    ++svc[type];
    return {};
  }
  CallbackResult on_cs2_user_message(const Context&, uint32_t type, std::span<const uint8_t>) override {
    ++user_messages[type];
    return {};
  }
  CallbackResult on_stop(const Context&) override {
    ++stops;
    return {};
  }

  std::map<int, uint64_t> entity_events;
  std::vector<std::string> events;
  std::string renamed_to;
  std::map<uint32_t, uint64_t> svc;
  std::map<uint32_t, uint64_t> user_messages;
  int stops = 0;
};

// Lists event names tick by tick in script order. Tests compare the whole vector with
// Recorder::events, so a lost, extra or reordered event fails.
std::vector<std::string> scripted_events(const DemoScript& script) {
  std::vector<std::string> names;
  for (const TickScript& t : script.ticks)
    for (const GameEventSpec& e : t.events) names.push_back(e.name);
  return names;
}

// Compares in both directions: the occupied slots are counted first, then each expected entity is
// looked up by its index. A failed ASSERT leaves only this function, and the calling test carries
// on.
void compare_entities(const Context& ctx, const DemoTruth& truth) {
  EXPECT_EQ(ctx.class_id_width, truth.class_id_width);
  // Without this, an empty truth would skip the loop below and leave the fields unchecked.
  ASSERT_FALSE(truth.entities.empty());

  size_t occupied = 0;
  // Scans the full slot range, because the loop over the truth cannot notice an entity that the
  // parser has and the builder does not expect.
  for (uint32_t i = 0; i < PacketEntitiesEncoder::kSlotCount; ++i) {
    auto e = ctx.entities.get_by_index(i);
    if (e.has_value()) ++occupied;
  }
  EXPECT_EQ(occupied, truth.entities.size());
  for (const DemoTruth::Entity& expected : truth.entities) {
    SCOPED_TRACE(expected.class_name + " #" + std::to_string(expected.index));
    auto entity = ctx.entities.get_by_index(expected.index);
    ASSERT_TRUE(entity.has_value());
    EXPECT_EQ((*entity)->entity_class->name, expected.class_name);
    EXPECT_EQ((*entity)->serial, expected.serial);
    // Flattens the parsed state into a map from field name to value, keyed like the truth's
    // fields.
    const auto actual = named_values((*entity)->serializer(), (*entity)->state);
    EXPECT_FALSE(expected.fields.empty());
    // Equal sizes together with the lookups below mean equal sets of names. It is an EXPECT so
    // that the loop can still name the missing field.
    EXPECT_EQ(actual.size(), expected.fields.size());
    for (const auto& [name, value] : expected.fields) {
      auto it = actual.find(name);
      ASSERT_NE(it, actual.end()) << name;
      // Values are compared as debug text, so a difference shows only if it is printed.
      EXPECT_EQ(it->second.debug(), value.debug()) << name;
    }
  }
}

// Parses `bytes` and checks the final model against `truth`; returns what the observer saw.
Recorder parse_and_compare(const std::vector<uint8_t>& bytes, const DemoTruth& truth) {
  auto parser = tessel::parser::Parser::from_bytes(bytes);
  EXPECT_TRUE(parser.has_value()) << parser.error().display();
  // ASSERT cannot be used in a function that returns a value, so a failed open is recorded above
  // and an empty Recorder goes back.
  if (!parser.has_value()) return {};
  auto recorder = parser->add_observer(Recorder{});
  auto run = parser->run_to_end();
  EXPECT_TRUE(run.has_value()) << run.error().display();
  // Runs even after a failed parse, which also shows how far the model got.
  compare_entities(parser->context(), truth);
  // Returns a copy, since the parser is local to this function.
  return *recorder->borrow();
}

TEST(DemoBuilderParser, EncodingSwitchesParseToTheSameTruth) {
  struct Case {
    const char* name;
    BuildOptions options;
  };
  // Every case starts from the default options and changes only what its name says. The size must
  // cover the highest index assigned below.
  std::vector<Case> cases(8);
  cases[0].name = "defaults";
  cases[1].name = "key history and compressed values";
  cases[1].options.string_tables = {true, true, 16};
  cases[2].name = "compressed create data";
  cases[2].options.compress_create_data = true;
  cases[3].name = "visibility bits";
  cases[3].options.pvs_vis_bits = true;
  cases[4].name = "every frame compressed";
  cases[4].options.compression = FrameCompression::All;
  cases[5].name = "no string-tables frame, no full packet";
  cases[5].options.string_tables_frame = false;
  cases[5].options.full_packet_after_first_tick = false;
  cases[6].name = "no net ticks, nothing compressed";
  cases[6].options.net_tick_messages = false;
  cases[6].options.compression = FrameCompression::None;
  cases[7].name = "field paths as codec transitions only";
  cases[7].options.path_encoding = PathEncoding::Transitions;
  const DemoScript script = small_match();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto built = build_demo(script, c.options);
    ASSERT_TRUE(built.has_value()) << built.error().display();
    // Checks that the switch really took effect: the counter must be above zero exactly when the
    // option is on. Otherwise a case could pass without exercising its encoding.
    EXPECT_EQ(built->truth.key_back_references > 0, c.options.string_tables.key_history);
    EXPECT_EQ(built->truth.compressed_values > 0, c.options.string_tables.compress_values);
    Recorder r = parse_and_compare(built->bytes, built->truth);
    EXPECT_EQ(r.events, scripted_events(script));
    EXPECT_EQ(r.stops, 1);
  }
}

// Checks literal values instead of the builder's truth, so a mistake shared by builder and parser
// would still show. The new name must appear in three places: the controller entity, the userinfo
// row and the rename event.
TEST(DemoBuilderParser, SmallMatchCarriesNamesPhasesAndUserCommands) {
  const DemoScript script = small_match();
  auto built = build_demo(script);
  ASSERT_TRUE(built.has_value());
  auto parser = tessel::parser::Parser::from_bytes(built->bytes);
  ASSERT_TRUE(parser.has_value());
  auto recorder = parser->add_observer(Recorder{});
  ASSERT_TRUE(parser->run_to_end().has_value());
  const Context& ctx = parser->context();
  EXPECT_EQ(ctx.game_build, 10498u);
  EXPECT_EQ(ctx.replay_info.playback_ticks.value_or(0), 320);

  auto renamed = ctx.entities.get_by_index(MatchLayout::kController + 2);
  ASSERT_TRUE(renamed.has_value());
  auto name = (*renamed)->get_property("m_iszPlayerName");
  ASSERT_TRUE(name.has_value());
  EXPECT_EQ((*name)->debug(), FieldValue(std::string("Cobalt Blue")).debug());
  auto rules = ctx.entities.get_by_index(MatchLayout::kRulesProxy);
  ASSERT_TRUE(rules.has_value());
  auto phase = (*rules)->get_property("m_pGameRules.m_gamePhase");
  ASSERT_TRUE(phase.has_value());
  EXPECT_EQ((*phase)->debug(), FieldValue(int32_t{5}).debug());
  auto sky = ctx.entities.get_by_class_name("CEnvSky");
  ASSERT_TRUE(sky.has_value());
  auto brightness = (*sky)->get_property("m_flBrightnessScale");  // from the instance baseline only
  ASSERT_TRUE(brightness.has_value());
  EXPECT_EQ((*brightness)->debug(), FieldValue(1.0f).debug());

  auto userinfo = ctx.string_tables.get_by_name("userinfo");
  ASSERT_TRUE(userinfo.has_value());
  auto row = (*userinfo)->get_row(2);
  ASSERT_TRUE(row.has_value());
  // The row's value is a pointer and is dereferenced for decoding below, so null has to stop the
  // test here.
  ASSERT_NE((*row)->value, nullptr);
  tessel::proto::CMsgPlayerInfo info;
  ASSERT_TRUE(tessel::proto::decode(std::span<const uint8_t>(*(*row)->value), info).has_value());
  EXPECT_EQ(info.name->str(), "Cobalt Blue");
  EXPECT_EQ(info.xuid.value_or(0), 76561198000000003ull);

  Recorder r = *recorder->borrow();
  // Built as an EventValue, not a FieldValue, to match how the recorder printed it.
  EXPECT_EQ(r.renamed_to, tessel::event::EventValue(std::string("Cobalt Blue")).debug());
  // The 320 playback ticks checked above, divided by 4, give 80.
  EXPECT_EQ(r.svc[76], 80u);            // user commands every fourth tick
  EXPECT_EQ(r.user_messages[375], 1u);  // end-of-match data
  EXPECT_GT(r.entity_events[static_cast<int>(EntityEvent::Deleted)], 0u);
}

TEST(DemoBuilderParser, ZooAndDeathmatchRoundTripEveryFieldKind) {
  for (bool deathmatch : {false, true}) {
    SCOPED_TRACE(deathmatch ? "deathmatch" : "zoo");
    // The same loop body serves both scripts; the return value is dropped below because the
    // comparison reports its own failures.
    const DemoScript script = deathmatch ? small_match(true) : schema_zoo();
    auto built = build_demo(script);
    ASSERT_TRUE(built.has_value()) << built.error().display();
    parse_and_compare(built->bytes, built->truth);
  }
}

TEST(DemoBuilderParser, BaselineUpdateChangesLaterCreates) {
  DemoScript script = schema_zoo();
  const std::vector<FieldAssign> baseline = {{"m_nS32", FieldValue(int32_t{99}), 0},
                                             {"m_szName", FieldValue(std::string("from the new baseline")), 0}};
  // The delta is made against an empty state, so it holds just these two fields.
  auto value = encode_class_delta(script, "CVantoraZoo", baseline);
  ASSERT_TRUE(value.has_value()) << value.error().display();
  // The baseline row changes in tick 5 and the entity is created in tick 6. In the opposite order
  // the create would still start from the earlier baseline.
  script.ticks.push_back({5, {{"instancebaseline", {{std::string("0"), *value, -1}}}}, {}, {}, {}, {}, false});
  // The create assigns no fields, so whatever slot 7 holds comes from the baseline.
  script.ticks.push_back({6, {}, {{EntityOpKind::Create, 7, "CVantoraZoo", 80, {}}}, {}, {}, {}, false});
  auto built = build_demo(script);
  ASSERT_TRUE(built.has_value()) << built.error().display();
  const DemoTruth::Entity* created = nullptr;
  // Searches by slot index, because a position in the vector is not a slot number.
  for (const auto& e : built->truth.entities)
    if (e.index == 7) created = &e;
  ASSERT_NE(created, nullptr);
  ASSERT_EQ(created->fields.size(), 2u);  // the new baseline replaced the class's first one
  EXPECT_EQ(created->fields.at("m_nS32").debug(), FieldValue(int32_t{99}).debug());
  // The lines above pin the builder's truth to literal values; this checks that the parser reaches
  // the same state.
  parse_and_compare(built->bytes, built->truth);
}

}  // namespace
}  // namespace vantora::testing
