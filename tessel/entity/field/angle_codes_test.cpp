/*
 * Checks fixed angle and code pairs in both directions, and that decoded codes encode back to
 * themselves.
 */
#include "tessel/entity/field/angle_codes.h"

#include <gtest/gtest.h>

namespace tessel::entity {
namespace {

TEST(AngleCodesTest, CircleCodesWrapAndRoundToNearest) {
  struct Case {
    float angle;
    uint32_t bits;
    uint64_t code;
  } cases[] = {
      {-90, 8, 192}, {0, 8, 0},       {359.9f, 8, 0},  {180, 8, 128},  {1.3f, 8, 1},  // 1.3 deg is 0.92 codes
      {720, 10, 0},  {-0.1f, 16, 65518}, {90, 0, 0},   {45, 32, 536870912},
  };
  // At 8 bits 359.9 scales to about 255.9, rounds to 256 and wraps to 0; at 16 bits -0.1 rounds to
  // -18, which wraps to 65518.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.angle);
    EXPECT_EQ(angle_code(c.angle, c.bits), c.code);
  }
  EXPECT_EQ(angle_of(192, 8), 270.0f);
  EXPECT_EQ(angle_code(angle_of(12345, 16), 16), 12345u);
}

TEST(AngleCodesTest, PreciseAnglesAreShiftedBy180) {
  EXPECT_EQ(precise_angle_of(0), -180.0f);
  EXPECT_EQ(precise_angle_of(1u << 19), 0.0f);
  EXPECT_EQ(precise_angle_code(0.0f), 1u << 19);
  EXPECT_EQ(precise_angle_code(-180.0f), 0u);
  EXPECT_EQ(precise_angle_code(180.0f), 0u);  // the same direction as -180
  // The step of 4099 samples 256 codes over the 20-bit range.
  for (uint32_t code = 0; code < (1u << 20); code += 4099) {
    ASSERT_EQ(precise_angle_code(precise_angle_of(code)), code) << code;
  }
}

}  // namespace
}  // namespace tessel::entity
