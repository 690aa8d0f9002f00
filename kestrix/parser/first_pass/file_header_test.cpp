/*
 * Checks the header map entries, the decoding of game event lists and the byte-level reads on a
 * bit reader. The message tests encode a typed message, or build wire bytes by hand where the
 * input must be malformed, and compare the resulting map or error kind. The reader tests also
 * check the bit position after a call, because later reads depend on where the earlier one
 * stopped.
 */
#include "kestrix/parser/first_pass/file_header.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "kestrix/parser/first_pass/game_event_list.h"
#include "kestrix/parser/first_pass/read_bits.h"
#include "tessel/proto/messages/demo_messages.h"
#include "tessel/proto/wire/encoder.h"
#include "tessel/proto/wire/testing/wire_builder.h"

namespace kestrix::first_pass {
namespace {

using tessel::proto::wire::testing::WireBuilder;

TEST(ParseFileHeader, TwelveKeysWithDefaults) {
  tessel::proto::CDemoFileHeader m;
  m.demo_file_stamp = tessel::proto::wire::ProtoBytes("PBDEMS2");
  // A negative number must survive the trip through the varint encoding and keep its sign in the
  // text.
  m.patch_version = -5;
  m.map_name = tessel::proto::wire::ProtoBytes("de_train");
  // An explicit false gives the same text as an absent flag, so the map cannot tell the two apart.
  m.allow_clientside_entities = false;
  m.allow_clientside_particles = true;
  // The build number, game and start tick have no key in the map. Comparing the whole map below
  // fails if one of them is ever entered.
  m.build_num = 10750;
  m.game = tessel::proto::wire::ProtoBytes("csgo");
  m.server_start_tick = 3;
  HeaderMap h;
  ASSERT_TRUE(parse_file_header(h, tessel::proto::encode(m)).has_value());
  const HeaderMap expected = {
      {"demo_file_stamp", "PBDEMS2"}, {"patch_version", "-5"},          {"server_name", ""},
      {"client_name", ""},            {"map_name", "de_train"},         {"game_directory", ""},
      {"fullpackets_version", "0"},   {"allow_clientside_entities", "false"},
      {"allow_clientside_particles", "true"}, {"addons", ""}, {"demo_version_name", ""}, {"demo_version_guid", ""},
  };
  EXPECT_EQ(h, expected);

  // A second header frame replaces the values; a broken one changes nothing.
  m.map_name = tessel::proto::wire::ProtoBytes("de_ancient");
  ASSERT_TRUE(parse_file_header(h, tessel::proto::encode(m)).has_value());
  EXPECT_EQ(h.at("map_name"), "de_ancient");
  std::vector<uint8_t> cut = tessel::proto::encode(m);
  // Losing three bytes leaves the message incomplete, and the decode refuses it as a whole instead
  // of keeping the fields already read.
  cut.resize(cut.size() - 3);
  EXPECT_EQ(parse_file_header(h, cut).error().kind(), ErrorKind::MalformedMessage);
  WireBuilder not_utf8;
  // C0 AF is an overlong two-byte form of "/", which UTF-8 forbids. The field itself is well
  // formed on the wire, so only the text check can refuse it.
  not_utf8.bytes(5, "\xC0\xAF");
  EXPECT_EQ(parse_file_header(h, not_utf8.span()).error().kind(), ErrorKind::MalformedMessage);
  EXPECT_EQ(h.at("map_name"), "de_ancient");
}

TEST(ParseFileInfo, AcceptedValues) {
  struct Case {
    // In the two inputs nullopt leaves the field out of the message; in the two texts it means the
    // key must be missing from the map.
    std::optional<float> time;
    std::optional<int32_t> ticks;
    std::optional<std::string> time_text;
    std::optional<std::string> ticks_text;
  };
  // Zero is the lowest accepted value for both fields. In the second row ticks of -1 are dropped
  // while the time of 100 is still entered. The last row is the smallest positive float, which
  // must come out in plain decimals, without an exponent.
  const Case cases[] = {
      {2215.5f, 0, "2215.5", "0"},
      {100.0f, -1, "100", std::nullopt},
      {0.0f, 572, "0", "572"},
      {-0.0f, std::nullopt, "-0", std::nullopt},
      {-1.0f, std::nullopt, std::nullopt, std::nullopt},
      {std::numeric_limits<float>::quiet_NaN(), std::nullopt, std::nullopt, std::nullopt},
      {std::numeric_limits<float>::infinity(), std::nullopt, std::nullopt, std::nullopt},
      {1e-45f, std::nullopt, "0.000000000000000000000000000000000000000000001", std::nullopt},
  };
  for (const Case& c : cases) {
    tessel::proto::CDemoFileInfo m;
    m.playback_time = c.time;
    m.playback_ticks = c.ticks;
    HeaderMap h;
    ASSERT_TRUE(parse_file_info(h, tessel::proto::encode(m)).has_value());
    // A missing key becomes nullopt, so one comparison checks both presence and text.
    auto get = [&](const char* k) { return h.contains(k) ? std::optional(h.at(k)) : std::nullopt; };
    EXPECT_EQ(get("playback_time"), c.time_text);
    EXPECT_EQ(get("playback_ticks"), c.ticks_text);
    EXPECT_FALSE(h.contains("playback_frames"));
  }
  // A malformed game info fails the whole frame although none of it is entered.
  WireBuilder info;
  // The innermost message is the single byte 08, a tag announcing a varint for field 1 with no
  // value after it. The error has to travel up through two levels of nesting.
  info.uint(2, 5).message(4, WireBuilder().message(5, WireBuilder().raw({0x08})));
  HeaderMap h;
  EXPECT_EQ(parse_file_info(h, info.span()).error().kind(), ErrorKind::MalformedMessage);
  EXPECT_TRUE(h.empty());
}

TEST(GameEventList, DecodingAndTheBuiltInList) {
  auto builtin = GameEventDescriptors::decode(builtin_event_list());
  ASSERT_TRUE(builtin.has_value());
  // The size is not the highest id plus one: id 273 exists among 272 descriptors, so lookups must
  // go by id and not by position.
  EXPECT_EQ(builtin->size(), 272u);
  const std::pair<int32_t, const char*> rows[] = {
      {0, "server_spawn"}, {8, "player_connect"}, {48, "round_end"}, {106, "round_officially_ended"},
      {159, "weapon_fire"}, {273, "clientside_reload_custom_econ"}};
  for (auto [id, name] : rows) EXPECT_EQ(builtin->find(id)->name->view(), name) << id;
  std::string keys;
  // Each key is written as name:type with a space after it, the last one included, so the expected
  // text ends in a space and also fixes the order of the keys.
  for (const KeyT& k : builtin->find(134)->keys) keys += k.name->str() + ":" + std::to_string(*k.type) + " ";
  EXPECT_EQ(keys, "userid:9 team:4 loadout:4 weapon:1 ");

  // Repeated ids keep the later descriptor; a missing id is 0; a missing name stays absent.
  WireBuilder list;
  list.message(1, WireBuilder().uint(1, 5).bytes(2, "first"));
  list.message(1, WireBuilder().uint(1, 5).bytes(2, "second"));
  list.message(1, WireBuilder().bytes(2, "no_id"));
  list.message(1, WireBuilder().uint(1, 9));
  auto d = GameEventDescriptors::decode(list.span());
  ASSERT_TRUE(d.has_value());
  // Four messages with ids 5, 5, 0 and 9 leave three descriptors.
  EXPECT_EQ(d->size(), 3u);
  EXPECT_EQ(d->find(5)->name->view(), "second");
  EXPECT_EQ(d->find(0)->name->view(), "no_id");
  EXPECT_FALSE(d->find(9)->name.has_value());
  // An empty payload is a valid message without entries, not an error.
  EXPECT_TRUE(GameEventDescriptors::decode({})->empty());
  WireBuilder wrong_type;
  // Field 1 was written as a varint id above; here it arrives as bytes. The mismatch must be an
  // error, not a field quietly skipped.
  wrong_type.message(1, WireBuilder().bytes(1, "x"));
  EXPECT_EQ(GameEventDescriptors::decode(wrong_type.span()).error().kind(), ErrorKind::MalformedMessage);
}

TEST(ReadBits, ByteOperations) {
  const std::vector<uint8_t> data = {0x68, 0x69, 0x00, 0x41, 0x42};
  tessel::stream::SliceReader r(data);
  EXPECT_EQ(read_cstring(r), "hi");
  // Three bytes are consumed for a two-letter text: the terminating zero is read too, so the next
  // read starts at 0x41.
  EXPECT_EQ(r.bit_position(), 24u);
  auto two = read_bytes(r, 2);
  ASSERT_TRUE(two.has_value());
  EXPECT_EQ(*two, (std::vector<uint8_t>{0x41, 0x42}));

  const std::vector<uint8_t> four = {1, 2, 3, 4};
  tessel::stream::SliceReader s(four);
  (void)s.read_bits(5);  // 3 whole bytes and 3 bits left
  auto big = read_bytes(s, 10);
  ASSERT_FALSE(big.has_value());
  // After 5 of 32 bits, 27 are left. The message counts whole bytes, hence 3.
  EXPECT_EQ(big.error().text(), "Failed to read message/command. bytes left in stream: 3, requested bytes: 10");
  EXPECT_EQ(skip_bytes(s, 4).error().text(),
            "Failed to read message/command. bytes left in stream: 3, requested bytes: 4");
  // This succeeds only because the two refused calls before it consumed nothing.
  ASSERT_TRUE(skip_bytes(s, 3).has_value());
  EXPECT_EQ(s.bit_position(), 29u);  // the offset within the byte is kept
  std::array<uint8_t, 2> small{};
  tessel::stream::SliceReader t(four);
  // The stream holds enough bytes, but the target has room for two, so the call is refused before
  // the reader moves.
  EXPECT_EQ(read_bytes_into(t, 3, small).error().kind(), ErrorKind::MalformedMessage);
  EXPECT_EQ(t.bit_position(), 0u);
  (void)t.read_bits(4);
  ASSERT_TRUE(read_bytes_into(t, 2, small).has_value());
  // Bits are taken from the low end of each byte. From bit 4, the first result joins the high half
  // of 1 (0) with the low half of 2 above it, giving 0x20; the second does the same with 2 and 3,
  // giving 0x30.
  EXPECT_EQ(small, (std::array<uint8_t, 2>{0x20, 0x30}));
}

// Off a byte boundary, every length (whole words and tails) at every bit offset reads the
// bytes the bit reader reads, and leaves the reader just past them.
TEST(ReadBits, UnalignedCopyMatchesBitReads) {
  std::vector<uint8_t> data(40);
  // The factor 37 is odd, so all 40 byte values differ and a byte copied from the wrong place
  // shows.
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(i * 37 + 11);
  for (uint32_t offset = 1; offset < 8; ++offset) {
    // The longest read at the largest offset ends at bit 7 + 38 * 8 = 311 of 320, so every
    // combination fits in the data.
    for (uint64_t n : {1u, 7u, 8u, 9u, 16u, 23u, 38u}) {
      tessel::stream::SliceReader bits(data);
      (void)bits.read_bits(offset);
      std::vector<uint8_t> expected(n);
      for (uint8_t& b : expected) b = static_cast<uint8_t>(bits.read_bits(8));
      tessel::stream::SliceReader r(data);
      (void)r.read_bits(offset);
      // The filler is not zero, so that a byte left unwritten is not mistaken for a zero that was
      // read.
      std::vector<uint8_t> got(n, 0xEE);
      ASSERT_TRUE(read_bytes_into(r, n, got).has_value()) << offset << " " << n;
      EXPECT_EQ(got, expected) << "offset " << offset << ", " << n << " bytes";
      EXPECT_EQ(r.bit_position(), offset + n * 8);
    }
  }
}

}  // namespace
}  // namespace kestrix::first_pass
