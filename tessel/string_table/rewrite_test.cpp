/*
 * Exercises the entry encoder, the decoder and the per-table state list. Encoder tests compare
 * exact bytes or pick the stream apart with SliceReader. Decoder tests use encoder output for
 * round trips, and raw_stream for what the encoder does not write, namely history references. The
 * small builders entry, variable, key, ref and val keep the case tables short.
 */
#include "tessel/string_table/rewrite.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tessel/stream/reader/slice_reader.h"
#include "tessel/stream/snappy_block.h"
#include "tessel/stream/writer/bitstream_writer.h"

namespace tessel::string_table {
namespace {

using Bytes = std::vector<uint8_t>;

// Leaves changed false, which the encoder does not look at and the round-trip test expects after
// decoding.
StringTableEntryUpdate entry(int32_t index, std::optional<std::string> key = std::nullopt,
                             std::optional<Bytes> value = std::nullopt, bool compressed = false) {
  StringTableEntryUpdate u;
  u.index = index;
  u.key = std::move(key);
  u.value = std::move(value);
  u.value_compressed = compressed;
  return u;
}

// Settings for values that carry their own length: size 0 and not fixed-size, so only flags and
// the length form vary.
StringTableSettings variable(int32_t flags = 0, bool varint = false) {
  return StringTableSettings{0, flags, false, varint};
}

// Writes one entry the way a recording may: optionally with a key-history reference.
struct RawEntry {
  bool increment = true;
  uint32_t skip = 0;  // var-u32 when !increment
  bool has_key = false;
  bool history = false;
  uint32_t back = 0, prefix = 0;
  std::string suffix;
  std::optional<Bytes> value;  // plain variable-size value, 17-bit length, flags 0
};

RawEntry key(std::string suffix) {
  RawEntry e;
  e.has_key = true;
  e.suffix = std::move(suffix);
  return e;
}
// Builds on key(), so the suffix is what follows the referenced prefix; back and prefix must each
// fit in 5 bits.
RawEntry ref(uint32_t back, uint32_t prefix, std::string suffix) {
  RawEntry e = key(std::move(suffix));
  e.history = true;
  e.back = back;
  e.prefix = prefix;
  return e;
}
// An entry with a value and no key, stepping the index by one.
RawEntry val(Bytes value) {
  RawEntry e;
  e.value = std::move(value);
  return e;
}

// Writes fields in the order EntryReader::next reads them. It emits no compressed bit and always a
// 17-bit length, so the result decodes only with flags bit 0 clear and varint lengths off.
Bytes raw_stream(const std::vector<RawEntry>& entries) {
  Bytes out;
  stream::BitstreamWriter w(out);
  for (const RawEntry& e : entries) {
    w.write_bit(e.increment);
    if (!e.increment) w.write_var_u32(e.skip);
    w.write_bit(e.has_key);
    if (e.has_key) {
      w.write_bit(e.history);
      if (e.history) {
        w.write_bits(e.back, 5);
        w.write_bits(e.prefix, 5);
      }
      w.write_bytes({reinterpret_cast<const uint8_t*>(e.suffix.data()), e.suffix.size()});
      // Terminates the suffix, as the reader finds its end by the zero byte.
      w.write_bits(0, 8);
    }
    w.write_bit(e.value.has_value());
    if (e.value) {
      w.write_bits(e.value->size(), 17);
      w.write_bytes(*e.value);
    }
  }
  w.finish();
  return out;
}

TEST(EncodeEntriesTest, ExactBytes) {
  struct Case {
    const char* name;
    std::vector<StringTableEntryUpdate> updates;
    StringTableSettings settings;
    Bytes expected;
  };
  // Bits fill each byte from the lowest up. In the first case three entries give 1 0 0 each, then
  // index 7 gives a 0 bit, the delta byte 7 - 2 - 2 = 3 and two 0 bits. That makes 20 bits: 0x49,
  // 0x0C and a zero byte that includes the padding. In the second case the bits 1 1 0 precede the
  // letter 0x61, so its low five bits land in 0x0B and its high three in 0x03.
  const std::vector<Case> cases = {
      {"index steps 0,1,2 then 7", {entry(0), entry(1), entry(2), entry(7)}, variable(), {0x49, 0x0C, 0x00}},
      {"one key, no value", {entry(0, "a")}, variable(), {0x0B, 0x03, 0x00}},
      {"empty list", {}, variable(), {}},
      // bits: index 1, key 0, value 1, 5 bits 0b10110 -> 1 0 1 0 1 1 0 1
      {"fixed 5-bit value", {entry(0, std::nullopt, Bytes{0x16})}, StringTableSettings{5, 0, true, false}, {0xB5}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto encoded = encode_entries(c.updates, c.settings);
    ASSERT_TRUE(encoded.has_value()) << encoded.error().display();
    EXPECT_EQ(*encoded, c.expected);
  }
}

TEST(EncodeEntriesTest, VarintLengthOf300Bytes) {
  // 300 does not fit in the four low bits of the first group, so the length needs a second group.
  const Bytes value(300, 0x5A);
  auto encoded = encode_entries(std::vector{entry(0, std::nullopt, value)}, variable(0, true));
  ASSERT_TRUE(encoded.has_value());
  stream::SliceReader r(*encoded);
  EXPECT_TRUE(r.read_bool());                // index +1
  EXPECT_FALSE(r.read_bool());               // no key
  EXPECT_TRUE(r.read_bool());                // value
  // The low four bits are 300 & 15 = 12 and the two bits above them select an 8-bit extension; 18
  // * 16 + 12 = 300.
  EXPECT_EQ(r.read_bits(6), 0b101100u);      // s = 2, low bits 12
  EXPECT_EQ(r.read_bits(8), 18u);            // 300 >> 4
  EXPECT_EQ(r.read_bytes(300), value);
}

TEST(EncodeEntriesTest, CompressionChoice) {
  struct Case {
    const char* name;
    Bytes value;
    bool came_compressed;
    bool expect_compressed;
  };
  // The last two cases hold the same bytes and differ only in came_compressed, so they show that
  // this flag alone overrides the size comparison.
  const std::vector<Case> cases = {
      {"long repetitive value is compressed", Bytes(100, 7), false, true},
      {"short value stays plain", Bytes{1, 2, 3}, false, false},
      {"short value that came compressed stays compressed", Bytes{1, 2, 3}, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto encoded = encode_entries(std::vector{entry(0, std::nullopt, c.value, c.came_compressed)}, variable(1));
    ASSERT_TRUE(encoded.has_value());
    stream::SliceReader r(*encoded);
    // Skips the index, key and value bits; the compressed bit follows because flags bit 0 is set.
    r.read_bits(3);
    ASSERT_EQ(r.read_bool(), c.expect_compressed);
    // The length is that of the stored form, so it must be read before deciding whether to unpack.
    const Bytes stored = r.read_bytes(static_cast<uint32_t>(r.read_bits(17)));
    Bytes unpacked = stored;
    if (c.expect_compressed) {
      ASSERT_TRUE(stream::decompress_block(stored, unpacked).has_value());
    }
    EXPECT_EQ(unpacked, c.value);
  }
}

TEST(EncodeEntriesTest, RefusesWhatCannotBeReadBack) {
  struct Case {
    const char* name;
    StringTableEntryUpdate update;
    StringTableSettings settings;
    const char* display;
  };
  // Each case sits just outside a limit: 12 bits need 2 bytes and not 3, 131072 is 2^17 and so one
  // more than 17 bits can hold, and 513 is one over the key limit. The key with a zero byte is
  // built with an explicit length, as a plain literal would end at that byte.
  const std::vector<Case> cases = {
      {"fixed size length mismatch", entry(0, std::nullopt, Bytes{1, 2, 3}), StringTableSettings{12, 0, true, false},
       "IO error: fixed-size string table entry expected 2 bytes, got 3"},
      {"value too long for 17 bits", entry(0, std::nullopt, Bytes(131072, 1)), variable(),
       "IO error: string table entry value of 131072 bytes exceeds the 17-bit length field"},
      {"key with a zero byte", entry(0, std::string("a\0b", 3)), variable(),
       "IO error: string table key contains a zero byte"},
      {"key over 512 bytes", entry(0, std::string(513, 'k')), variable(),
       "IO error: string table key of 513 bytes exceeds 512 bytes"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto encoded = encode_entries(std::vector{c.update}, c.settings);
    ASSERT_FALSE(encoded.has_value());
    EXPECT_EQ(encoded.error().kind(), ErrorKind::IoError);
    EXPECT_EQ(encoded.error().display(), c.display);
  }
}

TEST(DecodeEntriesTest, RoundTripsEncoderOutputUnderEverySetting) {
  // Covers both length forms with and without compression, plus a fixed size that is not a whole
  // number of bytes.
  const std::vector<StringTableSettings> settings = {
      variable(), variable(1), variable(0, true), variable(1, true), StringTableSettings{12, 0, true, false}};
  for (const StringTableSettings& s : settings) {
    SCOPED_TRACE(std::to_string(s.flags) + "/" + std::to_string(s.using_varint_bitcounts) + "/" +
                 std::to_string(s.user_data_fixed_size));
    std::vector<StringTableEntryUpdate> updates;
    if (s.user_data_fixed_size) {
      // Only 12 bits of each value are stored, so the second bytes keep their upper four bits
      // zero; set bits there would be lost and the comparison would fail.
      updates = {entry(0, "k0", Bytes{0xFF, 0x0F}), entry(3, std::nullopt, Bytes{0x12, 0x03}), entry(4, "k4")};
    } else {
      // The list mixes a repetitive value, an empty value that must stay distinct from no value, a
      // missing value, and a step from 6 down to -1 that relies on wrapping deltas.
      updates = {entry(0, "player", Bytes(40, 'x')), entry(5, std::nullopt, Bytes{}), entry(6, "k"),
                 entry(-1, "neg", Bytes{9})};
    }
    auto encoded = encode_entries(updates, s);
    ASSERT_TRUE(encoded.has_value());
    PackedStringTableState state(s);
    std::vector<StringTableEntryUpdate> decoded;
    ASSERT_TRUE(state.decode_entries(*encoded, static_cast<int32_t>(updates.size()), decoded).has_value());
    ASSERT_EQ(decoded.size(), updates.size());
    // value_compressed is not compared: the encoder may compress a value that was given as plain,
    // and the decoder then reports it as compressed.
    for (size_t i = 0; i < updates.size(); ++i) {
      EXPECT_EQ(decoded[i].index, updates[i].index);
      EXPECT_EQ(decoded[i].key, updates[i].key);
      EXPECT_EQ(decoded[i].value, updates[i].value);
      EXPECT_FALSE(decoded[i].changed);
    }
  }
}

TEST(DecodeEntriesTest, BackReferencesReachOnlyKeysOfTheSameMessage) {
  PackedStringTableState state(variable());
  std::vector<StringTableEntryUpdate> decoded;
  // The second key takes 3 bytes of "abcdef" and adds "xy"; the third asks for 7 bytes of a 6-byte
  // key.
  ASSERT_TRUE(state.decode_entries(raw_stream({key("abcdef"), ref(0, 3, "xy"), ref(0, 7, "zz")}), 3, decoded)
                  .has_value());
  ASSERT_EQ(decoded.size(), 3u);
  EXPECT_EQ(decoded[0].key, "abcdef");
  EXPECT_EQ(decoded[1].key, "abcxy");
  EXPECT_EQ(decoded[2].key, "abcdefzz");  // a key shorter than the length is taken whole

  // The ring still holds "abcdef" in slot 0, but a new message has read no key yet.
  ASSERT_TRUE(state.decode_entries(raw_stream({ref(0, 2, "Q")}), 1, decoded).has_value());
  EXPECT_EQ(decoded[0].key, "Q");
  // The last reference points at position 2 when only two keys have been read. Slot 2 still holds
  // "abcdefzz" from the first message, so without the check on keys read the result would be "a?".
  ASSERT_TRUE(state.decode_entries(raw_stream({key("m"), ref(0, 5, "!"), ref(2, 1, "?")}), 3, decoded).has_value());
  EXPECT_EQ(decoded[1].key, "m!");
  EXPECT_EQ(decoded[2].key, "?");
}

TEST(DecodeEntriesTest, Errors) {
  Bytes compressed_garbage;
  {
    stream::BitstreamWriter w(compressed_garbage);
    // Written lowest bit first, so the order in the stream is 1, 0, 1.
    w.write_bits(0b101, 3);  // index +1, no key, value present
    w.write_bit(true);       // compressed
    // The length matches the four bytes that follow, so the bounds check passes and the failure
    // comes from decompression.
    w.write_bits(4, 17);
    w.write_bytes(Bytes{0xFF, 0xFF, 0xFF, 0xFF});
  }
  struct Case {
    const char* name;
    Bytes data;
    int32_t count;
    StringTableSettings settings;
    ErrorKind kind;
  };
  // Three entries need 9 bits and one byte has 8, so the first case fails before any entry is
  // read. The second passes that check with 6 bits of 64, but its one real entry uses 60 bits, so
  // the next entry reads its index delta beyond the data and ends as Overflowed.
  const std::vector<Case> cases = {
      {"count larger than the data", Bytes{0xFF}, 3, variable(), ErrorKind::IoError},
      {"value runs past the end", raw_stream({val(Bytes(5, 1))}), 2, variable(), ErrorKind::IoError},
      {"compressed value that does not decompress", compressed_garbage, 1, variable(1), ErrorKind::SnapDecompress},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PackedStringTableState state(c.settings);
    std::vector<StringTableEntryUpdate> decoded;
    // The status is kept so that its error kind can be compared, since a decompression error must
    // not be turned into an IoError.
    auto status = state.decode_entries(c.data, c.count, decoded);
    ASSERT_FALSE(status.has_value());
    EXPECT_EQ(status.error().kind(), c.kind);
  }
}

TEST(StringTableRewriteStateTest, SlotsByTableId) {
  StringTableRewriteState states;
  EXPECT_EQ(states.get(3), nullptr);
  // Setting slot 3 of an empty list creates slots 0 to 3, and those below it stay empty.
  states.set(3, PackedStringTableState(variable(1)));
  EXPECT_EQ(states.size(), 4u);
  EXPECT_EQ(states.get(2), nullptr);
  ASSERT_NE(states.get(3), nullptr);
  EXPECT_EQ(states.get(3)->settings().flags, 1);
  // Slot 1 already exists, so the size must stay at 4.
  states.ensure(1);
  EXPECT_EQ(states.size(), 4u);
}

}  // namespace
}  // namespace tessel::string_table
