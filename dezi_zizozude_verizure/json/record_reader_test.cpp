/*
 * Pins down the exact results and error texts of RecordReader and of the typed read functions. A
 * test parses a short JSON text into a JsonValue, opens it as a record or hands it to a read
 * function, then compares the value or the complete message with its line and column. Wherever a
 * RecordReader is used, the parsed value is held in a local, because the reader keeps pointers
 * into it. The simple readers are given temporaries, since their results are copied out or used up
 * within the same expression.
 */
#include "dezi_zizozude_verizure/json/record_reader.h"

#include <gtest/gtest.h>

#include <cmath>

namespace dezi::json {
namespace {

// The position of a name is the field number given to present(), optional() and required(): 0 is
// high, 1 is low, 2 is note. The array form assigns its elements in this same order.
constexpr std::string_view kFields[] = {"high", "low", "note"};

JsonValue parse(std::string_view text) {
  // A bad text is recorded with EXPECT because ASSERT cannot be used in a function that returns a
  // value; the test then goes on with a default JsonValue.
  auto r = parse_json(text);
  EXPECT_TRUE(r.has_value()) << r.error().message();
  return r.has_value() ? std::move(r).value() : JsonValue{};
}

TEST(RecordReaderTest, MatchesObjectAndArrayForms) {
  // The object lists low before high, so getting "1" for field 0 proves matching by key. The two
  // arrays show that a short array opens, and that a missing last element and an explicit null
  // look the same to optional().
  for (const char* doc : {R"({"low": 2, "high": 1})", "[1, 2]", "[1, 2, null]"}) {
    SCOPED_TRACE(doc);
    const JsonValue v = parse(doc);
    auto r = RecordReader::open(v, "struct Id", kFields);
    ASSERT_TRUE(r.has_value()) << r.error().message();
    auto high = r->required(0);
    ASSERT_TRUE(high.has_value());
    EXPECT_EQ((*high)->text, "1");
    EXPECT_EQ(r->optional(2), nullptr);
  }
}

TEST(RecordReaderTest, NullIsPresentButNotOptional) {
  const JsonValue v = parse(R"({"high": 1, "low": 2, "note": null})");
  auto r = RecordReader::open(v, "struct Id", kFields);
  ASSERT_TRUE(r.has_value());
  ASSERT_NE(r->present(2), nullptr);
  EXPECT_EQ(r->present(2)->type, JsonType::Null);
  EXPECT_EQ(r->optional(2), nullptr);
}

// Errors come at two moments. Wrong types, unknown or duplicate keys and overlong arrays fail in
// open(); a missing member is reported only when required() asks for it, at the closing brace or
// bracket. So "[1]" opens, and asking for field 1 fails at column 3, the bracket.
TEST(RecordReaderTest, ShapeErrors) {
  struct Case {
    const char* name;
    const char* doc;
    // Matters only in rows where open() succeeds.
    std::size_t required_field;
    UnknownKeys unknown;
    std::string message;
  } cases[] = {
      {"unknown key", "{\"high\":1,\n \"Low\":2}", 0, UnknownKeys::Refuse,
       "unknown field `Low`, expected one of `high`, `low`, `note` at line 2 column 2"},
      {"duplicate key", R"({"high":1,"low":2,"high":3})", 0, UnknownKeys::Refuse, "duplicate field `high` at line 1 column 19"},
      {"duplicate known key with unknown ignored", R"({"x":1,"low":2,"low":3})", 0, UnknownKeys::Ignore,
       "duplicate field `low` at line 1 column 16"},
      {"missing field at closing brace", "{\"low\":2\n}", 0, UnknownKeys::Refuse, "missing field `high` at line 2 column 1"},
      {"missing with unknown ignored", R"({"x":1,"low":2})", 0, UnknownKeys::Ignore, "missing field `high` at line 1 column 15"},
      {"array too short", "[1]", 1, UnknownKeys::Refuse, "invalid length 1, expected struct Id with 3 elements at line 1 column 3"},
      {"array too long", "[1,2,3,4]", 0, UnknownKeys::Refuse, "invalid length 4, expected struct Id with 3 elements at line 1 column 1"},
      {"not a record", "\"x\"", 0, UnknownKeys::Refuse, "invalid type: string \"x\", expected struct Id at line 1 column 1"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const JsonValue v = parse(c.doc);
    auto r = RecordReader::open(v, "struct Id", kFields, c.unknown);
    std::string message;
    if (!r.has_value()) {
      message = r.error().message();
    } else {
      auto field = r->required(c.required_field);
      ASSERT_FALSE(field.has_value());
      message = field.error().message();
    }
    EXPECT_EQ(message, c.message);
  }
}

TEST(RecordReaderTest, UnknownKeysIgnoredWhenAsked) {
  // The ignored member comes first and holds an array, so skipping it must not shift the known
  // fields or depend on its type.
  const JsonValue v = parse(R"({"extra": [1], "high": 1, "low": 2})");
  auto r = RecordReader::open(v, "struct Id", kFields, UnknownKeys::Ignore);
  ASSERT_TRUE(r.has_value());
  EXPECT_NE(r->present(1), nullptr);
}

TEST(RecordReaderTest, IntegerRanges) {
  struct Case {
    const char* doc;
    std::string message;  // empty: accepted
  } cases[] = {
      {"255", ""},
      {"256", "invalid value: integer `256`, expected u8 at line 1 column 1"},
      {"-1", "invalid value: integer `-1`, expected u8 at line 1 column 1"},
      {"1.0", "invalid type: floating point `1.0`, expected u8 at line 1 column 1"},
      {"\"7\"", "invalid type: string \"7\", expected u8 at line 1 column 1"},
      {"null", "invalid type: null, expected u8 at line 1 column 1"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.doc);
    auto r = read_integer<uint8_t>(parse(c.doc));
    // Success is turned into an empty string, so one comparison serves accepted and refused rows
    // alike.
    EXPECT_EQ(r.has_value() ? std::string() : r.error().message(), c.message);
  }
  EXPECT_EQ(*read_integer<uint64_t>(parse("18446744073709551615")), UINT64_MAX);
  EXPECT_EQ(*read_integer<int32_t>(parse("-2147483648")), INT32_MIN);
  EXPECT_EQ(read_integer<int32_t>(parse("2147483648")).error().message(),
            "invalid value: integer `2147483648`, expected i32 at line 1 column 1");
  EXPECT_EQ(read_integer<int32_t>(parse("-2147483649")).error().message(),
            "invalid value: integer `-2147483649`, expected i32 at line 1 column 1");
  // Beyond 64 bits the number is a float to the reader.
  EXPECT_EQ(read_integer<uint64_t>(parse("18446744073709551616")).error().message(),
            "invalid type: floating point `18446744073709551616`, expected u64 at line 1 column 1");
}

TEST(RecordReaderTest, FloatsRoundOnceToNearestF32) {
  EXPECT_EQ(*read_f32(parse("0.1")), 0.1f);
  EXPECT_EQ(*read_f32(parse("7")), 7.0f);
  // Since -0.0f == 0.0f, an equality check could not see a lost sign.
  EXPECT_TRUE(std::signbit(*read_f32(parse("-0"))));
  // The largest finite float is about 3.4e38.
  EXPECT_TRUE(std::isinf(*read_f32(parse("1e39"))));
  // The smallest float above zero is about 1.4e-45, so this rounds down to zero.
  EXPECT_EQ(*read_f32(parse("1e-50")), 0.0f);
  // Halfway case where rounding through double first would round differently: 1 + 2^-24 + 2^-60.
  EXPECT_EQ(*read_f32(parse("1.00000005960464477539930798")), 1.00000011920928955078125f);
  EXPECT_EQ(read_f32(parse("\"1\"")).error().message(), "invalid type: string \"1\", expected f32 at line 1 column 1");
}

TEST(RecordReaderTest, EnumerationsAndSimpleValues) {
  // Each spelling is an entry of its own: "t" gives 3 where "T" would give 2, and the mixed "Ct"
  // matches none.
  constexpr std::string_view kTeam[] = {"ANY", "any", "T", "t", "CT", "ct"};
  EXPECT_EQ(*read_enum(parse("\"t\""), "enum Team", kTeam), 3u);
  EXPECT_EQ(*read_enum(parse(R"({"CT": null})"), "enum Team", kTeam), 4u);
  EXPECT_EQ(read_enum(parse("\"Ct\""), "enum Team", kTeam).error().message(),
            "unknown variant `Ct`, expected one of `ANY`, `any`, `T`, `t`, `CT`, `ct` at line 1 column 1");
  EXPECT_EQ(read_enum(parse(R"({"CT": 1})"), "enum Team", kTeam).error().message(),
            "invalid type: map, expected enum Team at line 1 column 1");
  constexpr std::string_view kTwo[] = {"a", "b"};
  EXPECT_EQ(read_enum(parse("\"c\""), "enum X", kTwo).error().message(),
            "unknown variant `c`, expected `a` or `b` at line 1 column 1");
  constexpr std::string_view kOne[] = {"a"};
  EXPECT_EQ(read_enum(parse("\"c\""), "enum X", kOne).error().message(), "unknown variant `c`, expected `a` at line 1 column 1");

  EXPECT_EQ(*read_string(parse("\"x\"")), "x");
  EXPECT_EQ(read_string(parse("1")).error().message(), "invalid type: integer `1`, expected a string at line 1 column 1");
  EXPECT_TRUE(*read_bool(parse("true")));
  EXPECT_EQ(read_array(parse("{}")).error().message(), "invalid type: map, expected a sequence at line 1 column 1");
  // The span points into the temporary made by parse(), which lives to the end of this expression;
  // a stored span would dangle.
  EXPECT_EQ(read_array(parse("[1,2]"))->size(), 2u);
}

}  // namespace
}  // namespace dezi::json
