/*
 * Checks the typed getters, the composed econ names and the lookups built on them against a demo
 * that the cosmetic fixture writes. The suite writes and parses that demo once, and the tests
 * share the parsed result. They reach entities through at(), which hands out const references, so
 * one test does not disturb the state another reads.
 */
#include "dezi_zizozude_verizure/entity/entity_fields.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include "dezi_zizozude_verizure/verify/testing/cosmetic_fixture.h"

namespace dezi::entity {
namespace {

namespace fs = std::filesystem;
using testing::CosmeticFixture;
using F = CosmeticFixture;

const std::string kItemAttr = "m_AttributeManager.m_Item.m_NetworkedDynamicAttributes.m_Attributes";
const std::string kGloveAttr = "m_EconGloves.m_NetworkedDynamicAttributes.m_Attributes";

class EntityFieldsTest : public ::testing::Test {
 protected:
  // The process id in the file name keeps test runs in parallel processes from overwriting each
  // other's demo. release() gives the parser to a raw static pointer that TearDownTestSuite
  // deletes. The file can go straight away because parsing has already reached its end.
  static void SetUpTestSuite() {
    const fs::path path = fs::temp_directory_path() / ("entity_fields_" + std::to_string(::getpid()) + ".dem");
    testing::write_cosmetic_match(path);
    parser_ = testing::parse_to_end(path).release();
    fs::remove(path);
  }
  static void TearDownTestSuite() { delete parser_; }
  // Dereferences parser_, so it is usable only after SetUpTestSuite and before TearDownTestSuite.
  static const Entity& at(uint32_t index) { return testing::entity_at(*parser_, index); }
  static tessel::parser::Parser* parser_;
};
tessel::parser::Parser* EntityFieldsTest::parser_ = nullptr;

TEST_F(EntityFieldsTest, TypedGettersReadOnlyTheirExactKind) {
  const Entity& rifle = at(F::kRifle);
  EXPECT_EQ(u8_field(rifle, "m_iTeamNum"), 2);
  EXPECT_EQ(u32_field(rifle, "m_iTeamNum"), std::nullopt);  // Unsigned8 is no u32
  EXPECT_EQ(i32_field(rifle, "m_iClip1"), 24);
  EXPECT_EQ(u32_field(rifle, "m_iClip1"), std::nullopt);  // Signed32 is no u32
  EXPECT_EQ(u16_field(rifle, definition_index_field(true)), 7);
  EXPECT_EQ(u64_field(rifle, "CBodyComponent.m_skeletonInstance.m_modelState.m_hModel"), 1100u);
  EXPECT_EQ(bool_field(rifle, "m_AttributeManager.m_Item.m_bInitialized"), true);
  EXPECT_EQ(string_field(rifle, custom_name_field(true)), "");
  EXPECT_EQ(u32_field(rifle, dynamic_prefix(true)), 5u);  // the vector's element count
  // Names the class does not have, or the other econ base, are absent and change nothing.
  EXPECT_EQ(value(rifle, "m_nNoSuchField"), nullptr);
  // The rifle keeps its econ data under the item base, so the name built on the glove base finds
  // nothing.
  EXPECT_EQ(value(rifle, definition_index_field(false)), nullptr);
  // The vector has 5 elements, 0000 to 0004, so 0009 lies past its end.
  EXPECT_EQ(value(rifle, kItemAttr + ".0009.m_iRawValue32"), nullptr);
}

TEST_F(EntityFieldsTest, ComposesEconNamesForItemsAndGloves) {
  EXPECT_EQ(dynamic_prefix(true), kItemAttr);
  EXPECT_EQ(dynamic_prefix(false), kGloveAttr);
  EXPECT_EQ(custom_name_field(false), "m_EconGloves.m_szCustomName");
  EXPECT_EQ(definition_index_field(true), "m_AttributeManager.m_Item.m_iItemDefinitionIndex");
  // Short indices are padded with zeros, while 1234 already fills the four digits.
  EXPECT_EQ(element_name("p", 2), "p.0002");
  EXPECT_EQ(element_name("p", 1234), "p.1234");
}

TEST_F(EntityFieldsTest, AccountAndItemIdentity) {
  EXPECT_EQ(entity_account_id(at(F::kRifle), true), F::kAuroraAccount);
  // The two halves differ, so returning them in swapped order would fail here.
  EXPECT_EQ(entity_item_identity(at(F::kRifle), true), (config::ItemIdentity{1, 7001}));
  EXPECT_EQ(entity_account_id(at(F::kAuroraPawn), false), F::kAuroraAccount);
  EXPECT_EQ(entity_item_identity(at(F::kAuroraPawn), false), (config::ItemIdentity{0, 5001}));
  // Stored zeros are returned as they are.
  EXPECT_EQ(entity_account_id(at(F::kBirchPawn), false), 0u);
  EXPECT_EQ(entity_item_identity(at(F::kDefaultRifle), true), (config::ItemIdentity{0, 0}));
  // A controller has no econ data at all.
  EXPECT_EQ(entity_account_id(at(1), true), std::nullopt);
  EXPECT_EQ(entity_item_identity(at(1), false), std::nullopt);
}

TEST_F(EntityFieldsTest, DynamicAttributeDefinitionOfRawAndInitialValues) {
  struct Case {
    const char* name;
    uint32_t entity;
    bool is_item;
    std::string field;
    std::optional<uint16_t> expected;
  };
  // Two members of an element lead to its definition; its other members, and the bare prefix, do
  // not. The base must also agree with is_item: glove element 0001 gives 7 when read as a glove
  // and nothing when read as an item.
  const std::vector<Case> cases = {
      {"raw value of element 0", F::kRifle, true, kItemAttr + ".0000.m_iRawValue32", 6},
      {"initial value of the same element", F::kRifle, true, kItemAttr + ".0000.m_flInitialValue", 6},
      {"sticker element", F::kRifle, true, kItemAttr + ".0003.m_iRawValue32", 113},
      {"charm element", F::kRifle, true, kItemAttr + ".0004.m_flInitialValue", 299},
      {"other member", F::kRifle, true, kItemAttr + ".0000.m_bSetBonus", std::nullopt},
      {"definition index itself", F::kRifle, true, kItemAttr + ".0000.m_iAttributeDefinitionIndex", std::nullopt},
      {"glove name read as item", F::kAuroraPawn, true, kGloveAttr + ".0001.m_iRawValue32", std::nullopt},
      {"item name read as glove", F::kRifle, false, kItemAttr + ".0001.m_iRawValue32", std::nullopt},
      {"glove element", F::kAuroraPawn, false, kGloveAttr + ".0001.m_iRawValue32", 7},
      {"element past the count", F::kRifle, true, kItemAttr + ".0007.m_iRawValue32", std::nullopt},
      {"prefix only", F::kRifle, true, kItemAttr, std::nullopt},
  };
  for (const Case& c : cases) {
    // All cases share one expectation line, so the trace is what tells which case failed.
    SCOPED_TRACE(c.name);
    EXPECT_EQ(dynamic_attribute_definition(at(c.entity), c.is_item, c.field), c.expected);
  }
}

}  // namespace
}  // namespace dezi::entity
