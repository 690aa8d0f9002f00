/*
 * Exercises parse_json and describe through the public header only. One test walks a whole tree
 * and its positions, others pin duplicate keys, number limits, error texts and the nesting limit,
 * and the last checks the wording of describe. Messages are compared in full, position included,
 * so rewording an error or moving the cursor before a failure shows up here.
 */
#include "dezi_zizozude_verizure/json/json_value.h"

#include <gtest/gtest.h>

namespace dezi::json {
namespace {

TEST(JsonValueTest, ParsesTreeWithPositions) {
  const std::string doc = "{\n  \"a\": [1, -2, 3.5e1],\n  \"ü\": {\"k\": \"v\\n\\u00e9\\ud83d\\ude00\"},\n  \"n\": null, \"t\": true\n}";
  auto r = parse_json(doc);
  ASSERT_TRUE(r.has_value()) << r.error().message();
  const JsonValue& root = *r;
  ASSERT_EQ(root.type, JsonType::Object);
  EXPECT_EQ(root.pos, (Position{1, 1}));
  // The closing brace stands alone on the fifth line.
  EXPECT_EQ(root.end, (Position{5, 1}));
  ASSERT_EQ(root.members.size(), 4u);
  const JsonMember& a = root.members[0];
  EXPECT_EQ(a.key, "a");
  EXPECT_EQ(a.key_pos, (Position{2, 3}));
  ASSERT_EQ(a.value.items.size(), 3u);
  EXPECT_EQ(a.value.items[0].number_form, NumberForm::Unsigned);
  EXPECT_EQ(a.value.items[1].number_form, NumberForm::Negative);
  EXPECT_EQ(a.value.items[2].number_form, NumberForm::Float);
  EXPECT_EQ(a.value.items[2].text, "3.5e1");
  EXPECT_EQ(a.value.items[1].pos, (Position{2, 12}));
  // Columns count characters: the value after "ü": starts at column 8, not 9.
  const JsonMember& u = root.members[1];
  EXPECT_EQ(u.key, "ü");
  EXPECT_EQ(u.value.pos, (Position{3, 8}));
  EXPECT_EQ(u.value.members[0].value.text, "v\n\u00e9\U0001F600");
  EXPECT_EQ(root.members[2].value.type, JsonType::Null);
  EXPECT_TRUE(root.members[3].value.boolean);
}

// The parser must not merge or refuse repeated keys, because RecordReader::open reports them and
// needs the second key's position.
TEST(JsonValueTest, DuplicateKeysAreKeptForTheReader) {
  auto r = parse_json(R"({"a":1,"a":2})");
  ASSERT_TRUE(r.has_value());
  ASSERT_EQ(r->members.size(), 2u);
  EXPECT_EQ(r->members[1].key_pos, (Position{1, 8}));
}

// Pairs each 64-bit limit with its neighbour one further out, where the form must change to Float.
// `-0` stays Negative because the form follows the spelling and not the value.
TEST(JsonValueTest, NumberForms) {
  struct Case {
    const char* input;
    NumberForm form;
  } cases[] = {
      {"18446744073709551615", NumberForm::Unsigned},
      {"18446744073709551616", NumberForm::Float},
      {"-9223372036854775808", NumberForm::Negative},
      {"-9223372036854775809", NumberForm::Float},
      {"0", NumberForm::Unsigned},
      {"-0", NumberForm::Negative},
      {"1E5", NumberForm::Float},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.input);
    auto r = parse_json(c.input);
    ASSERT_TRUE(r.has_value()) << r.error().message();
    EXPECT_EQ(r->number_form, c.form);
  }
}

// The column is where the parser noticed the problem: `01` fails at the second digit, while `-`
// and `1.` fail one past the end. Escape errors point just after the backslash, and the broken
// UTF-8 case points at the byte C3, whose continuation byte is missing.
TEST(JsonValueTest, SyntaxErrorsCarryPosition) {
  struct Case {
    const char* name;
    std::string input;
    std::string message;
  } cases[] = {
      {"empty", "", "EOF while parsing a value at line 1 column 1"},
      {"trailing text", "{} x", "trailing characters at line 1 column 4"},
      {"trailing second value", "{}\n{}", "trailing characters at line 2 column 1"},
      {"missing colon", "{\"a\" 1}", "expected `:` at line 1 column 6"},
      {"missing comma", "[1 2]", "expected `,` or `]` at line 1 column 4"},
      {"object missing comma", "{\"a\":1 \"b\":2}", "expected `,` or `}` at line 1 column 8"},
      {"trailing comma", "[1,]", "trailing comma at line 1 column 4"},
      {"unquoted key", "{a:1}", "key must be a string at line 1 column 2"},
      {"leading zero", "01", "invalid number at line 1 column 2"},
      {"bare minus", "-", "invalid number at line 1 column 2"},
      {"dot without digits", "1.", "invalid number at line 1 column 3"},
      {"bad literal", "nul", "EOF while parsing a value at line 1 column 4"},
      {"word", "yes", "expected value at line 1 column 1"},
      {"unterminated string", "\"abc", "EOF while parsing a string at line 1 column 5"},
      {"raw control in string", "\"a\tb\"", "control character (\\u0000-\\u001F) found while parsing a string at line 1 column 3"},
      {"bad escape", "\"\\x\"", "invalid escape at line 1 column 3"},
      {"lone low surrogate", "\"\\udc00\"", "lone trailing surrogate in hex escape at line 1 column 3"},
      {"unpaired high surrogate", "\"\\ud800x\"", "unexpected end of hex escape at line 1 column 3"},
      {"invalid UTF-8", "\"\xC3(\"", "invalid UTF-8 in string at line 1 column 2"},
      {"unclosed object", "{\"a\":1", "EOF while parsing an object at line 1 column 7"},
      {"unclosed list", "[1", "EOF while parsing a list at line 1 column 3"},
  };
  for (const auto& c : cases) {
    // Names the failing row, as all rows share the same assertions.
    SCOPED_TRACE(c.name);
    auto r = parse_json(c.input);
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error().kind(), ErrorKind::Json);
    EXPECT_EQ(r.error().message(), c.message);
  }
}

TEST(JsonValueTest, DeepNestingIsRefusedNotOverflowed) {
  // Exactly 128 levels, the deepest nesting that is accepted.
  const std::string ok_doc = std::string(128, '[') + std::string(128, ']');
  EXPECT_TRUE(parse_json(ok_doc).has_value());
  // Far deeper than the limit, yet the parse stops at the 129th bracket, so the recursion never
  // grows with the input.
  const std::string deep = std::string(100000, '[') + std::string(100000, ']');
  auto r = parse_json(deep);
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error().message(), "recursion limit exceeded at line 1 column 129");
}

// Inputs go through parse_json first, so the number form that describe relies on is the one the
// parser sets.
TEST(JsonValueTest, DescribeForInvalidTypeMessages) {
  struct Case {
    const char* input;
    const char* description;
  } cases[] = {
      {"\"a\\\"b\"", "string \"a\\\"b\""}, {"5", "integer `5`"},        {"-5", "integer `-5`"},
      {"1.5", "floating point `1.5`"},     {"true", "boolean `true`"}, {"null", "null"},
      {"[]", "sequence"},                  {"{}", "map"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.input);
    auto r = parse_json(c.input);
    ASSERT_TRUE(r.has_value());
    EXPECT_EQ(describe(*r), c.description);
  }
}

}  // namespace
}  // namespace dezi::json
