/*
 * Pins down the byte-level helpers of the replay stream by exact results: integer byte order,
 * padding, string numbering, tick lookup and conversion of field values to float. The tests are
 * independent and build their own inputs. The table-driven ones print the case on failure, so a
 * broken row can be found without a debugger.
 */
#include "kestrix/replay/replay_stream_primitives.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace kestrix::replay {
namespace {

using parquet::FieldKind;
using parquet::FieldValue;

TEST(StreamPrimitives, LittleEndianNumbersAndPadding) {
  std::vector<uint8_t> b;
  push_u16_le(b, 0x0102);
  push_u32_le(b, 0xA1B2C3D4u);
  EXPECT_EQ(b, (std::vector<uint8_t>{0x02, 0x01, 0xD4, 0xC3, 0xB2, 0xA1}));
  // Padding is the distance to the next multiple of the alignment: 13 to 2 needs 1 byte, 5 to 4
  // needs 3. A length already on a multiple, zero included, gains nothing.
  const struct {
    size_t length, alignment, padding;
  } cases[] = {{12, 8, 4}, {16, 8, 0}, {0, 8, 0}, {13, 2, 1}, {5, 4, 3}, {7, 1, 0}};
  for (const auto& c : cases) {
    // Filled with 0xFF so that content cannot be mistaken for the zero padding checked below.
    std::vector<uint8_t> buf(c.length, 0xFF);
    pad_to_alignment(buf, c.alignment);
    EXPECT_EQ(buf.size(), c.length + c.padding) << c.length << " to " << c.alignment;
    for (size_t i = c.length; i < buf.size(); ++i) EXPECT_EQ(buf[i], 0);
  }
}

TEST(StreamPrimitives, StringTableGivesDenseIdsInOrderOfFirstUse) {
  ReplayStringTable table;
  EXPECT_EQ(intern_string("", table), 0u);
  EXPECT_EQ(intern_string("Nova", table), 1u);
  EXPECT_EQ(intern_string("weapon_ak47", table), 2u);
  // A repeated text returns its first id and adds no entry, so the next new text still gets 2 + 1.
  EXPECT_EQ(intern_string("Nova", table), 1u);
  EXPECT_EQ(intern_string("", table), 0u);
  EXPECT_EQ(table.texts(), (std::vector<std::string>{"", "Nova", "weapon_ak47"}));
}

TEST(StreamPrimitives, PositionIndexKeepsLastPosition) {
  // Tick 100 stands at positions 0 and 2, and the later one must win.
  const int32_t ticks[] = {100, 101, 100};
  const auto index = position_index(ticks, 0);
  EXPECT_EQ(index.size(), 2u);
  EXPECT_EQ(index.at(100), 2u);
  EXPECT_EQ(index.at(101), 1u);
  // The second argument is added to each position: tick 101 at position 1 gives 10 + 1.
  EXPECT_EQ(position_index(ticks, 10).at(101), 11u);
}

TEST(StreamPrimitives, FieldToF32ForEveryKind) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  // Integers round to the nearest float, so 16777217 (2^24 + 1) becomes 16777216. Unsigned values
  // from 2^63 up give no number, while 2^63 - 1 is accepted and rounds up to 2^63.
  const struct {
    const char* name;
    FieldValue value;
    std::optional<float> expected;
  } cases[] = {
      {"byte", FieldValue::signed_integer(FieldKind::Byte, -5), -5.0f},
      {"long", FieldValue::signed_integer(FieldKind::Long, 16777217), 16777216.0f},
      {"uint", FieldValue::unsigned_integer(FieldKind::UInt, 4294967295u), 4294967296.0f},
      {"ulong below 2^63", FieldValue::unsigned_integer(FieldKind::ULong, (uint64_t{1} << 63) - 1), 9223372036854775808.0f},
      {"ulong 2^63", FieldValue::unsigned_integer(FieldKind::ULong, uint64_t{1} << 63), std::nullopt},
      {"half 1.5", FieldValue::half(0x3E00), 1.5f},
      {"half -inf", FieldValue::half(0xFC00), -std::numeric_limits<float>::infinity()},
      {"float", FieldValue::float32(-2.25f), -2.25f},
      {"double", FieldValue::float64(0.1), 0.1f},
      {"null", FieldValue::null(), std::nullopt},
      {"bool", FieldValue::boolean(true), std::nullopt},
      {"text", FieldValue::text("1.5"), std::nullopt},
      {"bytes", FieldValue::bytes("x"), std::nullopt},
      {"date", FieldValue::signed_integer(FieldKind::Date, 3), std::nullopt},
      {"timestamp", FieldValue::signed_integer(FieldKind::TimestampMillis, 3), std::nullopt},
      {"decimal", FieldValue{FieldKind::Decimal, 2, 5, 150, {}}, std::nullopt},
      {"group", FieldValue{FieldKind::Group, 0, 0, 0, "a"}, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(parquet_field_to_f32(c.value), c.expected);
  }
  // NaN is unequal to itself, so it cannot go through the table's EXPECT_EQ.
  const std::optional<float> from_nan = parquet_field_to_f32(FieldValue::float32(nan));
  ASSERT_TRUE(from_nan.has_value());
  EXPECT_TRUE(std::isnan(*from_nan));
  const std::optional<float> half_nan = parquet_field_to_f32(FieldValue::half(0x7E00));
  ASSERT_TRUE(half_nan.has_value());
  EXPECT_TRUE(std::isnan(*half_nan));
}

}  // namespace
}  // namespace kestrix::replay
