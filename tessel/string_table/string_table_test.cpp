/*
 * Encodes planned entries into bit streams, decodes them with a table and checks the resulting
 * rows, indexes, key history and baselines. An EntryPlan says what one entry carries,
 * encode_entries turns plans into bytes under the table's settings, and Fixture::feed hands those
 * bytes to parse as one message. Table and sink live as long as the fixture, so a second feed acts
 * as an update to the rows of the first. Streams with false lengths or broken compression are
 * written bit by bit inside the tests. The last test covers lookups in a collection of tables.
 */
#include "tessel/string_table/string_table.h"

#include <gtest/gtest.h>
#include <snappy.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "tessel/stream/writer/bitstream_writer.h"
#include "tessel/string_table/string_tables.h"

namespace tessel::string_table {
namespace {

// One entry of the entry stream as the encoder below writes it.
struct EntryPlan {
  // Each message starts from index -1, so an absent skip on the first entry gives 0 and a skip of
  // 0 gives 1.
  std::optional<uint32_t> skip;  // absent: index + 1; else the var-u32 v of index + v + 2
  std::optional<std::string> key;
  // Counts from the oldest key still in the history: 0 means slot 0 after one key, but slot 8
  // after forty.
  uint32_t back = 0;  // history back-reference, used when prefix_len is set
  std::optional<uint32_t> prefix_len;
  std::optional<std::vector<uint8_t>> value;
  // Needs bit 0 of the flags, which makes the encoder write the bit that announces compression;
  // fixed-size values ignore it.
  bool compressed = false;
};

// Writes the fields in the order in which the decoder reads them: index, key, value. Each optional
// part follows a presence bit, and nothing is aligned to bytes between entries.
std::vector<uint8_t> encode_entries(const std::vector<EntryPlan>& entries, const StringTableSettings& settings) {
  std::vector<uint8_t> out;
  stream::BitstreamWriter w(out);
  for (const EntryPlan& e : entries) {
    w.write_bit(!e.skip.has_value());
    if (e.skip) w.write_var_u32(*e.skip);
    w.write_bit(e.key.has_value());
    if (e.key) {
      w.write_bit(e.prefix_len.has_value());
      if (e.prefix_len) {
        // Five bits each limit the history position and the prefix length to 0..31.
        w.write_bits(e.back, 5);
        w.write_bits(*e.prefix_len, 5);
      }
      w.write_bytes({reinterpret_cast<const uint8_t*>(e.key->data()), e.key->size()});
      // The zero byte ends the key, so a planned key must not contain one itself.
      w.write_bits(0, 8);
    }
    w.write_bit(e.value.has_value());
    if (!e.value) continue;
    if (settings.user_data_fixed_size) {
      // No length is written: the decoder takes the bit count from the settings. With 5 bits, 0xFF
      // arrives as 0x1F.
      EXPECT_TRUE(w.write_bits_as_bytes(*e.value, static_cast<uint32_t>(settings.user_data_size)).has_value());
      continue;
    }
    std::vector<uint8_t> bytes = *e.value;
    if (settings.flags & 1) w.write_bit(e.compressed);
    if (e.compressed) {
      std::string packed;
      snappy::Compress(reinterpret_cast<const char*>(bytes.data()), bytes.size(), &packed);
      bytes.assign(packed.begin(), packed.end());
    }
    // The length counts the bytes as stored, so it is written after packing; the decoder has to
    // cut out the packed bytes before it can expand them.
    if (settings.using_varint_bitcounts) {
      w.write_ubit_var(static_cast<uint32_t>(bytes.size()));
    } else {
      w.write_bits(bytes.size(), 17);
    }
    w.write_bytes(bytes);
  }
  w.finish();
  return out;
}

class RecordingSink : public BaselineSink {
 public:
  // A later baseline for the same class replaces the earlier one, which lets a test see that an
  // update reached the sink.
  void add_baseline(int32_t class_id, SharedBytes data) override { baselines[class_id] = std::move(data); }
  std::map<int32_t, SharedBytes> baselines;
};

std::vector<uint8_t> bytes_of(std::string_view s) { return {s.begin(), s.end()}; }

struct Fixture {
  explicit Fixture(std::string name = "userinfo", StringTableSettings settings = {})
      : settings(settings), table(std::move(name), 0, settings) {}

  // Sends one message. The count defaults to the number of plans; passing another one makes the
  // declared count disagree with the stream.
  Result<std::vector<int32_t>> feed(const std::vector<EntryPlan>& entries, std::optional<int32_t> count = {}) {
    data = encode_entries(entries, settings);
    return table.parse(sink, data, count.value_or(static_cast<int32_t>(entries.size())));
  }

