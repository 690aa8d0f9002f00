/*
 * Fills a FieldState by path, puts it in an entity with a three-field serializer, and checks the
 * lookups by name and path, the child listing and the text table. A field's place in the
 * serializer is its first path component, so health is 0, the weapons array 1 and speed 2. Speed
 * is never given a value, which provides the case of a known field without one.
 */
#include "tessel/entity/entity.h"

#include <gtest/gtest.h>

#include "tessel/entity/testing/schema_builder.h"

namespace tessel::entity {
namespace {

using stream::FieldPath;
using namespace testing;

class EntityTest : public ::testing::Test {
 protected:
  // Returns a reference to the fixture's single entity, so a second call in the same test would
  // change what the first reference shows.
  const Entity& make(uint32_t index, FieldState state) {
    auto cls = std::make_shared<Class>();
    cls->id = 3;
    cls->name = "CCSPlayerPawn";
    cls->serializer = serializer({leaf("m_iHealth", "int32"), var_array("m_hWeapons", "CUtlVector< CHandle< W > >"),
                                  leaf("m_flSpeed", "float32")});
    entity_.entity_class = std::move(cls);
    entity_.index = index;
    entity_.serial = 1;
    entity_.state = std::move(state);
    return entity_;
  }
  Entity entity_;
};

TEST_F(EntityTest, PropertyLookupsAndTheirErrors) {
  FieldState state;
  state.set(FieldPath::of({0}), FieldValue(int32_t{100}));
  // The array's own path carries its element count; the elements are children below it.
  state.set(FieldPath::of({1}), FieldValue(uint32_t{2}));
  state.set(FieldPath::of({1, 0}), FieldValue(uint32_t{11}));
  state.set(FieldPath::of({1, 1}), FieldValue(uint32_t{12}));
  const Entity& e = make(1, state);

  // The first star unwraps the Result, the second follows the pointer into the entity's state.
  EXPECT_EQ(**e.get_property("m_iHealth"), FieldValue(int32_t{100}));
  // A lookup accepts the plain index "1", although names are printed with four digits, as in
  // "m_hWeapons.0000".
  EXPECT_EQ(**e.get_property_by_name("m_hWeapons.1"), FieldValue(uint32_t{12}));

  auto unknown = e.get_property("m_iArmor");
  ASSERT_FALSE(unknown.has_value());
  EXPECT_EQ(unknown.error().entity_error()->kind, EntityError::Kind::FieldPathNotFound);
  EXPECT_EQ(unknown.error().display(), "No field path for given name m_iArmor");

  // The name resolves to path 2, so the failure is a missing value and not an unknown name; the
  // message can therefore give the class and path.
  auto unset = e.get_property("m_flSpeed");
  ASSERT_FALSE(unset.has_value());
  EXPECT_EQ(unset.error().display(), "No property found for name m_flSpeed (Class: CCSPlayerPawn, FieldPath: 2)");
  // An array node holds children but no value.
  EXPECT_EQ(e.get_property_by_path(FieldPath::of({1, 5})).error().display(),
            "No property found for name m_hWeapons.0005 (Class: CCSPlayerPawn, FieldPath: 1/5)");

  auto elements = e.get_iter("m_hWeapons");
  ASSERT_TRUE(elements.has_value());
  ASSERT_EQ(elements->size(), 2u);
  EXPECT_EQ(*(*elements)[1].value(), FieldValue(uint32_t{12}));
  // A node with a value but no children gives an empty span, while the unset m_flSpeed gives an
  // error.
  EXPECT_TRUE(e.get_iter("m_iHealth")->empty());
  EXPECT_EQ(e.get_iter("m_flSpeed").error().entity_error()->kind, EntityError::Kind::PropertyNameNotFound);
}

TEST_F(EntityTest, FieldsListEveryPathAndTheTablesRender) {
  FieldState state;
  state.set(FieldPath::of({0}), FieldValue(int32_t{-5}));
  // Path {1} gets no count here: the listing goes by the child nodes that exist.
  state.set(FieldPath::of({1, 0}), FieldValue(uint32_t{42}));
  const Entity& e = make(3, state);
  auto fields = e.fields();
  // The array adds one path for its single element and none for itself. Speed is listed although
  // unset, because a simple field yields its path whatever the state holds.
  ASSERT_EQ(fields.size(), 3u);  // m_iHealth, m_hWeapons.0000, m_flSpeed
  EXPECT_EQ(fields[0].name, "m_iHealth");
  EXPECT_STREQ(fields[0].value_type, "Signed32");
  EXPECT_EQ(fields[1].path, (std::vector<uint16_t>{1, 0}));
  EXPECT_EQ(fields[1].name, "m_hWeapons.0000");
  EXPECT_EQ(fields[1].field_type, "CHandle< W >");
  EXPECT_EQ(*fields[1].value, FieldValue(uint32_t{42}));
  EXPECT_EQ(fields[2].name, "m_flSpeed");
  EXPECT_EQ(fields[2].value, nullptr);
  EXPECT_EQ(fields[2].value_type, nullptr);

  const std::string text = e.display();
  for (const char* cell : {"#", "Field", "Type", "Value", "1/0", "m_hWeapons.0000", "Unsigned32(42)", "None",
                           "Signed32(-5)", "float32"})
    EXPECT_NE(text.find(cell), std::string::npos) << cell;

}

}  // namespace
}  // namespace tessel::entity
