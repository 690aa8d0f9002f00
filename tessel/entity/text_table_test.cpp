/*
 * Checks the exact text of rendered tables, with and without a header row.
 */
#include "tessel/entity/text_table.h"

#include <gtest/gtest.h>

namespace tessel::entity {
namespace {

TEST(TextTableTest, PadsColumnsToTheWidestCellCountingCodePoints) {
  TextTable t({"id", "name"});
  // Ünïcode is 7 code points but 9 bytes in UTF-8; the expected 9 dashes are 7 plus two padding
  // spaces.
  t.add_row({"12", "Ünïcode"});
  t.add_row({"3"});  // short rows get empty cells
  EXPECT_EQ(t.render(),
            "+----+---------+\n"
            "| id | name    |\n"
            "+----+---------+\n"
            "| 12 | Ünïcode |\n"
            "| 3  |         |\n"
            "+----+---------+\n");
  TextTable headerless;
  headerless.add_row({"a", "bb"});
  EXPECT_EQ(headerless.render(), "+---+----+\n| a | bb |\n+---+----+\n");
}

}  // namespace
}  // namespace tessel::entity
