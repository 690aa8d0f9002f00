/*
 * Checks how the delta form of a user command is decoded and written back, using hand-built wire
 * bytes. A marker key is the tag shifted left by three bits with 7 in the low bits. The tests go
 * from a marker on one scalar to lists, nested messages and the whole base, then to places where a
 * marker must be refused. The last one confirms that ordinary input is reproduced byte for byte.
 */
#include "tessel/proto/messages/user_cmd_delta_messages.h"

#include <gtest/gtest.h>

#include "tessel/proto/wire/decoder.h"
#include "tessel/proto/wire/encoder.h"
#include "tessel/proto/wire/testing/wire_builder.h"

namespace tessel::proto {
namespace {

using wire::testing::WireBuilder;

// Returns the displayed error, or a fixed text on success, so an input that decodes against
// expectation shows up as a readable mismatch instead of an access to an error that is not there.
template <class M>
std::string error_of(std::initializer_list<uint8_t> bytes) {
  // A named copy keeps the bytes alive for as long as the message that borrows from them.
  std::vector<uint8_t> in(bytes);
  M m;
  Status s = decode(std::span<const uint8_t>(in), m);
  return s.has_value() ? "(decoded)" : s.error().display();
}

// The key is 7 * 8 + 7 = 63, or 0x3f. The neighbouring fields must stay absent, which shows that
// the marker affects its own field alone.
TEST(UserCmdDeltaTest, MarkerSetsAScalarPresentWithItsDefault) {
  DeltaBaseUserCmdPb base;
  const std::vector<uint8_t> upmove_marker = {0x3f};  // tag 7, wire type 7
  ASSERT_TRUE(decode(std::span<const uint8_t>(upmove_marker), base).has_value());
  EXPECT_EQ(base.upmove, 0.0f);
  EXPECT_FALSE(base.forwardmove.has_value());
  EXPECT_FALSE(base.buttons_pb.has_value());
  // Re-encoding writes the standard form of the same content.
  EXPECT_EQ(encode(base), WireBuilder().floating(7, 0.0f).data());
}

// Keys from tag 16 up need two bytes. For tag 18 the key is 18 * 8 + 7 = 151, written as 0x97
// 0x01. For tag 19 it is 159, written as 0x9f 0x01.
TEST(UserCmdDeltaTest, MarkersOnListsAndNestedMessages) {
  DeltaBaseUserCmdPb base;
  // Tag 3 (buttons_pb) and tag 18 (subtick_moves_delta, a two-byte key) as markers,
  // then a real subtick payload and a move_crc marker.
  const WireBuilder in = WireBuilder().raw({0x1f, 0x97, 0x01}).bytes(18, "\x07").raw({0x9f, 0x01});
  ASSERT_TRUE(decode(in.span(), base).has_value());
  ASSERT_TRUE(base.buttons_pb.has_value());
  EXPECT_EQ(base.buttons_pb->buttonstate1, 0u);
  EXPECT_EQ(base.buttons_pb->buttonstate2, 0u);
  EXPECT_EQ(base.buttons_pb->buttonstate3, 0u);
  // On a repeated field a marker adds one empty element, so the marker and the real payload give
  // two entries in the order they were sent.
  ASSERT_EQ(base.subtick_moves_delta.size(), 2u);
  EXPECT_TRUE(base.subtick_moves_delta[0].empty());
  EXPECT_EQ(base.subtick_moves_delta[1].view(), "\x07");
  ASSERT_TRUE(base.move_crc.has_value());
  EXPECT_TRUE(base.move_crc->empty());

  // Markers are honoured inside the game's nested messages too: only the marked field.
  const WireBuilder nested = WireBuilder().message(3, WireBuilder().raw({0x17}));
  // The same base is decoded into again. buttonstate1 was 0 after the first decode, so its absence
  // now shows that the old sub-message does not leak into the new result.
  ASSERT_TRUE(decode(nested.span(), base).has_value());
  EXPECT_FALSE(base.buttons_pb->buttonstate1.has_value());
  EXPECT_EQ(base.buttons_pb->buttonstate2, 0u);
}

// Three one-byte keys make the whole input: 1 * 8 + 7 = 0x0f, 2 * 8 + 7 = 0x17 and 9 * 8 + 7 =
// 0x4f.
TEST(UserCmdDeltaTest, MarkerOnBaseStandsForTheWholeMessageDefault) {
  DeltaCsgoUserCmdPb cmd;
  const std::vector<uint8_t> in = {0x0f, 0x17, 0x4f};  // base, input_history_delta, left_hand_desired
  ASSERT_TRUE(decode(std::span<const uint8_t>(in), cmd).has_value());
  ASSERT_TRUE(cmd.base.has_value());
  const DeltaBaseUserCmdPb& b = *cmd.base;
  EXPECT_EQ(b.buttons_pb->buttonstate3, 0u);
  EXPECT_EQ(b.viewangles->z, 0.0f);
  EXPECT_EQ(b.forwardmove, 0.0f);
  EXPECT_EQ(b.leftmove, 0.0f);
  EXPECT_EQ(b.upmove, 0.0f);
  EXPECT_EQ(b.impulse, 0);
  EXPECT_EQ(b.weaponselect, 0);
  EXPECT_EQ(b.mousedx, 0);
  EXPECT_EQ(b.mousedy, 0);
  EXPECT_EQ(b.consumed_server_angle_changes, 0u);
  // These are outside the whole-message default and must not turn into zeros.
  EXPECT_FALSE(b.legacy_command_number.has_value());
  EXPECT_FALSE(b.client_tick.has_value());
  EXPECT_FALSE(b.random_seed.has_value());
  EXPECT_TRUE(b.subtick_moves_delta.empty());
  ASSERT_EQ(cmd.input_history_delta.size(), 1u);
  EXPECT_EQ(cmd.left_hand_desired, false);
  EXPECT_FALSE(cmd.attack1_start_history_index.has_value());
}

TEST(UserCmdDeltaTest, MarkersOutsideTheirPlaceAreRejected) {
  // Tags 13, 15 and 16 do not exist in the delta base; an undeclared tag takes no marker.
  EXPECT_EQ(error_of<DeltaBaseUserCmdPb>({0x6f}), "failed to decode Protobuf message: invalid wire type");
  // ... also inside the nested base, where the trail names the step.
  EXPECT_EQ(error_of<DeltaCsgoUserCmdPb>({0x0a, 0x01, 0x6f}),
            "failed to decode Protobuf message: DeltaCsgoUserCmdPb.base: invalid wire type");
  // The game's full command knows no markers, at any depth.
  EXPECT_EQ(error_of<CSGOUserCmdPb>({0x0f}), "failed to decode Protobuf message: invalid wire type");
  // 0x0a 0x01 opens a base of one byte, and 0x3f is the upmove marker accepted in the delta base
  // above. The same byte fails here because CSGOUserCmdPb has a standard table.
  EXPECT_EQ(error_of<CSGOUserCmdPb>({0x0a, 0x01, 0x3f}),
            "failed to decode Protobuf message: CSGOUserCmdPB.base: invalid wire type");
  // The button message accepts markers when reached through the delta base, but not when decoded
  // on its own. What counts is the table where decoding starts.
  EXPECT_EQ(error_of<CInButtonStatePb>({0x0f}), "failed to decode Protobuf message: invalid wire type");
}

// The byte comparison works because the input lists its tags in ascending order, as the encoder
// writes them. The value -3 is sign-extended to 64 bits first, since Protobuf writes a negative
// int32 as a ten-byte varint, and 1 << 40 would expose a cut to 32 bits.
TEST(UserCmdDeltaTest, StandardFormRoundTrips) {
  const WireBuilder in = WireBuilder()
                             .message(1, WireBuilder()
                                             .uint(2, 5000)
                                             .message(3, WireBuilder().uint(1, 1ull << 40))
                                             .uint(11, static_cast<uint64_t>(int64_t{-3}))
                                             .bytes(18, std::string_view("\x02\x02\x08\x01", 4))
                                             .uint(20, 2))
                             .bytes(2, "h")
                             .uint(6, 1)
                             .uint(12, 1);
  DeltaCsgoUserCmdPb cmd;
  ASSERT_TRUE(decode(in.span(), cmd).has_value());
  EXPECT_EQ(cmd.base->mousedx, -3);
  EXPECT_EQ(cmd.base->buttons_pb->buttonstate1, 1ull << 40);
  EXPECT_EQ(cmd.is_predicting_head_shot_fx, true);
  EXPECT_EQ(encode(cmd), in.data());
}

}  // namespace
}  // namespace tessel::proto
