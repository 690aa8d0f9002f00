/*
 * Checks how a serializer tree turns field paths into names, types and listings, and names back
 * into paths. The fixture builds a small pawn by hand, and its tests query that tree with and
 * without a FieldState. Separate tests cover a pointer whose type is chosen by the state, an empty
 * serializer, and one whose fields change between lookups. Expected paths are field positions from
 * the root down, so reordering the fixture's fields changes the expectations.
 */
#include "tessel/entity/field/serializer.h"

#include <gtest/gtest.h>

#include "tessel/entity/field/field_state.h"
#include "tessel/entity/testing/schema_builder.h"

namespace tessel::entity {
namespace {

using stream::FieldPath;
using namespace testing;

// A class with the shapes of a player pawn: plain fields, a prefix-sharing pair, a send node,
// a fixed array, a variable array, a variable table and a component pointer.
class SerializerTest : public ::testing::Test {
 protected:
  // The two inner serializers come first because the pawn's table and pointer fields take them as
  // children. The numbers beside the pawn's fields are the first components of the paths used in
  // the tests.
  void SetUp() override {
    attribute_ = serializer({leaf("m_iAttributeDefinitionIndex", "uint16"), leaf("m_flValue", "float32")});
    // The send node adds a part to the name but no level to the path: this field is {6, 0} and
    // reads CBodyComponent.m_modelState.m_hModel.
    body_ = serializer({leaf("m_hModel", "CStrongHandle", {}, std::make_shared<const std::string>("m_modelState")),
                        leaf("m_cellX", "uint16")});
    pawn_ = serializer({
        leaf("m_iTeamNum", "uint8"),                                          // 0
        leaf("m_iItemID", "uint32"),                                          // 1
        leaf("m_iItemIDHigh", "uint32"),                                      // 2
        leaf("m_nBodyGroupChoices", "uint32[64]"),                            // 3
        var_array("m_hMyWeapons", "CNetworkUtlVectorBase< CHandle< CBasePlayerWeapon > >"),  // 4
        var_table("m_Attributes", "CUtlVectorEmbeddedNetworkVar< CEconItemAttribute >", attribute_),  // 5
        pointer("CBodyComponent", "CBodyComponent", body_),                  // 6
    });
  }
  std::shared_ptr<Serializer> attribute_, body_, pawn_;
};

// Element indexes are padded to four digits, and a longer one such as 12345 is printed whole. A
// position with no field becomes # and its number: the pawn has fields 0 to 6, so 9 gives #9, and
// a row of m_Attributes has two, so 4 gives #4.
TEST_F(SerializerTest, NamesOfEveryShape) {
  struct Case {
    FieldPath path;
    const char* name;
  } cases[] = {
      {FieldPath::of({0}), "m_iTeamNum"},
      {FieldPath::of({3, 0}), "m_nBodyGroupChoices.0000"},
      {FieldPath::of({4, 7}), "m_hMyWeapons.0007"},
      {FieldPath::of({4, 12345}), "m_hMyWeapons.12345"},
      {FieldPath::of({4}), "m_hMyWeapons"},
      {FieldPath::of({5, 2, 0}), "m_Attributes.0002.m_iAttributeDefinitionIndex"},
      {FieldPath::of({5, 2}), "m_Attributes.0002"},
      {FieldPath::of({6}), "CBodyComponent"},
      {FieldPath::of({6, 0}), "CBodyComponent.m_modelState.m_hModel"},
      {FieldPath::of({9}), "#9"},
      {FieldPath::of({5, 1, 4}), "m_Attributes.0001.#4"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(*pawn_->get_name(c.path), c.name);
  }
}

// Array indexes may be unpadded or carry a plus sign, up to the 16-bit limit of 65535. A table row
// index must fill four characters, so 0002 and +002 pass and 02 fails. The send node may be left
// out. A bare row, m_Attributes.0002, is rejected here although get_name produces that text.
TEST_F(SerializerTest, PathsOfNamesAndTheirRejections) {
  struct Case {
    const char* name;
    // An empty optional marks a name that must be rejected.
    std::optional<FieldPath> path;
  } cases[] = {
      {"m_iTeamNum", FieldPath::of({0})},
      {"m_iItemIDHigh", FieldPath::of({2})},  // not taken for a prefix of "m_iItemID"
      {"m_iItemID", FieldPath::of({1})},
      {"m_hMyWeapons.3", FieldPath::of({4, 3})},
      {"m_hMyWeapons.0003", FieldPath::of({4, 3})},
      {"m_hMyWeapons.+12", FieldPath::of({4, 12})},
      {"m_hMyWeapons.65535", FieldPath::of({4, 65535})},
      {"m_nBodyGroupChoices.63", FieldPath::of({3, 63})},
      {"m_Attributes.0002.m_flValue", FieldPath::of({5, 2, 1})},
      {"m_Attributes.+002.m_flValue", FieldPath::of({5, 2, 1})},
      {"CBodyComponent.m_modelState.m_hModel", FieldPath::of({6, 0})},
      {"CBodyComponent.m_hModel", FieldPath::of({6, 0})},
      {"CBodyComponent", FieldPath::of({6})},
      {"m_hMyWeapons.x", std::nullopt},
      {"m_hMyWeapons.", std::nullopt},
      {"m_hMyWeapons.65536", std::nullopt},
      {"m_hMyWeapons.3.1", std::nullopt},
      {"m_iTeamNum.0", std::nullopt},
      {"m_Attributes.02.m_flValue", std::nullopt},
      {"m_Attributes.0002", std::nullopt},
      {"m_Attributes.0002.m_nope", std::nullopt},
      {"m_nope", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto r = pawn_->get_path(c.name);
    if (c.path) {
      // Stops the test before the result is dereferenced, which would be invalid on an error.
      ASSERT_TRUE(r.has_value());
      EXPECT_EQ(*r, *c.path);
    } else {
      ASSERT_FALSE(r.has_value());
      EXPECT_EQ(r.error().kind(), ErrorKind::Entity);
      // The message repeats the name as it was given, including the empty one.
      EXPECT_EQ(r.error().display(), std::string("No field path for given name ") + c.name);
    }
  }
}

// Several spellings lead to one path, but a path has one name, so the two directions cannot share
// a cache entry.
TEST_F(SerializerTest, NameAndPathCachesDoNotLeakIntoEachOther) {
  auto first = pawn_->get_name(FieldPath::of({4, 3}));
  EXPECT_EQ(first, pawn_->get_name(FieldPath::of({4, 3})));  // the same shared text
  // Looking up another spelling must not change the name of the path.
  ASSERT_TRUE(pawn_->get_path("m_hMyWeapons.3").has_value());
  ASSERT_TRUE(pawn_->get_path("CBodyComponent.m_hModel").has_value());
  // If get_path stored its argument as the path's name, this would give m_hMyWeapons.3.
  EXPECT_EQ(*pawn_->get_name(FieldPath::of({4, 3})), "m_hMyWeapons.0003");
  // The name of {6, 0} is asked for here for the first time, after the short spelling was
  // resolved, so it must be built from the fields and not taken from that lookup.
  EXPECT_EQ(*pawn_->get_name(FieldPath::of({6, 0})), "CBodyComponent.m_modelState.m_hModel");
  // A cached name resolves from the path cache on the second call.
  EXPECT_EQ(*pawn_->get_path("m_hMyWeapons.3"), FieldPath::of({4, 3}));
}

// A variable array has its container type at {4} and the element type one level down, while an
// element of a fixed array reports the whole uint32[64]. Paths past the last field give null at
// the top level and inside a table row.
TEST_F(SerializerTest, TypesOfPaths) {
  EXPECT_EQ(pawn_->get_type(FieldPath::of({4}))->display(), "CNetworkUtlVectorBase< CHandle< CBasePlayerWeapon > >");
  EXPECT_EQ(pawn_->get_type(FieldPath::of({4, 1}))->display(), "CHandle< CBasePlayerWeapon >");
  EXPECT_EQ(pawn_->get_type(FieldPath::of({3, 5}))->display(), "uint32[64]");
  EXPECT_EQ(pawn_->get_type(FieldPath::of({5, 0, 1}))->display(), "float32");
  // The fixture passes this type without an asterisk; the parsed type counts as a pointer and
  // displays one.
  EXPECT_EQ(pawn_->get_type(FieldPath::of({6}))->display(), "CBodyComponent*");
  EXPECT_EQ(pawn_->get_type(FieldPath::of({7})), nullptr);
  EXPECT_EQ(pawn_->get_type(FieldPath::of({5, 0, 2})), nullptr);
}

// Plain fields are listed even with nothing stored. Arrays and tables follow the state and appear
// by their elements, not by their own path.
TEST_F(SerializerTest, PathListingFollowsTheState) {
  FieldState state;
  state.set(FieldPath::of({4}), FieldValue(uint32_t{3}));
  for (uint16_t i = 0; i < 3; ++i) state.set(FieldPath::of({4, i}), FieldValue(uint32_t{i}));
  // Setting a value in row 1 makes two rows, so both fields of row 0 are listed as well, though
  // none of them was set.
  state.set(FieldPath::of({5, 1, 1}), FieldValue(1.0f));
  std::vector<FieldPath> expected = {
      FieldPath::of({0}),       FieldPath::of({1}),       FieldPath::of({2}),
      FieldPath::of({4, 0}),    FieldPath::of({4, 1}),    FieldPath::of({4, 2}),
      FieldPath::of({5, 0, 0}), FieldPath::of({5, 0, 1}), FieldPath::of({5, 1, 0}),
      FieldPath::of({5, 1, 1}),
  };
  // The fixed array holds nothing and the pointer has no node: neither is listed.
  EXPECT_EQ(pawn_->get_paths(state), expected);
  state.set(FieldPath::of({6}), FieldValue(true));
  auto with_body = pawn_->get_paths(state);
  // The body has two fields, {6, 0} and {6, 1}; the pointer's own path is not listed.
  ASSERT_EQ(with_body.size(), expected.size() + 2);
  EXPECT_EQ(with_body.back(), FieldPath::of({6, 1}));
}

// The game-mode rules pointer: type index 0 keeps the declared serializer, 1 selects the
// first listed type, and names, types and listing below it follow the chosen type.
TEST(PolymorphicPointerTest, ChosenTypeDrivesNamesTypesAndListing) {
  // The declared type has one field and the listed type two, so position 1 resolves only when the
  // listed type is chosen.
  auto declared = serializer({leaf("m_base", "int32")});
  auto deathmatch = serializer({leaf("m_flDMBonusStartTime", "GameTime_t"), leaf("m_iDMBonusWeapon", "uint16")});
  auto rules = serializer({pointer("m_pGameModeRules", "CCSGameModeRules*", declared, {deathmatch})});
  const Field& ptr = *rules->fields[0];
  EXPECT_TRUE(ptr.is_polymorphic_pointer());
  EXPECT_EQ(ptr.polymorphic_serializer(0), declared.get());
  EXPECT_EQ(ptr.polymorphic_serializer(1), deathmatch.get());
  // One type is listed, so 1 is the last valid index and 2 gives null.
  EXPECT_EQ(ptr.polymorphic_serializer(2), nullptr);

  FieldState state;
  // The type index is kept in the state beside the pointer's value. Lookups given this state use
  // the listed type, and those without it fall back to the declared one.
  state.set_pointer(FieldPath::of({0}), FieldValue(true), 1);
  state.set(FieldPath::of({0, 1}), FieldValue(uint16_t{4}));
  EXPECT_EQ(*rules->get_name(FieldPath::of({0, 1}), &state), "m_pGameModeRules.m_iDMBonusWeapon");
  EXPECT_EQ(*rules->get_name(FieldPath::of({0, 1})), "m_pGameModeRules.#1");  // declared type has one field
  EXPECT_EQ(rules->get_type(FieldPath::of({0, 1}), &state)->display(), "uint16");
  EXPECT_EQ(*rules->get_path("m_pGameModeRules.m_iDMBonusWeapon", &state), FieldPath::of({0, 1}));
  EXPECT_FALSE(rules->get_path("m_pGameModeRules.m_iDMBonusWeapon").has_value());
  // Both fields of the chosen type are listed, including {0, 0}, which was not set.
  EXPECT_EQ(rules->get_paths(state).size(), 2u);

  // Encoding the pointer writes its type index back.
  std::vector<uint8_t> out;
  {
    stream::BitstreamWriter w(out);
    // The value passed in says just that the pointer is present; the type index 1 comes from the
    // state.
    ASSERT_TRUE(rules->encode_value(FieldPath::of({0}), FieldValue(true), &state, w).has_value());
  }
  stream::SliceReader r(out);
  EXPECT_TRUE(r.read_bool());
  EXPECT_EQ(r.read_ubit_var(), 1u);
}

TEST(SerializerEdgeTest, EmptySerializerResolvesNothing) {
  Serializer empty;
  EXPECT_FALSE(empty.get_path("m_anything").has_value());
  FieldLookup l;
  EXPECT_FALSE(empty.lookup(FieldPath::of({0}), nullptr, l));
  EXPECT_TRUE(empty.get_paths(FieldState()).empty());
}

// Lookups go through a table built from `fields`; a serializer filled after it was first
// used (as the schema tests do) must see the new fields, with their own decoders.
TEST(SerializerEdgeTest, FieldsAddedAfterALookupAreFound) {
  Serializer s;
  FieldLookup l;
  // Looking up before a field exists is the point of this step: it gives the serializer the chance
  // to build its table from an empty list.
  EXPECT_FALSE(s.lookup(FieldPath::of({0}), nullptr, l));
  s.fields.push_back(leaf("m_iHealth", "int32"));
  s.fields.push_back(leaf("m_bAlive", "bool"));
  ASSERT_TRUE(s.lookup(FieldPath::of({1}), nullptr, l));
  EXPECT_EQ(l.field, s.fields[1].get());
  EXPECT_EQ(l.decoder->kind(), FieldDecoderKind::BoolBit);
  FieldState state;
  // The first bit read from 0x01 is the lowest one, so the bool decodes as true.
  std::vector<uint8_t> bits = {0x01};
  stream::SliceReader r(bits);
  ASSERT_TRUE(s.decode_into(FieldPath::of({1}), r, state).has_value());
  ASSERT_NE(state.get_state(FieldPath::of({1}))->value(), nullptr);
  EXPECT_EQ(*state.get_state(FieldPath::of({1}))->value(), FieldValue(true));
  // Replaced in place, same length: the lookup follows the new field, not the freed one.
  s.fields[1] = leaf("m_flSpeed", "float32");
  // A check of the field count alone would miss this change, as there are still two fields, and
  // the old bool decoder would remain.
  ASSERT_TRUE(s.lookup(FieldPath::of({1}), nullptr, l));
  EXPECT_EQ(l.field, s.fields[1].get());
  EXPECT_EQ(l.decoder->kind(), FieldDecoderKind::Float32Decoder);
}

}  // namespace
}  // namespace tessel::entity
