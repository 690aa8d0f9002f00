/*
 * Checks the full-command decoder and the delta merges on hand-built wire bytes. WireBuilder
 * writes ordinary fields, and raw bytes supply what it is not asked to build: reset markers, bad
 * wire types and cut-off payloads. A raw key is the field number times 8 plus the wire type, so
 * 0x37 is field 6 with type 7, a marker. The tests go from whole commands through the base down to
 * single nested messages, and they keep absent apart from zero throughout, since a reset gives
 * zero and an untouched field stays absent.
 */
#include "kestrix/parser/second_pass/usercmd/delta/delta_merge.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tessel/proto/wire/encoder.h"
#include "tessel/proto/wire/testing/wire_builder.h"

namespace kestrix::second_pass::usercmd_delta {
namespace {

using tessel::proto::wire::WireType;
using tessel::proto::wire::testing::WireBuilder;

TEST(FullCommand, DecodesWithPresenceAndRejectsMarkers) {
  // The view angles carry only component 2, so x and z must come out absent and not 0, and the
  // buttons, never sent, must be absent as a whole.
  const WireBuilder bytes =
      WireBuilder()
          .message(1, WireBuilder().uint(2, 640).message(4, WireBuilder().floating(2, 90.0f)).uint(14, 0x1234))
          .message(2, WireBuilder().uint(4, 7))
          .uint(6, 3)
          .uint(99, 1);  // unknown: skipped
  CsgoUserCmdPb cmd;
  ASSERT_TRUE(merge(cmd, bytes.span()));
  ASSERT_TRUE(cmd.base.has_value());
  EXPECT_EQ(cmd.base->client_tick, 640);
  ASSERT_TRUE(cmd.base->viewangles.has_value());
  EXPECT_FALSE(cmd.base->viewangles->x.has_value());
  EXPECT_EQ(cmd.base->viewangles->y, 90.0f);
  EXPECT_FALSE(cmd.base->viewangles->z.has_value());
  EXPECT_FALSE(cmd.base->buttons_pb.has_value());
  EXPECT_EQ(cmd.base->pawn_entity_handle, 0x1234u);
  ASSERT_EQ(cmd.input_history.size(), 1u);
  EXPECT_EQ(cmd.input_history[0].render_tick_count, 7);
  EXPECT_EQ(cmd.attack1_start_history_index, 3);
  EXPECT_FALSE(cmd.attack2_start_history_index.has_value());
  // Field 99 was skipped and not kept, so the command holds nothing that borrows from the input
  // bytes.
  EXPECT_TRUE(cmd.unknown_fields.empty());

  // Without view angles in the base they stay absent.
  CsgoUserCmdPb plain;
  ASSERT_TRUE(merge(plain, WireBuilder().message(1, WireBuilder().floating(5, 1.0f)).span()));
  EXPECT_FALSE(plain.base->viewangles.has_value());

  // Each input breaks one rule of the standard form. The markers are 0x0f (field 1), 0x3f (field
  // 7) and 0x27 (field 4), placed at the top level and inside nested messages to show that the ban
  // reaches down. The truncated base announces 4 bytes and has 1, and 0x0b is field 1 with wire
  // type 3.
  const struct {
    const char* name;
    WireBuilder bytes;
  } malformed[] = {
      {"marker on base", WireBuilder().raw({0x0f})},
      {"marker inside base", WireBuilder().message(1, WireBuilder().raw({0x3f}))},
      {"marker inside a history entry", WireBuilder().message(2, WireBuilder().raw({0x27}))},
      {"truncated base", WireBuilder().key(1, WireType::LengthDelimited).raw({0x04, 0x10})},
      {"wire type 3", WireBuilder().raw({0x0b})},
  };
  for (const auto& c : malformed) {
    SCOPED_TRACE(c.name);
    CsgoUserCmdPb m;
    EXPECT_FALSE(merge(m, c.bytes.span()));
  }
}

TEST(UserCommandsMessage, DecodesAndReusesTheCommandList) {
  CsvcMsgUserCommands message;
  // Kept in a named variable because the delta bytes compared below borrow from it. The later
  // calls can pass temporaries, since no borrowed bytes are read after them.
  const WireBuilder two = WireBuilder()
                              .message(1, WireBuilder().uint(3, 1).bytes(6, "\x48\x01"))
                              .message(1, WireBuilder().uint(3, 2).bytes(1, ""));
  ASSERT_TRUE(decode_user_commands(two.span(), message));
  ASSERT_EQ(message.commands.size(), 2u);
  EXPECT_EQ(message.commands[0].delta_data->view(), "\x48\x01");
  ASSERT_TRUE(decode_user_commands(WireBuilder().message(1, WireBuilder().uint(3, 9)).span(), message));
  // One command and not three: the earlier two were cleared before the second payload was merged.
  ASSERT_EQ(message.commands.size(), 1u);
  EXPECT_EQ(message.commands[0].player_slot, 9);
  EXPECT_FALSE(message.commands[0].data.has_value());
  // The command announces 5 bytes but only one follows.
  EXPECT_FALSE(decode_user_commands(WireBuilder().raw({0x0a, 0x05, 0x18}).span(), message));
}

// Compact text of the base fields the cases below look at; "-" for absent.
std::string show(const std::optional<DeltaBaseUserCmdPb>& base) {
  if (!base) return "no base";
  // Three characters are enough for the values used here: 1.5 prints as 1.500000 and is cut to
  // 1.5.
  auto f = [](const std::optional<float>& v) { return v ? std::to_string(*v).substr(0, 3) : std::string("-"); };
  auto i = [](const auto& v) { return v ? std::to_string(*v) : std::string("-"); };
  std::string buttons = "-";
  if (base->buttons_pb) buttons = i(base->buttons_pb->buttonstate1) + "," + i(base->buttons_pb->buttonstate2) + "," + i(base->buttons_pb->buttonstate3);
  std::string angles = "-";
  if (base->viewangles) angles = f(base->viewangles->x) + "," + f(base->viewangles->y) + "," + f(base->viewangles->z);
  return "buttons " + buttons + " angles " + angles + " fwd " + f(base->forwardmove) + " left " + f(base->leftmove) +
         " up " + f(base->upmove) + " imp " + i(base->impulse) + " wsel " + i(base->weaponselect) + " mouse " +
         i(base->mousedx) + "," + i(base->mousedy) + " csac " + i(base->consumed_server_angle_changes) + " tick " +
         i(base->client_tick) + " subticks " + std::to_string(base->subtick_moves_delta.size());
}

TEST(DeltaCommand, MergesKeyByKey) {
  // The accepted cases come first, with the base they must leave; the rejected ones follow with an
  // empty text. Keys above 127 take two bytes: field 18 with type 7 is 18 * 8 + 7 = 151, sent as
  // 0x97 0x01. In the key-below-8 case 0x05 is field 0 with type 5, and its four value bytes are
  // there, so only the field number can make it fail.
  const struct {
    const char* name;
    WireBuilder bytes;
    bool ok;
    std::string base;  // when ok
  } cases[] = {
      {"marker on an absent base", WireBuilder().raw({0x0f}), true,
       "buttons 0,0,0 angles 0.0,0.0,0.0 fwd 0.0 left 0.0 up 0.0 imp 0 wsel 0 mouse 0,0 csac 0 tick - subticks 0"},
      {"base reset keeps the other fields", WireBuilder().message(1, WireBuilder().uint(2, 55).uint(8, 4)).raw({0x0f}),
       true, "buttons 0,0,0 angles 0.0,0.0,0.0 fwd 0.0 left 0.0 up 0.0 imp 0 wsel 0 mouse 0,0 csac 0 tick 55 subticks 0"},
      {"two bases merge", WireBuilder().message(1, WireBuilder().uint(2, 5)).message(1, WireBuilder().uint(9, 3)), true,
       "buttons - angles - fwd - left - up - imp - wsel 3 mouse -,- csac - tick 5 subticks 0"},
      {"leftmove marker", WireBuilder().message(1, WireBuilder().raw({0x37})), true,
       "buttons - angles - fwd - left 0.0 up - imp - wsel - mouse -,- csac - tick - subticks 0"},
      {"buttons marker and a marker inside buttons",
       WireBuilder().message(1, WireBuilder().raw({0x1f}).message(3, WireBuilder().uint(2, 6).raw({0x17}))), true,
       "buttons 0,0,0 angles - fwd - left - up - imp - wsel - mouse -,- csac - tick - subticks 0"},
      {"sub-tick marker appends an empty element", WireBuilder().message(1, WireBuilder().raw({0x97, 0x01}).bytes(18, "\x07")),
       true, "buttons - angles - fwd - left - up - imp - wsel - mouse -,- csac - tick - subticks 2"},
      {"no base", WireBuilder().uint(9, 1), true, "no base"},
      {"unknown fields of every ordinary wire type", WireBuilder().uint(3, 1).fixed64(4, 2).bytes(5, "x").fixed32(8, 3),
       true, "no base"},
      {"base as a varint", WireBuilder().uint(1, 1), false, ""},
      {"base as a fixed32", WireBuilder().fixed32(1, 1), false, ""},
      {"base payload past the end", WireBuilder().key(1, WireType::LengthDelimited).raw({0x03, 0x10}), false, ""},
      {"view angles as a varint", WireBuilder().message(1, WireBuilder().uint(4, 0)), false, ""},
      {"buttons as a fixed32", WireBuilder().message(1, WireBuilder().fixed32(3, 0)), false, ""},
      {"marker on base field 13", WireBuilder().message(1, WireBuilder().raw({0x6f})), false, ""},
      {"marker on base field 15", WireBuilder().message(1, WireBuilder().raw({0x7f})), false, ""},
      {"marker on base field 16", WireBuilder().message(1, WireBuilder().raw({0x87, 0x01})), false, ""},
      {"marker on base field 23", WireBuilder().message(1, WireBuilder().raw({0xbf, 0x01})), false, ""},
      {"marker on command field 3", WireBuilder().raw({0x1f}), false, ""},
      {"marker on command field 14", WireBuilder().raw({0x77}), false, ""},
      {"marker inside buttons on field 4", WireBuilder().message(1, WireBuilder().message(3, WireBuilder().raw({0x27}))),
       false, ""},
      {"wire type 3", WireBuilder().raw({0x4b}), false, ""},
      {"wire type 4 inside base", WireBuilder().message(1, WireBuilder().raw({0x44})), false, ""},
      {"wire type 6 inside view angles", WireBuilder().message(1, WireBuilder().message(4, WireBuilder().raw({0x0e}))),
       false, ""},
      {"key of 2^32", WireBuilder().varint(uint64_t{1} << 32).varint(0), false, ""},
      {"key below 8", WireBuilder().raw({0x05, 0, 0, 0, 0}), false, ""},
      {"marker on field number 0", WireBuilder().raw({0x07}), false, ""},
      {"list element as a varint", WireBuilder().uint(2, 1), false, ""},
      {"truncated key", WireBuilder().raw({0x88}), false, ""},
      {"bool as a fixed32", WireBuilder().fixed32(9, 1), false, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh command for each case, so no state carries over from the one before.
    DeltaCsgoUserCmdPb cmd;
    ASSERT_EQ(merge(cmd, c.bytes.span()), c.ok);
    // A failed merge may have changed part of the command already, so its base is compared only
    // after success.
    if (c.ok) {
      EXPECT_EQ(show(cmd.base), c.base);
    }
  }
}

TEST(DeltaCommand, CommandLevelMarkersAndListElements) {
  DeltaCsgoUserCmdPb cmd;
  // The markers are for fields 6, 7, 9, 11, 12, 13 and 2, in that order. Field 13 can be reset
  // here, though a marker on field 13 of the base fails. The element's length is given explicitly
  // because its second byte is zero, which would otherwise end the string after one byte.
  ASSERT_TRUE(merge(cmd, WireBuilder().raw({0x37, 0x3f, 0x4f, 0x5f, 0x67, 0x6f, 0x17}).bytes(2, std::string_view("\x02\x00", 2)).span()));
  EXPECT_EQ(cmd.attack1_start_history_index, 0);
  EXPECT_EQ(cmd.attack2_start_history_index, 0);
  EXPECT_EQ(cmd.left_hand_desired, false);
  EXPECT_EQ(cmd.is_predicting_body_shot_fx, false);
  EXPECT_EQ(cmd.is_predicting_head_shot_fx, false);
  EXPECT_EQ(cmd.is_predicting_kill_ragdolls, false);
  ASSERT_EQ(cmd.input_history_delta.size(), 2u);
  // Elements keep their arrival order: the marker's empty one first, then the two raw bytes.
  EXPECT_TRUE(cmd.input_history_delta[0].empty());
  EXPECT_EQ(cmd.input_history_delta[1].size(), 2u);
  EXPECT_FALSE(cmd.base.has_value());
}

TEST(DeltaBase, MergesIntoTheExistingBase) {
  std::optional<DeltaBaseUserCmdPb> base;
  // The base starts absent, so this first merge also creates it, with x 3.0 and z 4.0 and no y.
  ASSERT_TRUE(merge_delta_base_cmd(base, WireBuilder().message(4, WireBuilder().floating(1, 3.0f).floating(3, 4.0f)).span()));
  // Field 4 with wire type 2 and only y: x and z stay.
  const WireBuilder y_only = WireBuilder().message(4, WireBuilder().floating(2, 1.5f));
  ASSERT_TRUE(merge_delta_base_cmd(base, y_only.span()));
  EXPECT_EQ(show(base), "buttons - angles 3.0,1.5,4.0 fwd - left - up - imp - wsel - mouse -,- csac - tick - subticks 0");
  // Reset without bytes.
  ASSERT_TRUE(merge_delta_base_cmd(base, std::nullopt));
  // The reset zeroes even fields that were never sent, such as the buttons, while the tick, which
  // has no reset, stays absent.
  EXPECT_EQ(show(base), "buttons 0,0,0 angles 0.0,0.0,0.0 fwd 0.0 left 0.0 up 0.0 imp 0 wsel 0 mouse 0,0 csac 0 tick - subticks 0");
  EXPECT_FALSE(base->random_seed.has_value());
  EXPECT_FALSE(base->pawn_entity_handle.has_value());
}

TEST(NestedMerge, ResetsAndMergesComponents) {
  std::optional<CMsgVector> v;
  // Only w is set, so the later steps can show that it survives both the rejected marker and the
  // full reset.
  ASSERT_TRUE(merge_nested(v, WireBuilder().floating(4, 2.0f).span()));
  EXPECT_FALSE(v->x.has_value());
  ASSERT_TRUE(merge_nested(v, WireBuilder().raw({0x1f}).span()));  // (3 << 3) | 7
  EXPECT_EQ(v->z, 0.0f);
  EXPECT_FALSE(merge_nested(v, WireBuilder().raw({0x27}).span()));  // (4 << 3) | 7: w has no reset
  // Merging goes on after the failure above: the vector is still present and can be reset.
  ASSERT_TRUE(merge_nested(v, std::nullopt));
  EXPECT_EQ(v->x, 0.0f);
  EXPECT_EQ(v->y, 0.0f);
  EXPECT_EQ(v->w, 2.0f);

  std::optional<CMsgQAngle> a;
  ASSERT_TRUE(merge_nested(a, WireBuilder().span()));  // an empty merge still creates it
  ASSERT_TRUE(a.has_value());
  EXPECT_FALSE(a->x.has_value());

  std::optional<CsgoInterpolationInfoPb> interp;
  ASSERT_TRUE(merge_nested(interp, std::nullopt));
  EXPECT_EQ(interp->src_tick, 0);
  EXPECT_EQ(interp->dst_tick, 0);
  EXPECT_EQ(interp->frac, 0.0f);
  std::optional<CsgoInterpolationInfoPbCl> cl;
  // The value is created before the bytes are read, so the next merge works on the one this failed
  // call left behind.
  EXPECT_FALSE(merge_nested(cl, WireBuilder().raw({0x0f}).span()));  // field 1 is not declared
  ASSERT_TRUE(merge_nested(cl, WireBuilder().raw({0x1f}).span()));
  EXPECT_EQ(cl->frac, 0.0f);
  std::optional<CInButtonStatePb> buttons;
  ASSERT_TRUE(merge_nested(buttons, WireBuilder().uint(1, 5).span()));
  ASSERT_TRUE(merge_nested(buttons, std::nullopt));
  EXPECT_EQ(buttons->buttonstate1, 0u);
  // The third state was never sent, yet the reset makes it 0 and not absent, just like the first,
  // which held 5.
  EXPECT_EQ(buttons->buttonstate3, 0u);
  EXPECT_FALSE(merge_nested(buttons, WireBuilder().raw({0x0b}).span()));
}

}  // namespace
}  // namespace kestrix::second_pass::usercmd_delta
