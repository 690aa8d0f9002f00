/*
 * Tests how controllers and their pawns become report rows, using entity tables built in memory
 * instead of a parsed demo. The tests go from the inside out: field() turns one stored value into
 * a JSON scalar, controller_row() joins a controller to its pawn, Targets turns a series of ticks
 * into a log of changed rows, and report_json() prints rows as text. World supplies the linked
 * entities for the row and log tests, which then alter single fields or remove entities and check
 * what changes in the result.
 */
#include "dezi_zizozude_verizure/target_report/targets.h"

#include <gtest/gtest.h>

#include <memory>

#include "tessel/entity/container.h"
#include "tessel/entity/testing/schema_builder.h"

namespace dezi::target_report {
namespace {

using tessel::entity::Class;
using tessel::entity::Entities;
using tessel::entity::FieldValue;
using namespace tessel::entity::testing;

// The class is filled in while still mutable and handed out as a pointer to const, so entities
// that share it can't alter its name or serializer.
std::shared_ptr<const Class> make_class(std::string name, std::shared_ptr<tessel::entity::Serializer> s) {
  auto c = std::make_shared<Class>();
  c->name = std::move(name);
  c->serializer = std::move(s);
  return c;
}

// A table of controllers and pawns with the game's field names.
class World {
 public:
  // The controller and pawn serializers hold the fields that the tests set. CCSTeam has none of
  // them and serves only to occupy a pawn's slot with an entity of the wrong class.
  World()
      : controller_(make_class("CCSPlayerController",
                               serializer({leaf("m_iszPlayerName", "char[128]"), leaf("m_steamID", "uint64"),
                                           leaf("m_hPlayerPawn", "CHandle< CCSPlayerPawn >"),
                                           leaf("m_hPawn", "CHandle< CBasePlayerPawn >"),
                                           leaf("m_bControllingBot", "bool")}))),
        pawn_(make_class("CCSPlayerPawn",
                         serializer({leaf("m_hController", "CHandle< CBasePlayerController >"),
                                     leaf("m_lifeState", "uint8"), leaf("m_iHealth", "int32")}))),
        other_(make_class("CCSTeam", serializer({leaf("m_iScore", "int32")}))) {}

  // The two dereferences unwrap the result of create() and then the entity it refers to. Nothing
  // checks for failure, so a test has to pass an index and class that create() accepts.
  tessel::entity::Entity& add(uint32_t index, const std::shared_ptr<const Class>& cls, uint32_t serial) {
    return **entities.create(index, cls, serial, {});
  }
  // The name must exist in the serializer of the entity's class, because the looked-up path is
  // dereferenced without a check. The value's own kind is stored as given.
  static void set(tessel::entity::Entity& e, std::string_view name, FieldValue v) {
    e.state.set(*e.serializer().get_path(name), std::move(v));
  }
  // Controller `slot` driving pawn `pawn_index`, alive with 100 health.
  void player(uint32_t slot, uint32_t pawn_index, std::string name) {
    // Serials differ between controllers but are 3 for each pawn: player(1, 100, ...) gives
    // controller serial 11 and pawn serial 3. The tests that reuse slot 100 rely on that 3, adding
    // serial 4 for a stale handle and serial 3 again for a wrong class.
    auto& c = add(slot, controller_, 10 + slot);
    auto& p = add(pawn_index, pawn_, 3);
    set(c, "m_iszPlayerName", FieldValue(std::move(name)));
    set(c, "m_steamID", FieldValue(uint64_t{76561197960265728ull + slot}));
    set(c, "m_hPlayerPawn", FieldValue(p.handle()));
    set(c, "m_bControllingBot", FieldValue(false));
    set(p, "m_hController", FieldValue(c.handle()));
    set(p, "m_lifeState", FieldValue(uint8_t{0}));
    set(p, "m_iHealth", FieldValue(int32_t{100}));
  }
  // The reference is mutable, so a test can edit or clear the state of an entity in place between
  // two reads.
  tessel::entity::Entity& at(uint32_t index) { return entities.slot(index); }

