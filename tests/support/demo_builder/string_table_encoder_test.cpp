// The entry streams the builder writes read back through the project's string-table decoder,
// with each encoding switch on and off.
#include "tests/support/demo_builder/string_table_encoder.h"

#include <gtest/gtest.h>

#include <map>

#include "tessel/string_table/string_table.h"

namespace vantora::testing {
namespace {

using tessel::string_table::StringTable;
using tessel::string_table::StringTableSettings;

// Collects what the table reports as baselines, by class id, so a test can look at them after
// parsing; a second report for an id replaces the first.
struct Baselines final : tessel::string_table::BaselineSink {
  void add_baseline(int32_t class_id, tessel::string_table::SharedBytes data) override { stored[class_id] = data; }
  std::map<int32_t, tessel::string_table::SharedBytes> stored;
};

std::vector<uint8_t> bytes(std::string_view s) { return {s.begin(), s.end()}; }

// Takes the settings from the same spec as the encoder, so both sides agree on value sizes, flags
// and length format.
StringTable reader_for(const StringTableSpec& spec) {
  return StringTable(spec.name, 0,
                     StringTableSettings{spec.user_data_size, spec.flags, spec.user_data_fixed_size, spec.using_varint_bitcounts});
}

// Decodes `entries` as written and checks every row's key and value against what was meant.
void expect_round_trip(const StringTableSpec& spec, const StringTableEncoding& encoding,
                       const std::vector<StringEntry>& entries, StringTableEncoder* used = nullptr) {
  // Callers that want to read the counters afterwards pass their own encoder; otherwise this one
  // is used and dropped.
  StringTableEncoder local(spec, encoding);
  StringTableEncoder& encoder = used ? *used : local;
  std::vector<uint8_t> data;
  ASSERT_TRUE(encoder.encode(entries, data).has_value());
  StringTable table = reader_for(spec);
  Baselines baselines;
  // The stream holds no entry count, so the reader has to be told how many entries to expect.
  auto indexes = table.parse(baselines, data, static_cast<int32_t>(entries.size()));
  ASSERT_TRUE(indexes.has_value()) << indexes.error().display();
  ASSERT_EQ(indexes->size(), entries.size());
  // Works the indexes out again by the encoder's rule, a negative index meaning one past the last.
  int32_t expected_index = -1;
  for (size_t i = 0; i < entries.size(); ++i) {
    expected_index = entries[i].index < 0 ? expected_index + 1 : entries[i].index;
    EXPECT_EQ((*indexes)[i], expected_index) << "entry " << i;
    auto row = table.get_row(static_cast<size_t>(expected_index));
    ASSERT_TRUE(row.has_value());
    if (entries[i].key) {
      EXPECT_EQ((*row)->key, *entries[i].key) << "entry " << i;
    }
    // Has to stop the check on a mismatch, since the value is dereferenced next.
    ASSERT_EQ((*row)->value != nullptr, entries[i].value.has_value()) << "entry " << i;
    if (entries[i].value) {
      EXPECT_EQ(*(*row)->value, *entries[i].value) << "entry " << i;
    }
  }
}

TEST(StringTableEncoder, EncodingSwitchesReadBackTheSameRows) {
  std::vector<StringEntry> entries;
  // Gives rows 0 to 19, then 25 to 44 after the gap. Every third value has 100 bytes, which makes
  // 14 values over the 32-byte threshold and 26 below it. Forty keys also push the history past
  // its 32 slots.
  for (int i = 0; i < 40; ++i) {
    // Shared prefixes, a repeated long value and an index gap: every switch has work to do.
    entries.push_back({"models/props/crate_" + std::to_string(i) + ".vmdl",
                       std::vector<uint8_t>(i % 3 == 0 ? 100 : 3, static_cast<uint8_t>(i)), i == 20 ? 25 : -1});
  }
  // Neither key nor value: only the index step and two zero bits are written, for row 45.
  entries.push_back({std::nullopt, std::nullopt, -1});
  struct Case {
    const char* name;
    StringTableEncoding encoding;
    int32_t flags;
    bool varint;
  };
  // Compression needs flag bit 0 as well as the switch, so the cases set both. One case sets only
  // the flag: the bit is then written but stays zero. The last lowers the threshold to one byte,
  // so the 3-byte values are packed too.
  const Case cases[] = {
      {"plain 17-bit lengths", {false, false, 32}, 0, false},
      {"plain varint lengths", {false, false, 32}, 0, true},
      {"key history", {true, false, 32}, 0, true},
      {"compressed values", {false, true, 32}, 1, true},
      {"compression bit, nothing compressed", {false, false, 32}, 1, false},
      {"everything", {true, true, 1}, 1, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    StringTableSpec spec{.name = "genericprecache", .flags = c.flags, .using_varint_bitcounts = c.varint};
    StringTableEncoder encoder(spec, c.encoding);
    expect_round_trip(spec, c.encoding, entries, &encoder);
    // Compares in both directions: a switch that is on must have been used, and one that is off
    // must leave its counter at zero.
    EXPECT_EQ(encoder.back_references() > 0, c.encoding.key_history);
    EXPECT_EQ(encoder.compressed_values() > 0, c.encoding.compress_values);
  }
}

TEST(StringTableEncoder, BackReferencesPastThirtyTwoKeysUseTheRotatedSlot) {
  // After 32 keys the reader names slots relative to the number of keys read.
  std::vector<StringEntry> entries;
  // Letters repeat every 26 keys, so a key finds its best match 26 keys back, inside the history.
  // Key 40, "ko_suffix_40", shares ten characters with key 14 in slot 14; the slot written is (14
  // + 32 - 8) % 32 = 6.
  for (int i = 0; i < 70; ++i) entries.push_back({"k" + std::string(1, static_cast<char>('a' + i % 26)) + "_suffix_" + std::to_string(i), {}, -1});
  StringTableSpec spec{.name = "history"};
  StringTableEncoder encoder(spec, {true, false, 32});
  expect_round_trip(spec, {true, false, 32}, entries, &encoder);
  // Every key begins with "k", so all but the first can refer back, which makes 69.
  EXPECT_GT(encoder.back_references(), 60u);
}

TEST(StringTableEncoder, FixedSizeValuesAndBaselineKeys) {
  // Twelve bits cover the first byte and the low half of the second. The second bytes, 0x0C and
  // 0x02, fit in that half, so whole bytes compare equal.
  StringTableSpec fixed{.name = "lightstyles", .user_data_fixed_size = true, .user_data_size = 12};
  expect_round_trip(fixed, {}, {{"a", std::vector<uint8_t>{0xAB, 0x0C}, -1}, {"b", std::vector<uint8_t>{0x01, 0x02}, -1}});

  StringTableSpec baseline{.name = "instancebaseline"};
  StringTableEncoder encoder(baseline, {});
  std::vector<uint8_t> data;
  // In this table the keys are class ids in decimal, so "7" and "12" must reach the sink as the
  // numbers 7 and 12.
  ASSERT_TRUE(encoder.encode(std::vector<StringEntry>{{"7", bytes("\x01\x02"), -1}, {"12", bytes("\x03"), -1}}, data).has_value());
  StringTable table = reader_for(baseline);
  Baselines sink;
  ASSERT_TRUE(table.parse(sink, data, 2).has_value());
  ASSERT_EQ(sink.stored.size(), 2u);
  EXPECT_EQ(*sink.stored[7], bytes("\x01\x02"));
  EXPECT_EQ(*sink.stored[12], bytes("\x03"));
}

TEST(StringTableEncoder, RefusesWhatTheFormatCannotHold) {
  struct Case {
    const char* name;
    StringTableSpec spec;
    std::vector<StringEntry> entries;
  };
  // Each case misses by its own rule: index 3 after 5, where 6 is the lowest allowed; 8 bits where
  // 16 are needed; and 131072 bytes where 17 bits count to 131071. The last turns varint lengths
  // off, as the limit exists only without them.
  const Case cases[] = {
      {"index going back", {.name = "t"}, {{"a", {}, 5}, {"b", {}, 3}}},
      {"fixed value too short", {.name = "t", .user_data_fixed_size = true, .user_data_size = 16}, {{"a", std::vector<uint8_t>{1}, -1}}},
      {"value over 17-bit length", {.name = "t", .using_varint_bitcounts = false},
       {{"a", std::vector<uint8_t>(1u << 17, 0), -1}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    StringTableEncoder encoder(c.spec, {});
    std::vector<uint8_t> data;
    auto status = encoder.encode(c.entries, data);
    ASSERT_FALSE(status.has_value());
    // All refusals share one error kind, so the case name in the trace tells which one failed.
    EXPECT_EQ(status.error().kind(), tessel::ErrorKind::IoError);
  }
}

}  // namespace
}  // namespace vantora::testing
