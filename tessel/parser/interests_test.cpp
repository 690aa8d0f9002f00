/*
 * Checks the set operations on interest bits and the lookup by exact name, without a parser.
 */
#include "tessel/parser/interests.h"

#include <gtest/gtest.h>

namespace tessel::parser {
namespace {

TEST(Interests, SetOperationsAndNames) {
  Interests set = Interests::TICK_END | Interests::ENTITY_STATE;
  EXPECT_TRUE(set.contains(Interests::TICK_END));
  // The set is 0x40 | 0x80 = 0xC0 and the argument 0x60. Their overlap, 0x40, is not all of 0x60,
  // so contains fails while intersects holds.
  EXPECT_FALSE(set.contains(Interests::TICK_END | Interests::TICK_START));
  EXPECT_TRUE(set.intersects(Interests::TICK_END | Interests::TICK_START));
  set.remove(Interests::TICK_END);
  EXPECT_EQ(set, Interests::ENTITY_STATE);
  EXPECT_TRUE(Interests::empty().is_empty());
  EXPECT_EQ(Interests::CS2_GAME_EVENT.bits(), 0x20000u);

  EXPECT_EQ(Interests::from_name("TICK_END"), Interests(0x40));
  EXPECT_EQ(Interests::from_name("CS2_USER_MESSAGE"), Interests(0x10000));
  EXPECT_EQ(Interests::from_name("tick_end"), std::nullopt);
  // A prefix of a name is not enough.
  EXPECT_EQ(Interests::from_name("TICK"), std::nullopt);
}

}  // namespace
}  // namespace tessel::parser
