/*
 * Checks the type parser and its printed form, first with a table of well-formed and malformed
 * texts, then with a generic nested two levels deep. The table compares only the base of the first
 * generic argument, so the second test follows the chain to its end.
 */
#include "tessel/entity/field/field_type.h"

#include <gtest/gtest.h>

namespace tessel::entity {
namespace {

TEST(FieldTypeTest, ParsesTypeTexts) {
  struct Case {
    const char* text;
    const char* base;
    const char* generic_base;  // "" when none
    int32_t count;
    bool pointer;
    // Often differs from the input: "CHandle<CEnvSky>" gains inner spaces, and "int32[-1]" prints
    // as "int32" although its count stays -1.
    const char* display;
  } cases[] = {
      {"uint32", "uint32", "", 0, false, "uint32"},
      {"char", "uint8", "", 0, false, "uint8"},
      {"char[64]", "char", "", 64, false, "char[64]"},
      {"CHandle<CEnvSky>", "CHandle", "CEnvSky", 0, false, "CHandle< CEnvSky >"},
      {"CNetworkUtlVectorBase< CHandle< CEnvSky > >", "CNetworkUtlVectorBase", "CHandle", 0, false,
       "CNetworkUtlVectorBase< CHandle< CEnvSky > >"},
      {"CEnvSky*", "CEnvSky", "", 0, true, "CEnvSky*"},
      {"CBodyComponent", "CBodyComponent", "", 0, true, "CBodyComponent*"},
      {"CPlayerLocalData", "CPlayerLocalData", "", 0, true, "CPlayerLocalData*"},
      {"uint8[MAX_ITEM_STOCKS]", "uint8", "", 8, false, "uint8[8]"},
      {"int32[MAX_ABILITY_DRAFT_ABILITIES]", "int32", "", 48, false, "int32[48]"},
      {"uint16[DOTA_ABILITY_DRAFT_HEROES_PER_GAME]", "uint16", "", 10, false, "uint16[10]"},
      {"uint8[SOME_OTHER_NAME]", "uint8", "", 0, false, "uint8"},
      {"uint8[]", "uint8", "", 0, false, "uint8"},
      {"uint8[ 4 ]", "uint8", "", 0, false, "uint8"},
      {"uint8[99999999999]", "uint8", "", 0, false, "uint8"},
      {"uint8[+7]", "uint8", "", 7, false, "uint8[7]"},
      {"int32[-1]", "int32", "", -1, false, "int32"},
      {" float32 ", "float32", "", 0, false, "float32"},
      {"", "", "", 0, false, ""},
      // A count inside the generic argument is also the outer count (the first '[' of the text).
      {"CUtlVector< uint8[4] >", "CUtlVector", "uint8", 4, false, "CUtlVector< uint8[4] >[4]"},
      // Malformed texts parse without stopping: the unmatched part is dropped.
      {"uint8[4", "uint8", "", 0, false, "uint8"},
      {"CHandle<CEnvSky", "CHandle", "", 0, false, "CHandle"},
      {"a]b[3", "a]b", "", 0, false, "a]b"},
  };
  for (const auto& c : cases) {
    // Adds the row's text to a failure message; since the checks below do not stop the test, one
    // run reports every failing row.
    SCOPED_TRACE(c.text);
    FieldType t = FieldType::parse(c.text);
    EXPECT_EQ(t.base, c.base);
    // A missing generic is a null pointer, so it is mapped to an empty string before the
    // comparison.
    EXPECT_EQ(t.generic ? t.generic->base : std::string(), c.generic_base);
    EXPECT_EQ(t.count, c.count);
    EXPECT_EQ(t.pointer, c.pointer);
    EXPECT_EQ(t.display(), c.display);
  }
}

TEST(FieldTypeTest, NestedGenericKeepsItsOwnStructure) {
  FieldType t = FieldType::parse("CNetworkUtlVectorBase< CHandle< CEnvSky > >");
  // Ends the test when a level is missing, because the lines below dereference both pointers.
  ASSERT_TRUE(t.generic && t.generic->generic);
  EXPECT_EQ(t.generic->generic->base, "CEnvSky");
  // "CEnvSky" has no angle bracket, so the recursion stops there.
  EXPECT_FALSE(t.generic->generic->generic);
}

}  // namespace
}  // namespace tessel::entity
