/*
 * Checks encoding through round trips: wire bytes are built by hand, decoded into a message
 * struct, sometimes edited, then encoded and compared byte for byte with the input or a second
 * hand-built message. Decoding borrows string bytes from its input, so a test that reads strings
 * or re-encodes after a decode keeps that input in a named variable, unless it has first replaced
 * the borrowed values. Messages filled in directly cover appending and nested length prefixes.
 */
#include "tessel/proto/wire/encoder.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "tessel/proto/messages/demo_messages.h"
#include "tessel/proto/messages/network_base_messages.h"
#include "tessel/proto/messages/server_messages.h"
#include "tessel/proto/messages/user_messages.h"
#include "tessel/proto/wire/any_message.h"
#include "tessel/proto/wire/decoder.h"
#include "tessel/proto/wire/testing/wire_builder.h"

namespace tessel::proto {
namespace {

using wire::WireType;
using wire::testing::WireBuilder;

// Field 17 with wire type 0 has the tag 17 * 8 = 136, too large for one varint byte, hence the key
// 0x88 0x01; the last 0x01 is its value.
TEST(EncoderTest, UnknownFieldsKeepTheirBytesAndTheirPlace) {
  // CDemoPacket declares only field 3; everything else is unknown, of every wire type.
  const WireBuilder in = WireBuilder()
                             .uint(1, 300)
                             .fixed64(2, 7)
                             .bytes(3, "bits")
                             .fixed32(4, 9)
                             .bytes(5, "tail")
                             .raw({0x88, 0x01, 0x01});  // field 17 as a two-byte key
  CDemoPacket packet;
  ASSERT_TRUE(decode(in.span(), packet).has_value());
  EXPECT_EQ(packet.data->view(), "bits");
  // The declared field 3 splits the unknown ones: fields 1 and 2 form the first chunk, fields 4, 5
  // and 17 the second.
  EXPECT_EQ(packet.unknown_fields.chunks.size(), 2u);  // neighbours merge into one chunk
  EXPECT_EQ(encode(packet), in.data());

  // An edit of the known field leaves the unknown ones where they were.
  packet.data = std::string("changed");
  const WireBuilder expected = WireBuilder()
                                   .uint(1, 300)
                                   .fixed64(2, 7)
                                   .bytes(3, "changed")
                                   .fixed32(4, 9)
                                   .bytes(5, "tail")
                                   .raw({0x88, 0x01, 0x01});
  // Only field 3 differs from the input: its length byte goes from 4 to 7 and its payload follows.
  // The chunks around it are placed by position among the fields, not by byte offset, so the
  // longer value does not disturb them.
  EXPECT_EQ(encode(packet), expected.data());

  // Removing the known field keeps the unknown ones in input order.
  packet.data.reset();
  // With field 3 absent the two chunks become neighbours in the output, and the first must still
  // come before the second.
  EXPECT_EQ(encode(packet), WireBuilder()
                                .uint(1, 300)
                                .fixed64(2, 7)
                                .fixed32(4, 9)
                                .bytes(5, "tail")
                                .raw({0x88, 0x01, 0x01})
                                .data());
}

TEST(EncoderTest, UnknownFieldBetweenDeclaredFieldsOfANestedMessage) {
  // PlayerData field 6 (items) is deliberately not declared: it must come back between 5 and 7.
  const WireBuilder player = WireBuilder()
                                 .uint(2, 76561197960265729ull)
                                 .bytes(3, "old")
                                 .message(6, WireBuilder().uint(1, 7))
                                 .uint(7, 3);
  const WireBuilder in = WireBuilder().message(1, player).uint(2, 1);
  CCsUsrMsgEndOfMatchAllPlayersData data;
  ASSERT_TRUE(decode(in.span(), data).has_value());
  ASSERT_EQ(data.allplayerdata.size(), 1u);
  EXPECT_EQ(encode(data), in.data());

  // The new name is 30 bytes against 3, so the enclosing field 1 grows from 21 to 48 bytes. Its
  // length prefix has to be computed from the edited content; reusing the decoded length would cut
  // the player short.
  data.allplayerdata[0].name = std::string("a much longer replacement name");
  const WireBuilder edited = WireBuilder()
                                 .message(1, WireBuilder()
                                                 .uint(2, 76561197960265729ull)
                                                 .bytes(3, "a much longer replacement name")
                                                 .message(6, WireBuilder().uint(1, 7))
                                                 .uint(7, 3))
                                 .uint(2, 1);
  EXPECT_EQ(encode(data), edited.data());
}

TEST(EncoderTest, EditedStringsOwnTheirBytes) {
  CMsgPlayerInfo info;
  {
    // The input lives on the heap and dies with this block, so a value that still pointed into it
    // afterwards would be reading freed memory.
    auto input = std::make_unique<std::vector<uint8_t>>(WireBuilder().bytes(1, "bot").fixed64(2, 5).data());
    ASSERT_TRUE(decode(std::span<const uint8_t>(*input), info).has_value());
    // Decoding made no copy: the name is still a view into the input.
    EXPECT_FALSE(info.name->is_owned());
    std::string replacement = "Alias";
    info.name = replacement;  // copied in: owned
    // Overwriting the source string shows that the assignment took a copy and not a view of the
    // variable.
    replacement.assign("garbage");
    // Unknown fields and other views would still borrow; this message has none left.
  }
  // The input is gone; the owned name and the scalar survive (ASan would flag a dangling view).
  CMsgPlayerInfo moved = std::move(info);
  // Moving or copying a string may change the address of its characters, above all for one this
  // short. The text is still right because view() is worked out from the owned string at each
  // call.
  CMsgPlayerInfo copy = moved;
  EXPECT_EQ(copy.name->view(), "Alias");
  EXPECT_EQ(encode(copy), WireBuilder().bytes(1, "Alias").fixed64(2, 5).data());

  // A borrowed value can also be turned into an owned one in place, without assigning a
  // replacement; the text must stay equal.
  wire::ProtoBytes borrowed = wire::ProtoBytes::borrow(std::string_view("view"));
  borrowed.make_owned();
  EXPECT_TRUE(borrowed.is_owned());
  EXPECT_EQ(borrowed, std::string_view("view"));
}

// The leading 0xee stands for bytes already in the buffer and must stay first. 1000 is 7 * 128 +
// 104, so its varint is 0xe8 (104 with the continuation bit) and then 0x07.
TEST(EncoderTest, EncodeAppendsToTheCallersBuffer) {
  CNetMsgTick tick;
  tick.tick = 1000;
  std::vector<uint8_t> out = {0xee};
  encode(tick, out);
  EXPECT_EQ(out, (std::vector<uint8_t>{0xee, 0x08, 0xe8, 0x07}));
}

// Both the 300-byte string and the message around it need two-byte lengths. That message is 303
// bytes: one for the key, two for the string's length and 300 of text.
TEST(EncoderTest, NestedLengthsAboveOneByteArePrefixedCorrectly) {
  CDemoFullPacket full;
  // Field 2 is filled before field 1 on purpose of no consequence to the output: the expected
  // bytes have the string table first, because encoding follows field numbers and not the order of
  // assignment.
  full.packet.emplace().data = std::string(300, 'x');
  auto& table = full.string_table.emplace().tables.emplace_back();
  table.table_name = std::string("userinfo");
  table.items.emplace_back().str = std::string("0");
  const auto bytes = encode(full);

  const WireBuilder expected =
      WireBuilder()
          .message(1, WireBuilder().message(1, WireBuilder().bytes(1, "userinfo").message(2, WireBuilder().bytes(1, "0"))))
          .message(2, WireBuilder().bytes(3, std::string(300, 'x')));
  EXPECT_EQ(bytes, expected.data());
  CDemoFullPacket back;
  // The strings in back are views into bytes, which therefore has to outlive the checks below.
  ASSERT_TRUE(decode(std::span<const uint8_t>(bytes), back).has_value());
  EXPECT_EQ(back.packet->data->size(), 300u);
  EXPECT_EQ(back.string_table->tables[0].items[0].str->view(), "0");
}

TEST(EncoderTest, AnyMessageDecodesByTable) {
  const WireBuilder in = WireBuilder().uint(1, 64).uint(4, 2);
  wire::AnyMessage message(CNetMsgTick::kTable);
  ASSERT_TRUE(message.decode(in.span()).has_value());
  // get() hands out an untyped pointer, so this cast is valid only because the message was created
  // from CNetMsgTick's own table.
  EXPECT_EQ(static_cast<const CNetMsgTick*>(message.get())->tick, 64u);
  std::vector<uint8_t> out;
  message.encode(out);
  EXPECT_EQ(out, in.data());
  // A second decode starts from a fresh message.
  ASSERT_TRUE(message.decode(WireBuilder().uint(4, 3).span()).has_value());
  // The tick of 64 from the first decode must not linger. The second input was a temporary and is
  // gone by now, so only a scalar is looked at here.
  EXPECT_FALSE(static_cast<const CNetMsgTick*>(message.get())->tick.has_value());
}

}  // namespace
}  // namespace tessel::proto
