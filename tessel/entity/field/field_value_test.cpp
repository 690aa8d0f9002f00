/*
 * Checks FieldValue through its public interface: kind numbers, both text forms, conversions into
 * plain types and strict reads. Expected texts are written out in full, because error messages
 * embed the debug form and callers see them. Conversion failures go through one helper that
 * compares the value text, the target name and the combined message.
 */
#include "tessel/entity/field/field_value.h"

#include <cmath>
#include <limits>

#include <gtest/gtest.h>

namespace tessel::entity {
namespace {

TEST(FieldValueTest, KindOrderAndNames) {
  EXPECT_EQ(FieldValue(true).kind(), FieldValueKind::Boolean);
  EXPECT_EQ(FieldValue(std::string("x")).kind(), FieldValueKind::String);
  EXPECT_EQ(FieldValue(int64_t{1}).kind(), FieldValueKind::Signed64);
  // kind() is the index of the variant alternative, so this pins the last of the 14 alternatives
  // to 13. Reordering Storage without the enum, or the reverse, would break the match.
  EXPECT_EQ(static_cast<int>(FieldValue(uint64_t{1}).kind()), 13);
  EXPECT_STREQ(field_value_kind_name(FieldValueKind::Vector4D), "Vector4D");
  EXPECT_STREQ(field_value_kind_name(FieldValueKind::Unsigned16), "Unsigned16");
}

TEST(FieldValueTest, FloatDisplayAndDebugForms) {
  struct Case {
    float value;
    const char* display;
    const char* debug;
  } cases[] = {
      {1.0f, "1", "1.0"},
      {0.1f, "0.1", "0.1"},
      {-0.0f, "-0", "-0.0"},
      {1e20f, "100000000000000000000", "1e20"},
      {1e16f, "10000000000000000", "1e16"},
      {1.5e-7f, "0.00000015", "1.5e-7"},
      {0.0001f, "0.0001", "0.0001"},
      {-2.5f, "-2.5", "-2.5"},
      {std::numeric_limits<float>::infinity(), "inf", "inf"},
      {-std::numeric_limits<float>::infinity(), "-inf", "-inf"},
      {std::nanf(""), "NaN", "NaN"},
  };
  for (const auto& c : cases) {
    // The trace names the failing row, since all rows share the same two assertions.
    SCOPED_TRACE(c.display);
    EXPECT_EQ(float_display(c.value), c.display);
    EXPECT_EQ(float_debug(c.value), c.debug);
  }
}

// The two text rows show the difference between the forms: display leaves the inner quote,
// backslash and line break raw, while debug escapes them. The uint64_t row uses the largest value,
// which a signed conversion would print as -1.
TEST(FieldValueTest, DisplayAndDebugOfEveryShape) {
  struct Case {
    FieldValue value;
    const char* display;
    const char* debug;
  } cases[] = {
      {FieldValue(true), "true", "Boolean(true)"},
      {FieldValue(std::string("a\"b")), "\"a\"b\"", "String(\"a\\\"b\")"},
      {FieldValue(std::string("t\\\n")), "\"t\\\n\"", "String(\"t\\\\\\n\")"},
      {FieldValue(1.0f), "1", "Float(1.0)"},
      {FieldValue(std::array<float, 3>{1, 2, 3}), "[1, 2, 3]", "Vector3D([1.0, 2.0, 3.0])"},
      {FieldValue(std::array<float, 2>{0.5f, -1}), "[0.5, -1]", "Vector2D([0.5, -1.0])"},
      {FieldValue(int8_t{-5}), "-5", "Signed8(-5)"},
      {FieldValue(uint64_t{18446744073709551615ull}), "18446744073709551615", "Unsigned64(18446744073709551615)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.debug);
    EXPECT_EQ(c.value.display(), c.display);
    EXPECT_EQ(c.value.debug(), c.debug);
  }
}

template <typename T>
void expect_error(const Result<T>& r, const std::string& value, const std::string& target) {
  // These are ASSERT checks because error() and field_value_error() are read next. A failure
  // returns from this helper only; the calling test goes on.
  ASSERT_FALSE(r.has_value());
  ASSERT_EQ(r.error().kind(), ErrorKind::FieldValue);
  EXPECT_EQ(r.error().field_value_error()->value, value);
  EXPECT_EQ(r.error().field_value_error()->target, target);
  EXPECT_EQ(r.error().display(), "Cannot convert " + value + " into " + target);
}

TEST(FieldValueTest, IntegerConversionsSaturateFloatsAndRejectOutOfRange) {
  // Truncation gives 300, which is above the limit of uint8_t and so ends at 255. Floats saturate
  // where integers of the same size would be rejected.
  EXPECT_EQ(*FieldValue(300.7f).try_into<uint8_t>(), 255);
  // Truncation goes toward zero, so -3.9 gives -3 and not -4.
  EXPECT_EQ(*FieldValue(-3.9f).try_into<int8_t>(), -3);
  EXPECT_EQ(*FieldValue(-5.0f).try_into<uint32_t>(), 0u);
  EXPECT_EQ(*FieldValue(std::nanf("")).try_into<int32_t>(), 0);
  EXPECT_EQ(*FieldValue(1e30f).try_into<int64_t>(), std::numeric_limits<int64_t>::max());
  EXPECT_EQ(*FieldValue(-1e30f).try_into<int64_t>(), std::numeric_limits<int64_t>::min());
  EXPECT_EQ(*FieldValue(std::numeric_limits<float>::infinity()).try_into<uint16_t>(), 65535);
  // 1e30 lies far below the __int128 limit of about 1.7e38, so the exact value of the float is
  // expected and not a saturated one.
  EXPECT_EQ(*FieldValue(1e30f).try_into<__int128>(), static_cast<__int128>(1e30f));
  EXPECT_EQ(*FieldValue(int16_t{-7}).try_into<int64_t>(), -7);
  // 255 is the upper limit itself and must still pass, which checks that the range test is
  // inclusive.
  EXPECT_EQ(*FieldValue(uint32_t{255}).try_into<uint8_t>(), 255);

  expect_error(FieldValue(int8_t{-1}).try_into<uint8_t>(), "-1", "u8");
  // 2^63 is one more than the largest int64_t. The next line repeats it for isize, where only the
  // target name in the error differs.
  expect_error(FieldValue(uint64_t{1} << 63).try_into<int64_t>(), "9223372036854775808", "i64");
  expect_error(FieldValue(uint64_t{1} << 63).try_into_isize(), "9223372036854775808", "isize");
  EXPECT_TRUE(FieldValue(uint64_t{1} << 63).try_into<unsigned __int128>().has_value());
  expect_error(FieldValue(int64_t{-1}).try_into<unsigned __int128>(), "-1", "u128");
  expect_error(FieldValue(int32_t{-2}).try_into_usize(), "-2", "usize");
  // A Boolean is no integer source although C++ would convert it, and text is not parsed even when
  // it holds a digit.
  expect_error(FieldValue(true).try_into<int32_t>(), "Boolean(true)", "i32");
  expect_error(FieldValue(std::string("7")).try_into<uint8_t>(), "String(\"7\")", "u8");
}

// Outside the integer targets there is no numeric conversion: an integer does not become a float,
// and a vector does not shrink to a shorter one.
TEST(FieldValueTest, NonIntegerTargetsAcceptOnlyTheirKinds) {
  expect_error(FieldValue(int32_t{7}).try_into<float>(), "Signed32(7)", "f32");
  EXPECT_EQ(*FieldValue(2.5f).try_into<float>(), 2.5f);
  expect_error(FieldValue(std::array<float, 3>{1, 2, 3}).try_into<std::array<float, 2>>(),
               "Vector3D([1.0, 2.0, 3.0])", "[f32; 2]");
  // The vector target takes its length from the stored kind, so Vector3D gives three elements.
  EXPECT_EQ(FieldValue(std::array<float, 3>{1, 2, 3}).try_into<std::vector<float>>()->size(), 3u);
  auto t = FieldValue(std::array<float, 3>{1, 2, 3}).try_into<std::tuple<float, float, float>>();
  EXPECT_EQ(std::get<2>(*t), 3.0f);
  expect_error(FieldValue(1.0f).try_into<std::pair<float, float>>(), "Float(1.0)", "(f32, f32)");
  expect_error(FieldValue(1.0f).try_into<std::vector<float>>(), "Float(1.0)", "Vec<f32>");
  expect_error(FieldValue(uint8_t{1}).try_into<bool>(), "Unsigned8(1)", "bool");
  expect_error(FieldValue(false).try_into<std::string>(), "Boolean(false)", "String");
}

TEST(FieldValueTest, MovingConversionTakesTheTextAndKeptOneCopiesIt) {
  FieldValue kept(std::string("hello"));
  // kept is an lvalue, so the const& overload runs and copies the text; the strict read on the
  // next line proves that it is still there.
  EXPECT_EQ(*kept.try_into<std::string>(), "hello");
  EXPECT_EQ(*kept.strict_string(), "hello");  // unchanged
  FieldValue given(std::string("world"));
  // std::move selects the && overload, which moves the string out. The test does not read given
  // afterwards.
  EXPECT_EQ(*std::move(given).try_into<std::string>(), "world");
  EXPECT_EQ(into_field_value("abc"), FieldValue(std::string("abc")));
}

TEST(FieldValueTest, StrictReadOfWrongKindIsAnErrorWithTheFixedText) {
  // The temporary value is gone after this statement, but the result owns its error text and can
  // still be inspected.
  auto r = FieldValue(int32_t{3}).strict_float();
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error().kind(), ErrorKind::IoError);
  EXPECT_EQ(r.error().text(), "Tried to read as Float, Found Signed32(3)");
  // The word in the message is the one for the requested read, such as "u64", while the found part
  // uses the kind name from debug().
  EXPECT_EQ(FieldValue(1.0f).strict_u64().error().text(), "Tried to read as u64, Found Float(1.0)");
  EXPECT_EQ(FieldValue(uint8_t{1}).strict_i8().error().text(), "Tried to read as i8, Found Unsigned8(1)");
  EXPECT_EQ(FieldValue(1.0f).strict_bool().error().text(), "Tried to read as Boolean, Found Float(1.0)");
  // No conversion between kinds, even when the number would fit.
  EXPECT_FALSE(FieldValue(uint8_t{1}).strict_u32().has_value());
  // The strict read succeeds when the stored kind is exactly the one asked for.
  EXPECT_EQ(*FieldValue(uint16_t{9}).strict_u16(), 9);
}

}  // namespace
}  // namespace tessel::entity
