/*
 * Checks the widening of half floats and the debug text of field values, each against a table of
 * inputs and expected results. The first table covers both zeros, the edges of the normal and
 * subnormal ranges and the infinities. The second runs from null through integers, floats, text
 * and decimals to nested fields.
 */
#include "kestrix/replay/parquet/field_value.h"

#include <gtest/gtest.h>

#include <cmath>

namespace kestrix::replay::parquet {
namespace {

TEST(FieldValue, HalfWidensExactly) {
  const struct {
    uint16_t bits;
    float value;
  } cases[] = {
      {0x0000, 0.0f},     {0x8000, -0.0f},        {0x3C00, 1.0f},       {0x3E00, 1.5f},
      {0xC000, -2.0f},    {0x7BFF, 65504.0f},     {0x0400, 6.103515625e-05f},  // smallest normal
      {0x0001, 5.9604644775390625e-08f},  // smallest subnormal
      {0x03FF, 6.0975551605224609375e-05f},  // largest subnormal
      {0x7C00, INFINITY}, {0xFC00, -INFINITY},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(half_to_float(c.bits), c.value) << std::hex << c.bits;
    // -0.0f compares equal to 0.0f, so a lost sign would slip past the check above.
    EXPECT_EQ(std::signbit(half_to_float(c.bits)), std::signbit(c.value)) << std::hex << c.bits;
  }
  // NaN compares unequal even to itself, so it can't be a row of the table. 0xFD01 adds a set sign
  // bit and a clear top mantissa bit.
  EXPECT_TRUE(std::isnan(half_to_float(0x7E00)));
  EXPECT_TRUE(std::isnan(half_to_float(0xFD01)));
}

TEST(FieldValue, DebugRenderingNamesKindAndValue) {
  // Values view their bytes: keep them alive for the table.
  static const std::string big_decimal("\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFE", 16);
  // The explicit length keeps the leading zero byte, which would otherwise end the string at once.
  static const std::string two_bytes("\x00\x7f", 2);
  static const std::string decimal_bytes("\x30\x39", 2);
  const struct {
    FieldValue value;
    const char* text;
  } cases[] = {
      {FieldValue::null(), "Null"},
      {FieldValue::boolean(false), "Bool(false)"},
      {FieldValue::signed_integer(FieldKind::Short, -3), "Short(-3)"},
      {FieldValue::unsigned_integer(FieldKind::ULong, UINT64_MAX), "ULong(18446744073709551615)"},
      {FieldValue::float32(0.1f), "Float(0.1)"},
      {FieldValue::half(0x3E00), "Float16(1.5)"},
      {FieldValue::text("a\"b\\\n"), "Str(\"a\\\"b\\\\\\u000a\")"},
      {FieldValue::bytes(two_bytes), "Bytes([0, 127])"},
      {FieldValue::signed_integer(FieldKind::TimestampMicros, -1), "TimestampMicros(-1)"},
      {FieldValue{FieldKind::Decimal, 2, 9, static_cast<uint64_t>(-12345), {}}, "Decimal(-123.45)"},
      {FieldValue{FieldKind::Decimal, 3, 9, 5, {}}, "Decimal(0.005)"},
      {FieldValue{FieldKind::Decimal, 0, 9, 5, {}}, "Decimal(5)"},
      {FieldValue{FieldKind::Decimal, 1, 38, 0, big_decimal}, "Decimal(-0.2)"},
      {FieldValue{FieldKind::Decimal, 2, 5, 0, decimal_bytes}, "Decimal(123.45)"},
      {FieldValue{FieldKind::Group, 0, 0, 0, "pos.x, pos.y"}, "Group(fields: [pos.x, pos.y])"},
      {FieldValue{FieldKind::List, 0, 0, 0, "tags.list.element"}, "ListInternal(fields: [tags.list.element])"},
      {FieldValue{FieldKind::Map, 0, 0, 0, "m.key, m.value"}, "MapInternal(fields: [m.key, m.value])"},
  };
  for (const auto& c : cases) EXPECT_EQ(debug_string(c.value), c.text);
}

}  // namespace
}  // namespace kestrix::replay::parquet