  StringTableSettings settings;
  StringTable table;
  RecordingSink sink;
  std::vector<uint8_t> data;
};

EntryPlan keyed(std::string key, std::optional<std::vector<uint8_t>> value = {}) {
  EntryPlan e;
  e.key = std::move(key);
  e.value = std::move(value);
  return e;
}

// Three increments give 0, 1 and 2, then a skip of 3 gives 2 + 3 + 2 = 7. The row still lands at
// position 3, so position and entry index part ways here.
TEST(StringTableParse, IndexesIncrementAndSkip) {
  Fixture f;
  EntryPlan skip3 = keyed("d");
  skip3.skip = 3;
  auto indexes = f.feed({keyed("a"), keyed("b"), keyed("c"), skip3});
  ASSERT_TRUE(indexes.has_value()) << indexes.error().display();
  EXPECT_EQ(*indexes, (std::vector<int32_t>{0, 1, 2, 7}));
  ASSERT_EQ(f.table.row_count(), 4u);
  EXPECT_EQ(f.table.rows()[3].index, 7);
  EXPECT_EQ(f.table.rows()[3].key, "d");
}

TEST(StringTableParse, KeyHistoryBackReferences) {
  struct Case {
    const char* name;
    const char* first_key;
    uint32_t back;
    uint32_t prefix_len;
    const char* expected;
  };
  // With one key read, position 0 is the only usable one, and position 1 yields no prefix. A
  // prefix that would end inside a character is dropped whole rather than shortened. The literals
  // are split before "b" because a hex escape would otherwise take it as another digit.
  const Case cases[] = {
      {"prefix of three", "abcdef", 0, 3, "abcxy"},
      {"whole key", "abcdef", 0, 6, "abcdefxy"},
      {"a key shorter than the length is taken whole", "abc", 0, 31, "abcxy"},
      {"no prefix", "abcdef", 0, 0, "xy"},
      {"position at the keys read", "abcdef", 1, 3, "xy"},
      {"cut inside a two-byte character", "a\xC3\xA9" "b", 0, 2, "xy"},
      {"cut after the character", "a\xC3\xA9" "b", 0, 3, "a\xC3\xA9" "xy"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Fixture f;
    EntryPlan second = keyed("xy");
    second.back = c.back;
    second.prefix_len = c.prefix_len;
    ASSERT_TRUE(f.feed({keyed(c.first_key), second}).has_value());
    EXPECT_EQ(f.table.rows()[1].key, c.expected);
    // The history holds the completed key, not just the suffix sent, so later references can build
    // on it.
    EXPECT_EQ(f.table.key_history()[1], c.expected);
  }
}

TEST(StringTableParse, BackReferenceAfterFortyKeysUsesRingSlot) {
  Fixture f;
  std::vector<EntryPlan> entries;
  for (int i = 0; i < 40; ++i) entries.push_back(keyed("key" + std::to_string(i)));
  EntryPlan ref = keyed("!");
  ref.back = 0;
  // Four characters cover all of "key8". Had slot 0 been used, its "key32" would give "key3!"
  // instead.
  ref.prefix_len = 4;
  entries.push_back(ref);
  ASSERT_TRUE(f.feed(entries).has_value());
  // Keys 32..39 overwrote slots 0..7; slot (40 + 0) % 32 = 8 still holds "key8".
  EXPECT_EQ(f.table.rows()[40].key, "key8!");
}

TEST(StringTableParse, BackReferencesStayWithinOneMessage) {
  Fixture f;
  ASSERT_TRUE(f.feed({keyed("persistent")}).has_value());
  // Slot 0 still holds "persistent", but this message has read no key before the reference.
  EntryPlan ref = keyed("_x");
  // Taking the stale slot would give "pers_x".
  ref.prefix_len = 4;
  ref.skip = 0;  // index -1 + 0 + 2 = 1
  ASSERT_TRUE(f.feed({ref}).has_value());
  EXPECT_EQ(f.table.rows()[1].key, "_x");
}

TEST(StringTableParse, UpdatesAddressRowsByEntryIndex) {
  Fixture f;
  EntryPlan far = keyed("far", bytes_of("F"));
  far.skip = 7;  // index 0 + 7 + 2 = 9, appended at position 1
  ASSERT_TRUE(f.feed({keyed("zero", bytes_of("Z")), far}).has_value());
  ASSERT_EQ(f.table.row_count(), 2u);

  // Entry 1 has no row yet: it must not overwrite the row of entry 9 at position 1.
  EntryPlan one = keyed("one", bytes_of("1"));
  one.skip = 0;
  // Entry 9 again, without key and without value: keeps "far", drops its value.
  EntryPlan nine;
  nine.skip = 6;  // 1 + 6 + 2
  // A new message counts from -1 again, while the rows of the first one remain.
  auto indexes = f.feed({one, nine});
  ASSERT_TRUE(indexes.has_value());
  EXPECT_EQ(*indexes, (std::vector<int32_t>{1, 9}));
  // Positions 0, 1 and 2 now hold entries 0, 9 and 1.
  ASSERT_EQ(f.table.row_count(), 3u);
  auto row9 = f.table.get_row(9);
  ASSERT_TRUE(row9.has_value());
  EXPECT_EQ((*row9)->key, "far");
  // Key and value differ on update: a missing key leaves the old one, a missing value clears it.
  EXPECT_EQ((*row9)->value, nullptr);
  auto row1 = f.table.get_row(1);
  ASSERT_TRUE(row1.has_value());
  EXPECT_EQ((*row1)->key, "one");
  EXPECT_EQ(*(*row1)->value, bytes_of("1"));

  auto missing = f.table.get_row(12);
  ASSERT_FALSE(missing.has_value());
  EXPECT_EQ(missing.error().kind(), ErrorKind::StringTable);
  EXPECT_EQ(missing.error().display(), "String table entry not found for the given index 12 (userinfo)");
}

TEST(StringTableParse, ValueEncodings) {
  struct Case {
    const char* name;
    StringTableSettings settings;
    EntryPlan entry;
    std::vector<uint8_t> expected;
  };
  EntryPlan plain = keyed("k", bytes_of("hello"));
  EntryPlan packed = plain;
  packed.compressed = true;
  EntryPlan five_bits = keyed("k", std::vector<uint8_t>{0xFF});
  // The settings are listed as value bits, flags, fixed size and varint lengths.
  const Case cases[] = {
      {"17-bit length", {}, plain, bytes_of("hello")},
      {"ubitvar length", {0, 0, false, true}, plain, bytes_of("hello")},
      {"compression bit clear", {0, 1, false, false}, plain, bytes_of("hello")},
      {"snappy compressed", {0, 1, false, true}, packed, bytes_of("hello")},
      {"fixed size of 5 bits", {5, 0, true, false}, five_bits, {0x1F}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Fixture f("t", c.settings);
    ASSERT_TRUE(f.feed({c.entry}).has_value());
    // The value is dereferenced next, so a null one has to stop the test here.
    ASSERT_NE(f.table.rows()[0].value, nullptr);
    EXPECT_EQ(*f.table.rows()[0].value, c.expected);
  }
}

TEST(StringTableParse, InstanceBaselineClassIds) {
  struct Case {
    const char* key;
    int32_t class_id;
  };
  // 2147483648 is one above the largest signed 32-bit number. A single sign is accepted, but not
  // two, a sign alone or a leading space.
  const Case cases[] = {{"42", 42}, {"+7", 7},   {"-5", -5},         {"4x2", -1}, {"-", -1},
                        {"", -1},   {"+-1", -1}, {"2147483648", -1}, {" 1", -1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    EXPECT_EQ(parse_class_id(c.key), c.class_id);
  }

  // Braces are needed: with parentheses this line would declare a function taking a string.
  Fixture f{std::string(kInstanceBaselineTable)};
  EntryPlan keyless;
  keyless.skip = 0;  // entry 1 has no row: no key, no baseline
  keyless.value = bytes_of("orphan");
  ASSERT_TRUE(f.feed({keyed("42", bytes_of("base")), keyless}).has_value());
  ASSERT_EQ(f.sink.baselines.size(), 1u);
  EXPECT_EQ(f.sink.baselines.at(42), f.table.rows()[0].value);  // shared, not copied

  EntryPlan again;  // entry 0 again without key: the row's key names the class
  again.value = bytes_of("next");
  ASSERT_TRUE(f.feed({again}).has_value());
  EXPECT_EQ(*f.sink.baselines.at(42), bytes_of("next"));
}

// A well-formed entry is ignored and the call still succeeds, with no indexes and no rows.
TEST(StringTableParse, DecalPrecacheIsNeverDecoded) {
  Fixture f{std::string(kDecalPrecacheTable)};
  auto indexes = f.feed({keyed("a", bytes_of("x"))});
  ASSERT_TRUE(indexes.has_value());
  EXPECT_TRUE(indexes->empty());
  EXPECT_EQ(f.table.row_count(), 0u);
}

TEST(StringTableParse, MalformedStreamsFail) {
  {
    SCOPED_TRACE("entry count far beyond the data");
    Fixture f;
    // Even the intact first entry must leave no row when the count is this far beyond the data.
    auto r = f.feed({keyed("a")}, 1000000);
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error().kind(), ErrorKind::IoError);
    EXPECT_EQ(f.table.row_count(), 0u);
  }
  {
    SCOPED_TRACE("count one above the encoded entries");
    Fixture f;
    // The row count goes unchecked here, because entries decoded before the stream ends stay
    // applied.
    auto r = f.feed({keyed("a", bytes_of("v")), keyed("b", bytes_of("w"))}, 3);
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error().kind(), ErrorKind::IoError);
  }
  {
    SCOPED_TRACE("key longer than 512 bytes");
    Fixture f;
    // The limit applies although the stream does hold all 600 bytes and their terminator.
    auto r = f.feed({keyed(std::string(600, 'k'), bytes_of("v"))});
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error().kind(), ErrorKind::IoError);
    EXPECT_EQ(f.table.row_count(), 0u);
  }
  {
    SCOPED_TRACE("value length past the end");
    Fixture f;
    std::vector<uint8_t> data;
    {
      stream::BitstreamWriter w(data);
      w.write_bit(true);   // index 0
      w.write_bit(false);  // no key
      w.write_bit(true);   // value
      // Declares 500 bytes while only 16 bits follow. encode_entries cannot produce this, since it
      // writes the true size.
      w.write_bits(500, 17);
      w.write_bits(0, 16);
    }
    auto r = f.table.parse(f.sink, data, 1);
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error().kind(), ErrorKind::IoError);
    EXPECT_EQ(f.table.row_count(), 0u);
  }
  {
    SCOPED_TRACE("broken snappy value");
    Fixture f("t", {0, 1, false, false});
    std::vector<uint8_t> data;
    {
      stream::BitstreamWriter w(data);
      w.write_bit(true);
      w.write_bit(false);
      w.write_bit(true);
      w.write_bit(true);  // compressed
      w.write_bits(3, 17);
      // Snappy data opens with a varint length, and a set high bit means that another byte
      // follows, so this one never ends.
      const uint8_t junk[] = {0xFF, 0xFF, 0xFF};
      w.write_bytes(junk);
    }
    auto r = f.table.parse(f.sink, data, 1);
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error().kind(), ErrorKind::SnapDecompress);
  }
}

