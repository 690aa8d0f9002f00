/*
 * Checks JsonWriter in two ways: one test compares a whole record with its exact text, the other
 * feeds the output back to parse_json.
 */
#include "dezi_zizozude_verizure/json/json_writer.h"

#include <gtest/gtest.h>

#include <cmath>

#include "dezi_zizozude_verizure/json/json_value.h"

namespace dezi::json {
namespace {

TEST(JsonWriterTest, RecordWithNestedValuesIsCompact) {
  std::string out;
  JsonWriter w(out);
  w.begin_object();
  w.field("schema_version", uint32_t{1});
  w.field("changed", true);
  // An empty optional still writes its key, with null as the value.
  w.field("output_sha256", std::optional<std::string>());
  w.field("name", "a\"b\\c\n\x01");
  // Given as b, a but expected as a, b, since std::map sorts its keys.
  w.field("counts", std::map<std::string, uint64_t>{{"b", 2}, {"a", 1}});
  w.field("list", std::vector<int32_t>{-1, 0});
  // An empty array must leave the comma state right for the field after it.
  w.key("empty");
  w.begin_array();
  w.end_array();
  w.field("ratio", 0.1);
  w.field("wear", 0.25f);
  w.field("nan", std::nan(""));
  w.end_object();
  EXPECT_EQ(out,
            R"({"schema_version":1,"changed":true,"output_sha256":null,"name":"a\"b\\c\n\u0001",)"
            R"("counts":{"a":1,"b":2},"list":[-1,0],"empty":[],"ratio":0.1,"wear":0.25,"nan":null})");
}

TEST(JsonWriterTest, OutputReadsBackAndInvalidUtf8IsReplaced) {
  std::string out;
  JsonWriter w(out);
  w.begin_array();
  w.value("ok ü");
  // FF can never occur in UTF-8, so it must come back as U+FFFD.
  w.value("bad \xFF");
  // The extremes of both integer types, read back digit for digit.
  w.value(int64_t{INT64_MIN});
  w.value(uint64_t{UINT64_MAX});
  w.end_array();
  auto parsed = parse_json(out);
  ASSERT_TRUE(parsed.has_value()) << out;
  ASSERT_EQ(parsed->items.size(), 4u);
  EXPECT_EQ(parsed->items[0].text, "ok ü");
  EXPECT_EQ(parsed->items[1].text, "bad \uFFFD");
  EXPECT_EQ(parsed->items[2].text, "-9223372036854775808");
  EXPECT_EQ(parsed->items[3].text, "18446744073709551615");
}

}  // namespace
}  // namespace dezi::json
