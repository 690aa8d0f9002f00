// The number conversions of item values, at their edges.
#include "kestrix/parser/second_pass/items/item_values.h"

#include <gtest/gtest.h>

#include <limits>

namespace kestrix::second_pass {
namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();
// The smallest positive float truncates to 0, which differs from the value itself, so it counts as
// a fraction and is refused.
constexpr float kDenormal = std::numeric_limits<float>::denorm_min();

TEST(ItemValues, Conversions) {
  // Each row runs one value through three conversions. Integers separate the two unsigned ones:
  // U32 7 gives 7 in general but nothing from the float-only function. 1e10 saturates to
  // 4294967295 unsigned and 2147483647 signed, while U64 and text are refused by all three.
  const struct {
    const char* name;
    Variant value;
    std::optional<uint32_t> unsigned_any;
    std::optional<uint32_t> unsigned_float;
    // The lowest signed value is written as -2147483647 - 1 in the table because 2147483648 does
    // not fit an int literal.
    std::optional<int32_t> signed_any;
  } cases[] = {
      {"integral float", Variant::f32(180.0f), 180, 180, 180},
      {"fraction", Variant::f32(12.5f), {}, {}, {}},
      {"negative float", Variant::f32(-3.0f), {}, {}, -3},
      {"negative zero", Variant::f32(-0.0f), 0, 0, 0},
      {"denormal", Variant::f32(kDenormal), {}, {}, {}},
      {"NaN", Variant::f32(kNaN), {}, {}, {}},
      {"infinity", Variant::f32(kInf), {}, {}, {}},
      {"float beyond 32 bits", Variant::f32(1e10f), 4294967295u, 4294967295u, 2147483647},
      {"float below the signed range", Variant::f32(-1e10f), {}, {}, -2147483647 - 1},
      {"U32", Variant::u32(7), 7, {}, 7},
      {"U32 with the top bit", Variant::u32(0xFFFFFFFFu), 0xFFFFFFFFu, {}, {}},
      {"I32", Variant::i32(7), 7, {}, 7},
      {"negative I32", Variant::i32(-1), {}, {}, -1},
      {"U64", Variant::u64(7), {}, {}, {}},
      {"string", Variant::string("7"), {}, {}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(unsigned_integral(&c.value), c.unsigned_any);
    EXPECT_EQ(unsigned_integral_of_float(&c.value), c.unsigned_float);
    EXPECT_EQ(signed_integral(&c.value), c.signed_any);
  }
  // A null pointer stands for an absent prop value and gives nothing, without being read.
  EXPECT_EQ(unsigned_integral(nullptr), std::nullopt);
  EXPECT_EQ(signed_integral(nullptr), std::nullopt);
}

// The last two rows sit on either side of the limit: 4294967040 is converted exactly, and the next
// float, 4294967296, saturates.
TEST(ItemValues, SaturatingFloatToUnsigned) {
  const struct {
    float value;
    uint32_t expected;
  } cases[] = {{kNaN, 0},          {-1.0f, 0},          {-kInf, 0},         {0.0f, 0},
               {3.99f, 3},         {kInf, 4294967295u}, {4294967040.0f, 4294967040u},
               {4294967296.0f, 4294967295u}};
  for (const auto& c : cases) EXPECT_EQ(saturating_u32(c.value), c.expected) << c.value;
}

TEST(ItemValues, RawBitsAsDecoded) {
  // The float's bit pattern is returned, not its number: 1.0f gives 0x3F800000 and not 1.
  EXPECT_EQ(raw_value_bits(Variant::f32(1.0f)), 0x3F800000u);
  EXPECT_EQ(raw_value_bits(Variant::u32(1337)), 1337u);
  EXPECT_EQ(raw_value_bits(Variant::i32(-1)), 0xFFFFFFFFu);
  EXPECT_EQ(raw_value_bits(Variant::u64(1)), std::nullopt);
}

}  // namespace
}  // namespace kestrix::second_pass