TEST(StringTableParse, ZeroCountDecodesNothing) {
  Fixture f;
  auto r = f.feed({}, 0);
  ASSERT_TRUE(r.has_value());
  EXPECT_TRUE(r->empty());
}

TEST(StringTableDisplay, ValueCells) {
  Fixture f;
  std::vector<uint8_t> long_value;
  // Twelve bytes exceed the ten that a cell shows, so 10 and 11 are cut. The dots follow short and
  // missing values too.
  for (uint8_t i = 0; i < 12; ++i) long_value.push_back(i);
  ASSERT_TRUE(
      f.feed({keyed("none"), keyed("short", std::vector<uint8_t>{1, 2, 3}), keyed("long", long_value)}).has_value());
  const std::string text = f.table.display();
  EXPECT_NE(text.find("idx"), std::string::npos);
  EXPECT_NE(text.find("None..."), std::string::npos);
  EXPECT_NE(text.find("Some([1, 2, 3])..."), std::string::npos);
  EXPECT_NE(text.find("Some([0, 1, 2, 3, 4, 5, 6, 7, 8, 9])..."), std::string::npos);
}

TEST(StringTables, LookupByIdAndNewestName) {
  StringTables tables;
  // Ids are given in order of adding, so each equals the table's position, which get_by_id relies
  // on.
  tables.add(StringTable("userinfo", 0, {}));
  tables.add(StringTable("other", 1, {}));
  tables.add(StringTable("userinfo", 2, {}));

  auto by_name = tables.get_by_name("userinfo");
  ASSERT_TRUE(by_name.has_value());
  EXPECT_EQ((*by_name)->id(), 2);
  auto old = tables.get_by_id(0);
  ASSERT_TRUE(old.has_value());
  EXPECT_EQ((*old)->name(), "userinfo");

  auto no_id = tables.get_by_id(3);
  ASSERT_FALSE(no_id.has_value());
  EXPECT_EQ(no_id.error().display(), "String table not found for the given id 3");
  auto no_name = tables.get_by_name_mut("nope");
  ASSERT_FALSE(no_name.has_value());
  EXPECT_EQ(no_name.error().display(), "String table not found for the given name nope");

  const std::string text = tables.display();
  EXPECT_NE(text.find("other"), std::string::npos);
  // The first "id" in the text must be the one that opens the header row.
  EXPECT_EQ(text.find("id"), text.find("id | name"));
}

}  // namespace
}  // namespace tessel::string_table
