/*
 * Supplies the field tables for a reduced reading of the full user command. The outer table
 * reaches the base, whose rows pick out buttons, selection, mouse and subtick data.
 */
#include "tessel/proto/messages/user_cmd_full_messages.h"

namespace tessel::proto {
namespace {

using wire::FieldKind;

// Each tag and kind has to equal its row in kCBaseUserCmdPbFields, since both tables read the same
// bytes.
constexpr wire::FieldInfo kFullBaseUserCmdPbFields[] = {
    wire::message_field<&FullBaseUserCmdPb::buttons_pb>(3, "buttons_pb"),
    wire::field<&FullBaseUserCmdPb::impulse, FieldKind::Int32>(8, "impulse"),
    wire::field<&FullBaseUserCmdPb::weaponselect, FieldKind::Int32>(9, "weaponselect"),
    wire::field<&FullBaseUserCmdPb::mousedx, FieldKind::Int32>(11, "mousedx"),
    wire::field<&FullBaseUserCmdPb::mousedy, FieldKind::Int32>(12, "mousedy"),
    wire::message_field<&FullBaseUserCmdPb::subtick_moves>(18, "subtick_moves"),
};

constexpr wire::FieldInfo kFullCsgoUserCmdPbFields[] = {
    wire::message_field<&FullCsgoUserCmdPb::base>(1, "base"),
    wire::field<&FullCsgoUserCmdPb::left_hand_desired, FieldKind::Bool>(9, "left_hand_desired"),
};

}  // namespace

// Standard tables (no explicit-default markers): the full form never carries them.
constinit const wire::MessageTable FullBaseUserCmdPb::kTable =
    wire::make_table<FullBaseUserCmdPb>("CBaseUserCmdPB", kFullBaseUserCmdPbFields);
// Registered under the game's message name, so an error trail reads the same as with
// CSGOUserCmdPb.
constinit const wire::MessageTable FullCsgoUserCmdPb::kTable =
    wire::make_table<FullCsgoUserCmdPb>("CSGOUserCmdPB", kFullCsgoUserCmdPbFields);

}  // namespace tessel::proto