  Entities entities;
  std::shared_ptr<const Class> controller_, pawn_, other_;
};

// m_value is a top-level field, while m_iHealth exists only below m_pSub. That makes a lookup of
// plain m_iHealth succeed only through the fallback to the last name component.
TEST(TargetsField, ConvertsKindsAndFallsBackToTheLastNameComponent) {
  auto inner = serializer({leaf("m_iHealth", "int32")});
  auto cls = make_class("CThing", serializer({leaf("m_value", "int32"), pointer("m_pSub", "CSub*", inner)}));
  struct Case {
    const char* name;
    FieldValue value;
    std::optional<JsonScalar> json;
  };
  // Unsigned 8, 16 and 32 bit values widen to int64_t, so 4294967295 stays a positive number.
  // Unsigned 64 bit values become decimal text, since 18446744073709551615 doesn't fit int64_t.
  // Signed kinds other than 32 bit, floats and vectors give no scalar.
  const Case cases[] = {
      {"boolean", FieldValue(true), JsonScalar(true)},
      {"string", FieldValue(std::string("Ace")), JsonScalar(std::string("Ace"))},
      {"signed 32", FieldValue(int32_t{-5}), JsonScalar(int64_t{-5})},
      {"unsigned 8", FieldValue(uint8_t{255}), JsonScalar(int64_t{255})},
      {"unsigned 16", FieldValue(uint16_t{65535}), JsonScalar(int64_t{65535})},
      {"unsigned 32", FieldValue(uint32_t{4294967295u}), JsonScalar(int64_t{4294967295})},
      {"unsigned 64 as text", FieldValue(uint64_t{18446744073709551615ull}), JsonScalar(std::string("18446744073709551615"))},
      {"float absent", FieldValue(1.5f), std::nullopt},
      {"vector absent", FieldValue(std::array<float, 3>{1, 2, 3}), std::nullopt},
      {"signed 8 absent", FieldValue(int8_t{1}), std::nullopt},
      {"signed 16 absent", FieldValue(int16_t{1}), std::nullopt},
      {"signed 64 absent", FieldValue(int64_t{1}), std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    tessel::entity::Entity e;
    e.entity_class = cls;
    e.index = 1;
    // m_value is declared int32, yet each case stores its own kind there. The expected results
    // therefore depend on the kind of the stored value and not on the declared type.
    e.state.set(*cls->serializer->get_path("m_value"), c.value);
    EXPECT_EQ(field(e, "m_value"), c.json);
  }
  tessel::entity::Entity e;
  e.entity_class = cls;
  e.index = 1;
  EXPECT_EQ(field(e, "m_value"), std::nullopt);  // no value yet
  EXPECT_EQ(field(e, "m_iHealth"), std::nullopt);
  e.state.set(*cls->serializer->get_path("m_pSub.m_iHealth"), FieldValue(int32_t{77}));
  EXPECT_EQ(field(e, "m_iHealth"), JsonScalar(int64_t{77}));       // found by its last component
  EXPECT_EQ(field(e, "m_pSub.m_iHealth"), JsonScalar(int64_t{77}));
  EXPECT_EQ(field(e, "Health"), std::nullopt);  // whole components only
}

// The first part checks a fully linked pair, where the Steam ID is the base plus the slot:
// 76561197960265728 + 1 ends in 729. The table then breaks one link or life condition at a time
// and checks which flags fall.
TEST(TargetsRow, PawnLookupChecksSlotSerialAndClass) {
  World w;
  w.player(1, 100, "Ace");
  TargetRow ok = controller_row(w.entities, w.at(1));
  EXPECT_EQ(ok.slot, 1u);
  EXPECT_EQ(ok.controller_handle, w.at(1).handle());
  EXPECT_EQ(ok.name, JsonScalar(std::string("Ace")));
  EXPECT_EQ(ok.steamid, JsonScalar(std::string("76561197960265729")));
  EXPECT_EQ(ok.pawn, std::optional<uint32_t>(100));
  EXPECT_EQ(ok.pawn_handle, std::optional<int64_t>(w.at(100).handle()));
  EXPECT_EQ(ok.reverse_handle, std::optional<int64_t>(w.at(1).handle()));
  EXPECT_TRUE(ok.alive && ok.body_known && ok.valid);
  EXPECT_FALSE(ok.takeover);

  struct Case {
    const char* name;
    // A captureless lambda converts to this plain function pointer, so each case carries its own
    // edit of the world.
    void (*change)(World&);
    bool pawn_found, alive, body_known, valid;
  };
  const Case cases[] = {
      {"dead by life state", [](World& w) { World::set(w.at(100), "m_lifeState", FieldValue(uint8_t{2})); },
       true, false, true, false},
      {"zero health", [](World& w) { World::set(w.at(100), "m_iHealth", FieldValue(int32_t{0})); }, true, false, true, false},
      {"negative health", [](World& w) { World::set(w.at(100), "m_iHealth", FieldValue(int32_t{-3})); }, true, false, true, false},
      {"no health value", [](World& w) { w.at(100).state = {}; World::set(w.at(100), "m_lifeState", FieldValue(uint8_t{0})); },
       true, false, false, false},
      {"points back elsewhere", [](World& w) { World::set(w.at(100), "m_hController", FieldValue(uint32_t{5})); },
       true, true, true, false},
      {"pawn slot freed", [](World& w) { w.entities.remove(100); }, false, false, false, false},
      {"pawn slot reused with another serial", [](World& w) { w.add(100, w.pawn_, 4); }, false, false, false, false},
      {"slot holds another class", [](World& w) { w.add(100, w.other_, 3); }, false, false, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case starts from a new world, because the edits remove or overwrite entities and would
    // otherwise carry over into the next case.
    World fresh;
    fresh.player(1, 100, "Ace");
    // The handle has to be read before the change, since some cases free or refill slot 100 and
    // the original pawn can't be asked afterwards.
    const int64_t handle = fresh.at(100).handle();
    c.change(fresh);
    TargetRow r = controller_row(fresh.entities, fresh.at(1));
    EXPECT_EQ(r.pawn_handle, std::optional<int64_t>(handle));  // always the handle the controller holds
    EXPECT_EQ(r.pawn.has_value(), c.pawn_found);
    EXPECT_EQ(r.alive, c.alive);
    EXPECT_EQ(r.body_known, c.body_known);
    EXPECT_EQ(r.valid, c.valid);
    // The reverse handle comes from the pawn's m_hController, so a row whose pawn wasn't found
    // can't have one.
    if (!c.pawn_found) {
      EXPECT_EQ(r.reverse_handle, std::nullopt);
    }
  }
}

// Controller 2 keeps m_hPlayerPawn on pawn 101 but takes over pawn 102 through m_hPawn. The row
// must follow the second handle while m_bControllingBot is true.
TEST(TargetsRow, BotTakeoverUsesThePawnField) {
  World w;
  w.player(2, 101, "Bee");
  w.player(3, 102, "Bot Cid");
  World::set(w.at(2), "m_bControllingBot", FieldValue(true));
  World::set(w.at(2), "m_hPawn", FieldValue(w.at(102).handle()));
  TargetRow r = controller_row(w.entities, w.at(2));
  EXPECT_TRUE(r.takeover);
  EXPECT_EQ(r.pawn, std::optional<uint32_t>(102));
  EXPECT_FALSE(r.valid);  // the bot's pawn points back at the bot's controller
  // Without m_bControllingBot the player pawn is used; a negative handle is none.
  w.at(3).state = {};
  // Clearing the state also drops the name, the Steam ID and the bot flag, which is why the row
  // below has null scalars and no takeover.
  World::set(w.at(3), "m_hPlayerPawn", FieldValue(int32_t{-1}));
  TargetRow none = controller_row(w.entities, w.at(3));
  EXPECT_FALSE(none.takeover);
  EXPECT_EQ(none.pawn_handle, std::nullopt);
  EXPECT_EQ(none.name, JsonScalar());
  EXPECT_EQ(none.steamid, JsonScalar());
}

// Walks one Targets object over the inclusive range 10 to 13. The steps depend on each other, as
// each tick is compared with the rows known from earlier ticks.
TEST(Targets, ChangeLogOverTheRange) {
  World w;
  w.player(1, 100, "Ace");
  w.player(2, 101, "Bee");
  w.add(70, w.controller_, 1);  // beyond slot 64: never reported
  Targets t(10, 13);
  EXPECT_EQ(t.interests().bits(), 0xC0u);

  t.tick_ended(9, w.entities);  // before the range
  EXPECT_FALSE(t.first_tick().has_value());
  t.tick_ended(10, w.entities);  // full snapshot
  ASSERT_EQ(t.rows().size(), 2u);
  EXPECT_EQ(t.rows()[0].slot, 1u);
  EXPECT_EQ(t.rows()[1].slot, 2u);
  EXPECT_EQ(t.rows()[1].tick, 10u);
  // Rows carry their tick, yet a new tick alone adds none. The comparison has to leave the tick
  // out, or every controller would be logged again here.
  t.tick_ended(11, w.entities);  // nothing changed
  EXPECT_EQ(t.rows().size(), 2u);

  World::set(w.at(101), "m_iHealth", FieldValue(int32_t{0}));
  // The row is taken before the removal, because the controller in slot 1 is needed to build it.
  // It serves as the reference for the keys that a vanished row keeps.
  const TargetRow before_leave = controller_row(w.entities, w.at(1));
  w.entities.remove(1);
  t.tick_ended(12, w.entities);
  // Two rows join the two from tick 10: slot 2, whose pawn fell to zero health, and slot 1, whose
  // controller is gone.
  ASSERT_EQ(t.rows().size(), 4u);
  EXPECT_EQ(t.rows()[2].slot, 2u);  // changed rows first, then the vanished ones
  EXPECT_FALSE(t.rows()[2].alive);
  TargetRow gone = t.rows()[3];
  EXPECT_EQ(gone.slot, 1u);
  EXPECT_EQ(gone.tick, 12u);
  EXPECT_FALSE(gone.valid || gone.alive || gone.takeover);
  EXPECT_EQ(gone.pawn, std::nullopt);
  EXPECT_TRUE(gone.body_known);  // other keys as they were
  EXPECT_EQ(gone.pawn_handle, before_leave.pawn_handle);
  EXPECT_EQ(gone.name, before_leave.name);

  t.tick_ended(13, w.entities);  // reported once only
  EXPECT_EQ(t.rows().size(), 4u);
  // Tick 14 lies past the end of the range, so the last tick below remains 13.
  t.tick_ended(14, w.entities);
  EXPECT_EQ(t.first_tick(), std::optional<uint32_t>(10));
  EXPECT_EQ(t.last_tick(), std::optional<uint32_t>(13));
}

// Compares the exact text, so key order, spacing and escaping all count. The first row leaves its
// reverse handle unset and the second keeps all defaults, which shows that absent values are
// written as null and their keys are not dropped.
TEST(Targets, ReportJsonIsCompactWithSortedKeys) {
  TargetRow r;
  r.alive = true;
  r.body_known = true;
  r.controller_handle = 163841;
  r.name = std::string("A \"q\"");
  r.pawn = 100;
  r.pawn_handle = 49252;
  r.slot = 1;
  r.steamid = std::string("76561197960265729");
  r.tick = 7;
  TargetRow empty;
  EXPECT_EQ(report_json(7, 9, {r, empty}),
            "{\"end\":9,\"rows\":[{\"alive\":true,\"bodyKnown\":true,\"controllerHandle\":163841,\"name\":\"A \\\"q\\\"\","
            "\"pawn\":100,\"pawnHandle\":49252,\"reverseHandle\":null,\"slot\":1,\"steamid\":\"76561197960265729\","
            "\"takeover\":false,\"tick\":7,\"valid\":false},{\"alive\":false,\"bodyKnown\":false,\"controllerHandle\":0,"
            "\"name\":null,\"pawn\":null,\"pawnHandle\":null,\"reverseHandle\":null,\"slot\":0,\"steamid\":null,"
            "\"takeover\":false,\"tick\":0,\"valid\":false}],\"start\":7,\"version\":1}");
  // Without rows the array is still written, as an empty one.
  EXPECT_EQ(report_json(1, 1, {}), "{\"end\":1,\"rows\":[],\"start\":1,\"version\":1}");
}

}  // namespace
}  // namespace dezi::target_report
