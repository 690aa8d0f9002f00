/*
 * Tests the entity table through its public lookups, and through direct slot access where a lookup
 * would hide a removed entity. The fixture supplies two classes with different ids and names, so
 * each test can tell which entity a search found. Expected handles are computed from serial and
 * index, which pins the bit layout as well as the lookup.
 */
#include "tessel/entity/container.h"

#include <gtest/gtest.h>

#include "tessel/entity/testing/schema_builder.h"

namespace tessel::entity {
namespace {

using stream::FieldPath;
using namespace testing;

std::shared_ptr<const Class> make_class(int32_t id, std::string name, std::shared_ptr<const Serializer> s) {
  auto c = std::make_shared<Class>();
  c->id = id;
  c->name = std::move(name);
  c->serializer = std::move(s);
  return c;
}

class EntitiesTest : public ::testing::Test {
 protected:
  // Runs before each test, and the fixture object is new for each one, so no slot filled by one
  // test is seen by another.
  void SetUp() override {
    auto s = serializer({leaf("m_iHealth", "int32"), var_array("m_hWeapons", "CUtlVector< CHandle< W > >"),
                         leaf("m_flSpeed", "float32")});
    pawn_ = make_class(3, "CCSPlayerPawn", s);
    team_ = make_class(7, "CCSTeam", serializer({leaf("m_iScore", "int32")}));
  }
  // Reports a failed create as a test failure and returns null, sparing the tests from unwrapping
  // the Result.
  Entity* create(uint32_t index, std::shared_ptr<const Class> cls, uint32_t serial, FieldState state = {}) {
    auto r = entities_.create(index, std::move(cls), serial, std::move(state));
    EXPECT_TRUE(r.has_value());
    return r.has_value() ? *r : nullptr;
  }
  std::shared_ptr<const Class> pawn_, team_;
  Entities entities_;
};

TEST_F(EntitiesTest, NewTableHasEmptySlotsSharingThePlaceholder) {
  // The begin iterator skips empty slots as it is constructed, so in a table without entities it
  // already equals the end.
  EXPECT_EQ(entities_.iter().begin(), entities_.iter().end());
  EXPECT_EQ(entities_.slot(16383).index, Entity::kEmptyIndex);
  // Compares the pointers, not the contents: the first and last slots must share one class object.
  EXPECT_EQ(entities_.slot(0).entity_class, entities_.slot(16383).entity_class);
  EXPECT_EQ(entities_.slot(0).entity_class->name, "");
  EXPECT_EQ(entities_.get_by_index(0).error().display(), "No entities found at index 0");
  // Every index a handle can name has a slot; one past them has none.
  EXPECT_TRUE(entities_.create(8192, pawn_, 1, {}).has_value());
  // 16384 needs a fifteenth bit, so it is the first index without a slot.
  EXPECT_EQ(entities_.create(16384, pawn_, 1, {}).error().kind(), ErrorKind::Entity);
}

TEST_F(EntitiesTest, HandleLookupUsesTheLow14BitsOnly) {
  create(5, pawn_, 77);
  EXPECT_EQ(entities_.slot(5).handle(), (77u << 14) | 5u);
  // A bare index is a handle with serial 0, and it still finds the entity whose serial is 77.
  EXPECT_EQ(*entities_.get_by_handle(5), &entities_.slot(5));
  EXPECT_EQ(*entities_.get_by_handle((123u << 14) | 5u), &entities_.slot(5));  // serial not compared
  // Masking 24576 leaves index 8192, which lies inside the table; the lookup fails because that
  // slot is empty. The error must carry the whole handle, not the masked index.
  auto beyond = entities_.get_by_handle((1u << 14) | 8192u);
  ASSERT_FALSE(beyond.has_value());
  EXPECT_EQ(beyond.error().entity_error()->number, (1u << 14) | 8192u);
  EXPECT_EQ(beyond.error().display(), "No entities found for handle " + std::to_string((1u << 14) | 8192u));
  EXPECT_FALSE(entities_.get_by_handle(6).has_value());
}

TEST_F(EntitiesTest, DeletedEntitiesAreInvisibleButKeepTheirSlot) {
  // The higher index is created first, so the checks below show that the search follows slot order
  // and not creation order.
  create(10, pawn_, 1);
  create(4, pawn_, 2);
  create(2, team_, 3);
  EXPECT_EQ((*entities_.get_by_class_id(3))->index, 4u);  // the lower index of two
  EXPECT_EQ((*entities_.get_by_class_name("CCSPlayerPawn"))->index, 4u);
  entities_.remove(4);
  EXPECT_FALSE(entities_.get_by_handle(4).has_value());
  // With slot 4 empty the same search moves on to the next pawn, in slot 10.
  EXPECT_EQ((*entities_.get_by_class_id(3))->index, 10u);
  entities_.remove(10);
  EXPECT_EQ(entities_.get_by_class_id(3).error().display(), "No entities found for class with id 3");
  EXPECT_EQ(entities_.get_by_class_name("CCSPlayerPawn").error().display(),
            "No entities found for class with name CCSPlayerPawn");
  EXPECT_EQ(entities_.slot(4).entity_class, pawn_);  // still there, unseen
  size_t seen = 0;
  for (const Entity& e : entities_.iter()) {
    // Only the team entity in slot 2 is left, so the loop must run exactly once.
    EXPECT_EQ(e.index, 2u);
    ++seen;
  }
  EXPECT_EQ(seen, 1u);
  // A create on an occupied slot replaces it.
  create(2, pawn_, 9);
  // Class and serial are both checked, since a create must leave neither from the previous entity.
  EXPECT_EQ(entities_.slot(2).entity_class, pawn_);
  EXPECT_EQ(entities_.slot(2).serial, 9u);
}

TEST_F(EntitiesTest, TableRendersOccupiedSlots) {
  create(3, pawn_, 8);
  create(9, team_, 1);
  entities_.remove(9);
  const std::string table = entities_.display();
  // 131075 is the handle of serial 8 at index 3: 8 * 16384 + 3.
  for (const char* cell : {"idx", "serial", "handle", "class", "CCSPlayerPawn", "131075"})
    EXPECT_NE(table.find(cell), std::string::npos) << cell;
  // The removed entity still has its class in the slot, so this shows that display() goes by
  // occupancy.
  EXPECT_EQ(table.find("CCSTeam"), std::string::npos);
}

}  // namespace
}  // namespace tessel::entity
