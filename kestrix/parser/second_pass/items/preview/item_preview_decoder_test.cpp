/*
 * Builds protobuf bytes by hand and checks what the decoder makes of them. Most tests wrap a body
 * in its length prefix, decode it, and look at three things together: the decoded fields, the
 * number of entries appended, and how far the input span has moved. A table of broken or too
 * deeply nested inputs fixes the exact error texts. The last test decodes whole user messages
 * through the codec's general entry point instead.
 */
#include "kestrix/parser/second_pass/items/preview/item_preview_decoder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tessel/proto/messages/user_messages.h"
#include "tessel/proto/wire/decoder.h"
#include "tessel/proto/wire/testing/wire_builder.h"

namespace kestrix::item_preview {
namespace {

using tessel::proto::CEconItemPreviewDataBlock;
using tessel::proto::CEconItemPreviewDataBlockSticker;
using tessel::proto::wire::WireType;
using tessel::proto::wire::testing::WireBuilder;

// The element as the message loop sees it: its length prefix, then the body, then whatever
// the enclosing message holds after it.
std::vector<uint8_t> element(const WireBuilder& body, std::initializer_list<uint8_t> after = {}) {
  // The prefix counts only the body, so bytes given in `after` lie outside the element and must
  // still be in the input after decoding. A body of {0x18, 0x01} becomes {0x02, 0x18, 0x01}.
  WireBuilder out;
  out.varint(body.data().size()).append(body).raw(after);
  return out.data();
}

// Gives every integer field a value of base plus its field number, so a field or a sticker that
// lands in the wrong place shows up: field 2 is 2 for base 0 and 102 for base 100. The floats are
// exact in binary, which lets the checks compare them with plain equality.
WireBuilder full_sticker(uint32_t base) {
  return WireBuilder()
      .uint(1, base + 1)
      .uint(2, base + 2)
      .floating(3, 0.25f)
      .floating(4, 1.5f)
      .floating(5, -90.0f)
      .uint(6, base + 6)
      .floating(7, 0.125f)
      .floating(8, -0.5f)
      .floating(9, 2.0f)
      .uint(10, base + 10)
      .uint(11, base + 11)
      .uint(12, base + 12);
}

// Sets fields 1 to 23, with two entries in fields 12 and 22 and one in field 20. The bases 0, 100,
// 200 and 300 tell the nested entries apart, and the second entry of field 22 has a single field,
// to show what a sparse one looks like.
WireBuilder full_block() {
  return WireBuilder()
      .uint(1, 123456789)
      .uint(2, 0x1234'5678'9ABC'DEF0ull)
      .uint(3, 7)
      .uint(4, 852)
      .uint(5, 6)
      .uint(6, 9)
      .uint(7, 1050253722)
      .uint(8, 661)
      .uint(9, 0)
      .uint(10, 1337)
      .bytes(11, "my rifle")
      .message(12, full_sticker(0))
      .message(12, full_sticker(100))
      .uint(13, 3221225475u)
      .uint(14, 8)
      .uint(15, 11)
      .uint(16, 2)
      .uint(17, 45)
      .uint(18, 0xFFFF'FFFF'FFFF'FFFFull)  // entindex -1 as the game encodes it
      .uint(19, 4)
      .message(20, full_sticker(200))
      .uint(21, 5)
      .message(22, full_sticker(300))
      .message(22, WireBuilder().uint(2, 77))
      .uint(23, 3);
}

// Mirrors full_sticker field by field, so the two have to be changed together.
void expect_full_sticker(const CEconItemPreviewDataBlockSticker& s, uint32_t base) {
  EXPECT_EQ(s.slot, base + 1);
  EXPECT_EQ(s.sticker_id, base + 2);
  EXPECT_EQ(s.wear, 0.25f);
  EXPECT_EQ(s.scale, 1.5f);
  EXPECT_EQ(s.rotation, -90.0f);
  EXPECT_EQ(s.tint_id, base + 6);
  EXPECT_EQ(s.offset_x, 0.125f);
  EXPECT_EQ(s.offset_y, -0.5f);
  EXPECT_EQ(s.offset_z, 2.0f);
  EXPECT_EQ(s.pattern, base + 10);
  EXPECT_EQ(s.highlight_reel, base + 11);
  EXPECT_EQ(s.wrapped_sticker, base + 12);
}

TEST(ItemPreviewDecoder, EveryFieldAndRepeatedEntries) {
  // The two extra bytes would read as a valid field if the decoder ran on past the element's
  // length.
  const std::vector<uint8_t> bytes = element(full_block(), {0x08, 0x01});
  std::span<const uint8_t> input = bytes;
  std::vector<CEconItemPreviewDataBlock> blocks(1);  // decoding appends
  ASSERT_TRUE(decode_item_preview(WireType::LengthDelimited, blocks, input, kItemDropsNestingBudget).has_value());
  ASSERT_EQ(blocks.size(), 2u);
  EXPECT_EQ(input.size(), 2u);  // moved past the element only

  const CEconItemPreviewDataBlock& b = blocks[1];
  EXPECT_EQ(b.accountid, 123456789u);
  EXPECT_EQ(b.itemid, 0x1234'5678'9ABC'DEF0ull);
  EXPECT_EQ(b.defindex, 7u);
  EXPECT_EQ(b.paintindex, 852u);
  EXPECT_EQ(b.rarity, 6u);
  EXPECT_EQ(b.quality, 9u);
  EXPECT_EQ(b.paintwear, 1050253722u);
  EXPECT_EQ(b.paintseed, 661u);
  EXPECT_EQ(b.killeaterscoretype, 0u);
  EXPECT_EQ(b.killeatervalue, 1337u);
  ASSERT_TRUE(b.customname.has_value());
  // The name is a view into `bytes`, which therefore has to outlive `blocks`.
  EXPECT_EQ(b.customname->view(), "my rifle");
  EXPECT_EQ(b.inventory, 3221225475u);
  EXPECT_EQ(b.origin, 8u);
  EXPECT_EQ(b.questid, 11u);
  EXPECT_EQ(b.dropreason, 2u);
  EXPECT_EQ(b.musicindex, 45u);
  // The all-ones 64-bit varint is cut to a signed 32-bit field and reads as -1.
  EXPECT_EQ(b.entindex, -1);
  EXPECT_EQ(b.petindex, 4u);
  EXPECT_EQ(b.style, 5u);
  EXPECT_EQ(b.upgrade_level, 3u);
  ASSERT_EQ(b.stickers.size(), 2u);
  expect_full_sticker(b.stickers[0], 0);
  expect_full_sticker(b.stickers[1], 100);
  ASSERT_EQ(b.keychains.size(), 1u);
  expect_full_sticker(b.keychains[0], 200);
  ASSERT_EQ(b.variations.size(), 2u);
  expect_full_sticker(b.variations[0], 300);
  EXPECT_EQ(b.variations[1].sticker_id, 77u);
  // A field that was not sent stays empty, which is different from a field sent as 0.
  EXPECT_FALSE(b.variations[1].slot.has_value());
}

TEST(ItemPreviewDecoder, UnknownFieldsAreSkipped) {
  // The unknown fields cover varint, length-delimited, 32-bit and 64-bit values, and one more sits
  // inside the sticker. Known fields follow them at both levels, so skipping by a wrong length
  // would spoil paintindex or wear.
  const WireBuilder body = WireBuilder()
                               .uint(3, 9)
                               .uint(30, 5)
                               .bytes(31, "ignored")
                               .fixed32(32, 1)
                               .fixed64(33, 2)
                               .message(12, WireBuilder().uint(2, 4).uint(40, 1).floating(3, 0.5f))
                               .uint(4, 38);
  const std::vector<uint8_t> bytes = element(body);
  std::span<const uint8_t> input = bytes;
  std::vector<CEconItemPreviewDataBlock> blocks;
  ASSERT_TRUE(decode_item_preview(WireType::LengthDelimited, blocks, input, kItemDropsNestingBudget).has_value());
  ASSERT_EQ(blocks.size(), 1u);
  EXPECT_TRUE(input.empty());
  EXPECT_EQ(blocks[0].defindex, 9u);
  EXPECT_EQ(blocks[0].paintindex, 38u);
  ASSERT_EQ(blocks[0].stickers.size(), 1u);
  EXPECT_EQ(blocks[0].stickers[0].sticker_id, 4u);
  EXPECT_EQ(blocks[0].stickers[0].wear, 0.5f);
}

// A case that names neither budget nor wire type gets a valid wire type and the full item-drop
// budget, so only its bytes can make it fail.
struct ErrorCase {
  const char* name;
  std::vector<uint8_t> input;
  std::string expected;  // empty: decodes
  int budget = kItemDropsNestingBudget;
  WireType wire_type = WireType::LengthDelimited;
};

TEST(ItemPreviewDecoder, FailuresAndNestingBudget) {
  const std::string prefix = "failed to decode Protobuf message: ";
  const WireBuilder with_sticker = WireBuilder().uint(3, 1).message(12, WireBuilder().uint(2, 5));
  // Field 22 is the variations list, so this body checks that the budget is charged there just as
  // it is for stickers in field 12.
  const WireBuilder sticker_in_sticker_slot = WireBuilder().message(22, WireBuilder().uint(1, 0));
  // A tag byte is the field number times 8 plus the wire type: 0x18 is field 3 as a varint, 0x1D
  // field 3 as 32 bits, 0x5A field 11 and 0x62 field 12 with a length, and 0xF2 0x01 field 30 with
  // a length. Errors inside a known field name the message and field, one step per level; errors
  // in the element's prefix, a tag or an unknown field carry no trail.
  const ErrorCase cases[] = {
      {"wrong wire type of the element", element(with_sticker), prefix + "wrong wire type", 100, WireType::Varint},
      {"element length past the input", {0x05, 0x18, 0x01}, prefix + "delimited length exceeded"},
      {"element length cut off", {0x80}, prefix + "buffer underflow"},
      {"element length over ten bytes", {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x01},
       prefix + "invalid varint"},
      {"varint cut off by the block's end", element(WireBuilder().raw({0x18, 0x80})),
       prefix + "CEconItemPreviewDataBlock.defindex: buffer underflow"},
      {"varint of eleven bytes",
       element(WireBuilder().raw({0x18, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00})),
       prefix + "CEconItemPreviewDataBlock.defindex: invalid varint"},
      {"float cut off inside a sticker",
       element(WireBuilder().message(12, WireBuilder().raw({0x1D, 0x00, 0x00}))),
       prefix + "CEconItemPreviewDataBlock.stickers: CEconItemPreviewDataBlock.Sticker.wear: buffer underflow"},
      {"text length past the block's end", element(WireBuilder().raw({0x5A, 0x09, 'a', 'b'}), {'c', 'd'}),
       prefix + "CEconItemPreviewDataBlock.customname: delimited length exceeded"},
      {"sticker length past the block's end", element(WireBuilder().raw({0x62, 0x04, 0x10, 0x01})),
       prefix + "CEconItemPreviewDataBlock.stickers: delimited length exceeded"},
      {"unknown field's length past the block's end", element(WireBuilder().raw({0xF2, 0x01, 0x03, 0x00})),
       prefix + "delimited length exceeded"},
      {"tag 0", element(WireBuilder().uint(3, 1).raw({0x00})), prefix + "invalid tag value: 0"},
      {"end group tag", element(WireBuilder().raw({0x2C})), prefix + "unexpected end group tag"},
      {"start group tag", element(WireBuilder().raw({0x2B})), prefix + "invalid wire type"},
      {"known field on the wrong wire type", element(WireBuilder().fixed32(3, 1)),
       prefix + "CEconItemPreviewDataBlock.defindex: wrong wire type"},
      {"budget 100 holds a block with stickers", element(with_sticker), "", 100},
      {"budget 99 holds a block with stickers", element(with_sticker), "", 99},
      {"budget 2 is the least a block with stickers needs", element(sticker_in_sticker_slot), "", 2},
      {"budget 1 holds a block without stickers", element(WireBuilder().uint(3, 1)), "", 1},
      {"budget 1 is spent by the block before its sticker", element(with_sticker),
       prefix + "CEconItemPreviewDataBlock.stickers: recursion limit reached", 1},
      {"budget 1 is spent before a variation too", element(sticker_in_sticker_slot),
       prefix + "CEconItemPreviewDataBlock.variations: recursion limit reached", 1},
      {"budget 0 refuses the block itself", element(WireBuilder().uint(3, 1)), prefix + "recursion limit reached", 0},
  };
  for (const ErrorCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::span<const uint8_t> input = c.input;
    std::vector<CEconItemPreviewDataBlock> blocks;
    const tessel::Status status = decode_item_preview(c.wire_type, blocks, input, c.budget);
    if (c.expected.empty()) {
      // The streamed error is evaluated only when the expectation fails, so a successful status is
      // never asked for its error.
      EXPECT_TRUE(status.has_value()) << status.error().display();
      EXPECT_EQ(blocks.size(), 1u);
      continue;
    }
    ASSERT_FALSE(status.has_value());
    EXPECT_EQ(status.error().kind(), tessel::ErrorKind::ProtobufDecode);
    EXPECT_EQ(status.error().text(), c.expected);
    // A failed call must leave no partial block behind, even when the error came from a sticker
    // deep inside it.
    EXPECT_TRUE(blocks.empty());
    // The span still has its full size, so a caller sees the input as it was before the call.
    EXPECT_EQ(input.size(), c.input.size());
  }
}

TEST(ItemPreviewDecoder, StickerOnItsOwn) {
  const std::vector<uint8_t> bytes = element(full_sticker(10), {0x01});
  std::span<const uint8_t> input = bytes;
  std::vector<CEconItemPreviewDataBlockSticker> stickers;
  // A sticker holds no nested message, so a budget of 1 is enough for it.
  ASSERT_TRUE(decode_preview_sticker(WireType::LengthDelimited, stickers, input, 1).has_value());
  ASSERT_EQ(stickers.size(), 1u);
  expect_full_sticker(stickers[0], 10);
  EXPECT_EQ(input.size(), 1u);

  // The successful call moved the span past the sticker, so it is set back to give the second call
  // the same bytes with only the budget changed.
  input = bytes;
  const tessel::Status spent = decode_preview_sticker(WireType::LengthDelimited, stickers, input, 0);
  ASSERT_FALSE(spent.has_value());
  EXPECT_EQ(spent.error().text(), "failed to decode Protobuf message: recursion limit reached");
  // The one entry is from the first call; the refused call added nothing.
  EXPECT_EQ(stickers.size(), 1u);
}

TEST(ItemPreviewMessages, DropsAndEndOfMatchCarryBlocks) {
  const WireBuilder block = WireBuilder().uint(3, 60).uint(4, 548);
  tessel::proto::CCsUsrMsgSendPlayerItemDrops drops;
  // The builder is a temporary that is gone after this statement. The block holds only integers,
  // so the decoded message keeps no text views into it.
  ASSERT_TRUE(tessel::proto::decode(WireBuilder().message(1, block).message(1, block).span(), drops).has_value());
  ASSERT_EQ(drops.entity_updates.size(), 2u);
  EXPECT_EQ(drops.entity_updates[1].paintindex, 548u);

  // The block sits one level deeper here than in the item drops: the outer message holds a player
  // entry, which holds the block in field 6. Fields 5 and 7 around it show that decoding goes on
  // correctly after a nested message.
  const WireBuilder player = WireBuilder().uint(1, 3).message(5, WireBuilder().uint(1, 2)).message(6, block).uint(7, 4);
  tessel::proto::CCsUsrMsgEndOfMatchAllPlayersData end;
  ASSERT_TRUE(tessel::proto::decode(WireBuilder().message(1, player).span(), end).has_value());
  ASSERT_EQ(end.allplayerdata.size(), 1u);
  ASSERT_EQ(end.allplayerdata[0].items.size(), 1u);
  EXPECT_EQ(end.allplayerdata[0].items[0].defindex, 60u);
  EXPECT_TRUE(end.allplayerdata[0].nomination.has_value());
  EXPECT_EQ(end.allplayerdata[0].playercolor, 4);
}

}  // namespace
}  // namespace kestrix::item_preview
