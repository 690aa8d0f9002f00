/*
 * Builds entry streams bit by bit with Entries, parses them and checks both the recorded rows and
 * what the table rules put into the state. An entry is written as a chain in fixed order: index
 * (next or skip), key (key, history_key or no_key), then value (value, fixed_value or no_value). A
 * stream must be parsed with settings that match how its values were written. Several tests parse
 * repeatedly into one StringTableState, so later checks depend on the tables appended before.
 */
#include "kestrix/parser/first_pass/stringtables.h"

#include <gtest/gtest.h>

#include "kestrix/parser/testing/demo_frames.h"
#include "tessel/proto/messages/network_base_messages.h"
#include "tessel/stream/snappy_block.h"
#include "tessel/stream/writer/bitstream_writer.h"

namespace kestrix::first_pass {
namespace {

// Writes one message's entry stream.
struct Entries {
  std::vector<uint8_t> bytes;
  // Declared after `bytes` because the writer is constructed on that vector.
  tessel::stream::BitstreamWriter w{bytes};
  // A set bit means the index right after the previous one; the first entry gets 0, as counting
  // starts from -1.
  Entries& next() { w.write_bit(true); return *this; }
  // A clear bit is followed by a varint, and the index becomes previous + d + 2. Even d = 0 skips
  // one index.
  Entries& skip(uint32_t d) { w.write_bit(false); w.write_var_u32(d); return *this; }
  Entries& no_key() { w.write_bit(false); return *this; }
  // The first bit says a key follows, the second that it does not build on the history.
  Entries& key(std::string_view k) {
    w.write_bit(true);
    w.write_bit(false);
    text(k);
    return *this;
  }
  // Position and length take five bits each, so both range from 0 to 31. The key is the first
  // `length` characters of the key at that position, followed by the suffix.
  Entries& history_key(uint32_t position, uint32_t length, std::string_view suffix) {
    w.write_bit(true);
    w.write_bit(true);
    w.write_bits(position, 5);
    w.write_bits(length, 5);
    text(suffix);
    return *this;
  }
  Entries& no_value() { w.write_bit(false); return *this; }
  // The compression bit is written only on request and must match the table's flags: the tests
  // pair it with flags = 1. The size written is that of the bytes in the stream, so the packed
  // size for a compressed value.
  Entries& value(std::span<const uint8_t> v, bool compression_bit = false, bool compressed = false) {
    w.write_bit(true);
    if (compression_bit) w.write_bit(compressed);
    w.write_ubit_var(static_cast<uint32_t>(v.size()));
    w.write_bytes(v);
    return *this;
  }
  // No length is written, since the reader takes the bit count from user_data_size.
  Entries& fixed_value(uint32_t bits, uint64_t v) {
    w.write_bit(true);
    w.write_bits(v, bits);
    return *this;
  }
  // Characters go out as eight bits each, as the stream need not be at a byte boundary here, and a
  // zero byte ends the text.
  void text(std::string_view t) {
    for (char c : t) w.write_bits(static_cast<uint8_t>(c), 8);
    w.write_bits(0, 8);
  }
  std::vector<uint8_t> done() {
    w.finish();
    return bytes;
  }
};

using tessel::string_table::StringTableSettings;

// Matches value() called without a compression bit: lengths in the variable form, flags 0.
const StringTableSettings kVarint{.using_varint_bitcounts = true};

std::vector<uint8_t> player(int32_t userid, uint64_t xuid, const char* name) {
  tessel::proto::CMsgPlayerInfo m;
  m.name = tessel::proto::wire::ProtoBytes(name);
  m.userid = userid;
  // With xuid 0 the field is left out of the message, and decoding gives 0 again, which the
  // userinfo rule ignores.
  if (xuid != 0) m.xuid = xuid;
  return tessel::proto::encode(m);
}

Status parse(StringTableState& s, const std::vector<uint8_t>& data, int32_t count, const char* name,
             const StringTableSettings& settings = kVarint) {
  return parse_first_pass_string_table(s, data, count, name, settings);
}

TEST(FirstPassStringTable, IndexesKeysAndHistory) {
  StringTableState s;
  const std::vector<uint8_t> one = {1};
  Entries e;
  e.next().key("abc").no_value();                    // 0
  e.next().history_key(0, 2, "d").no_value();        // 1: "abd"
  e.skip(4).history_key(0, 31, "x").no_value();      // 1 + 4 + 2 = 7: the whole key (shorter than 31)
  e.next().history_key(5, 3, "solo").no_value();     // 8: position beyond the history
  e.next().no_key().value(one);                      // 9: no key of its own
  e.next().no_key().no_value();                      // 10: nothing to record
  // The name "other" has no rule, and the parser itself does not check is_kept_table, so the rows
  // are recorded and nothing else changes.
  ASSERT_TRUE(parse(s, e.done(), 6, "other").has_value());
  ASSERT_EQ(s.string_tables.size(), 1u);
  const auto& entries = s.string_tables[0].entries;
  // Index 10 is missing because an entry with neither key nor value is not recorded.
  const std::vector<FirstPassTableEntry> expected = {
      {"abc", {}, 0}, {"abd", {}, 1}, {"abcx", {}, 7}, {"solo", {}, 8}, {"", {1}, 9}};
  EXPECT_EQ(entries, expected);
}

TEST(FirstPassStringTable, HistoryHoldsThirtyTwoKeys) {
  // After 33 keys the first has left: position 0 names the second key read ("k1", where a
  // cut of "k32", which took its ring slot, would give "k3z"), position 31 the newest.
  const struct {
    uint32_t position;
    const char* expected;
  } cases[] = {{0, "k1z"}, {31, "k32z"}};
  for (const auto& c : cases) {
    StringTableState s;
    Entries e;
    for (int i = 0; i < 33; ++i) e.next().key("k" + std::to_string(i)).no_value();
    // Length 3 covers all of "k1" and of "k32", so the suffix follows the whole key in both cases.
    e.next().history_key(c.position, 3, "z").no_value();
    ASSERT_TRUE(parse(s, e.done(), 34, "t").has_value());
    EXPECT_EQ(s.string_tables[0].entries.back().key, c.expected) << c.position;
  }
}

TEST(FirstPassStringTable, TableRules) {
  StringTableState s;
  const auto host = player(3, 76561198000000003ull, "Quill");
  const auto bot = player(4, 0, "Bot");
  const auto later = player(3, 76561198000000003ull, "Quill2");
  const std::vector<uint8_t> not_player = {0xFF};
  Entries users;
  // Of these three only the host is stored: the bot has no xuid and the last value is not a
  // decodable message.
  users.next().key("0").value(host).next().key("1").value(bot).next().key("2").value(not_player);
  // Index 3 repeats user id 3, so its record replaces "Quill" with "Quill2" and the map still
  // holds one player.
  users.next().no_key().value(later);
  ASSERT_TRUE(parse(s, users.done(), 4, "userinfo").has_value());
  ASSERT_EQ(s.player_infos.size(), 1u);
  EXPECT_EQ(s.player_infos.at(3), (PlayerInfoRecord{"Quill2", 76561198000000003ull, 3, false}));
  EXPECT_EQ(s.string_tables[0].entries.size(), 4u);  // every entry is recorded
  EXPECT_EQ(s.string_tables[0].entries[3].key, "");  // the row's key came from no earlier entry

  const std::vector<uint8_t> blob = {9, 9};
  Entries bases;
  // Of these six keys "+42" and "7" give class ids; the others fail on a trailing letter, the
  // range, the sign or being empty.
  for (const char* key : {"+42", "42a", "4294967296", "-1", "", "7"}) bases.next().key(key).value(blob);
  bases.next().key("8").no_value();
  ASSERT_TRUE(parse(s, bases.done(), 7, "instancebaseline").has_value());
  // Classes 42, 7 and 8: the entry without a value still creates a baseline, an empty one.
  EXPECT_EQ(s.baselines.size(), 3u);
  EXPECT_EQ(s.baselines.at(42), blob);
  EXPECT_EQ(s.baselines.at(7), blob);
  EXPECT_TRUE(s.baselines.at(8).empty());
  // Keys that give no class id are still recorded as rows, which keeps the index-to-key lookup
  // complete.
  EXPECT_EQ(s.string_tables[1].entries.size(), 7u);

  // A key-less entry of a later update takes its row's key from the earlier message.
  Entries update;
  update.skip(4).no_key().value(std::vector<uint8_t>{5});  // -1 + 4 + 2 = index 5, the key "7"
  ASSERT_TRUE(parse(s, update.done(), 1, "instancebaseline").has_value());
  EXPECT_EQ(s.baselines.at(7), (std::vector<uint8_t>{5}));

  Entries avatars;
  avatars.next().key("76561198000000001").value(std::vector<uint8_t>{1, 2}).next().key("x").no_value();
  ASSERT_TRUE(parse(s, avatars.done(), 2, "ServerAvatarOverrides").has_value());
  // The second entry has a key but no value, so it adds no override.
  ASSERT_EQ(s.avatar_overrides.size(), 1u);
  EXPECT_EQ(s.avatar_overrides[0].second, (std::vector<uint8_t>{1, 2}));
}

TEST(FirstPassStringTable, ValueForms) {
  StringTableState s;
  Entries fixed;
  fixed.next().key("a").fixed_value(16, 0xBEEF);
  ASSERT_TRUE(parse(s, fixed.done(), 1, "t", StringTableSettings{.user_data_size = 16, .user_data_fixed_size = true}).has_value());
  // The low byte comes first: 0xBEEF is kept as EF, BE.
  EXPECT_EQ(s.string_tables[0].entries[0].value, (std::vector<uint8_t>{0xEF, 0xBE}));

  const std::vector<uint8_t> text(64, 'q');
  std::vector<uint8_t> packed;
  tessel::stream::compress_block(text, packed);
  Entries compressed;
  compressed.next().key("c").value(packed, true, true);
  // The value comes back unpacked, so it is compared with the 64 original bytes.
  ASSERT_TRUE(parse(s, compressed.done(), 1, "t", StringTableSettings{.flags = 1, .using_varint_bitcounts = true})
                  .has_value());
  EXPECT_EQ(s.string_tables[1].entries[0].value, text);

  Entries broken;
  broken.next().key("c").value(std::vector<uint8_t>{0xFF, 0xFF}, true, true);
  // The two bytes are all present, so the failure comes from decompressing them and not from a
  // short read.
  auto bad = parse(s, broken.done(), 1, "t", StringTableSettings{.flags = 1, .using_varint_bitcounts = true});
  ASSERT_FALSE(bad.has_value());
  EXPECT_EQ(bad.error().kind(), ErrorKind::MalformedMessage);
  EXPECT_EQ(s.string_tables.size(), 2u);  // no table appended on failure
}

TEST(FirstPassStringTable, CountsAndShortData) {
  StringTableState s;
  ASSERT_TRUE(parse(s, {}, 0, "t").has_value());
  ASSERT_TRUE(parse(s, {}, 2, "t").has_value());  // zero bits: two entries without key or value
  ASSERT_TRUE(parse(s, {}, 2000000000, "t").has_value());  // bounded by the data, no endless loop
  // Each of the three parses appends a table, even without rows.
  EXPECT_EQ(s.string_tables.size(), 3u);
  for (const auto& t : s.string_tables) EXPECT_TRUE(t.entries.empty());

  Entries cut;
  // Announces a value of ten bytes but supplies one. The padding of the last byte adds less than
  // eight bits, so the error reports one whole byte left.
  cut.next().key("a").w.write_bit(true);
  cut.w.write_ubit_var(10);
  cut.w.write_bits(0x41, 8);
  auto r = parse(s, cut.done(), 1, "t");
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error().kind(), ErrorKind::FailedByteRead);
  EXPECT_EQ(r.error().text(), "Failed to read message/command. bytes left in stream: 1, requested bytes: 10");
}

TEST(BaselineClassId, KeyForms) {
  EXPECT_EQ(parse_baseline_class_id("+42"), 42u);
  EXPECT_EQ(parse_baseline_class_id("4294967295"), 4294967295u);
  // The cases cover signs without digits, a leading space, a trailing letter, a value one past the
  // 32-bit maximum and a second sign after the "+".
  for (const char* bad : {"", "+", "-", "-1", "42a", "4294967296", " 1", "+-1"})
    EXPECT_FALSE(parse_baseline_class_id(bad).has_value()) << bad;
}

TEST(DecodePlayerInfo, DefaultsAndNamesThatAreNotUtf8) {
  // No bytes at all is a valid protobuf message with no field set, so the record holds its
  // defaults.
  auto empty = decode_player_info({});
  ASSERT_TRUE(empty.has_value());
  EXPECT_EQ(*empty, (PlayerInfoRecord{"", 0, 0, false}));
  // A name cut inside a character keeps its record.
  tessel::proto::CMsgPlayerInfo m;
  // 0xC3 opens a two-byte UTF-8 character whose second byte is missing; the replacement U+FFFD is
  // EF BF BD in UTF-8.
  m.name = tessel::proto::wire::ProtoBytes(std::string("Ren\xC3"));
  m.xuid = 76561198000000001ull;
  auto cut = decode_player_info(tessel::proto::encode(m));
  ASSERT_TRUE(cut.has_value());
  EXPECT_EQ(cut->name, "Ren\xEF\xBF\xBD");
  EXPECT_EQ(cut->xuid, 76561198000000001ull);
  // 0xFF has its continuation bit set, so the field tag is cut off and decoding fails.
  EXPECT_EQ(decode_player_info(std::vector<uint8_t>{0xFF}).error().kind(), ErrorKind::MalformedMessage);
}

}  // namespace
}  // namespace kestrix::first_pass
