/*
 * Defines the field tables that let the generic decoder and encoder handle the delta form of a
 * user command, and the default content that a marker on the nested base produces. Both tables
 * come from make_delta_table, which takes a fill function beside the rows. When the decoder meets
 * a marker on `base`, the base is filled through fill_base, which forwards to
 * fill_delta_base_default. Tags mirror those of the full command, so the two sets have to change
 * together.
 */
#include "tessel/proto/messages/user_cmd_delta_messages.h"

namespace tessel::proto {

// Assigning each member makes it present with a zero value, which differs from leaving it out.
// Members not named here are left untouched, so pass a freshly constructed base if they are to be
// absent.
void fill_delta_base_default(DeltaBaseUserCmdPb& base) {
  // emplace replaces any earlier sub-message, so no old button state or unknown field survives.
  CInButtonStatePb& buttons = base.buttons_pb.emplace();
  buttons.buttonstate1 = 0;
  buttons.buttonstate2 = 0;
  buttons.buttonstate3 = 0;
  CMsgQAngle& angles = base.viewangles.emplace();
  angles.x = 0.0f;
  angles.y = 0.0f;
  angles.z = 0.0f;
  base.forwardmove = 0.0f;
  base.leftmove = 0.0f;
  base.upmove = 0.0f;
  base.impulse = 0;
  base.weaponselect = 0;
  base.mousedx = 0;
  base.mousedy = 0;
  base.consumed_server_angle_changes = 0;
}

namespace {

using wire::FieldKind;

// Same tags as kCBaseUserCmdPbFields, with two changes of kind: 18 and 22 are raw bytes here and
// nested messages there. The payloads at 18 are list deltas and must be expanded separately.
constexpr wire::FieldInfo kDeltaBaseUserCmdPbFields[] = {
    wire::field<&DeltaBaseUserCmdPb::legacy_command_number, FieldKind::Int32>(1, "legacy_command_number"),
    wire::field<&DeltaBaseUserCmdPb::client_tick, FieldKind::Int32>(2, "client_tick"),
    wire::message_field<&DeltaBaseUserCmdPb::buttons_pb>(3, "buttons_pb"),
    wire::message_field<&DeltaBaseUserCmdPb::viewangles>(4, "viewangles"),
    wire::field<&DeltaBaseUserCmdPb::forwardmove, FieldKind::Float>(5, "forwardmove"),
    wire::field<&DeltaBaseUserCmdPb::leftmove, FieldKind::Float>(6, "leftmove"),
    wire::field<&DeltaBaseUserCmdPb::upmove, FieldKind::Float>(7, "upmove"),
    wire::field<&DeltaBaseUserCmdPb::impulse, FieldKind::Int32>(8, "impulse"),
    wire::field<&DeltaBaseUserCmdPb::weaponselect, FieldKind::Int32>(9, "weaponselect"),
    wire::field<&DeltaBaseUserCmdPb::random_seed, FieldKind::Int32>(10, "random_seed"),
    wire::field<&DeltaBaseUserCmdPb::mousedx, FieldKind::Int32>(11, "mousedx"),
    wire::field<&DeltaBaseUserCmdPb::mousedy, FieldKind::Int32>(12, "mousedy"),
    wire::field<&DeltaBaseUserCmdPb::pawn_entity_handle, FieldKind::Uint32>(14, "pawn_entity_handle"),
    wire::field<&DeltaBaseUserCmdPb::prediction_offset_ticks_x256, FieldKind::Uint32>(
        17, "prediction_offset_ticks_x256"),
    wire::field<&DeltaBaseUserCmdPb::subtick_moves_delta, FieldKind::Bytes>(18, "subtick_moves_delta"),
    wire::field<&DeltaBaseUserCmdPb::move_crc, FieldKind::Bytes>(19, "move_crc"),
    wire::field<&DeltaBaseUserCmdPb::consumed_server_angle_changes, FieldKind::Uint32>(
        20, "consumed_server_angle_changes"),
    wire::field<&DeltaBaseUserCmdPb::cmd_flags, FieldKind::Int32>(21, "cmd_flags"),
    wire::field<&DeltaBaseUserCmdPb::execution_notes, FieldKind::Bytes>(22, "execution_notes"),
};

// Matches kCSGOUserCmdPbFields except for tag 2, where the history is carried as undecoded bytes.
constexpr wire::FieldInfo kDeltaCsgoUserCmdPbFields[] = {
    wire::message_field<&DeltaCsgoUserCmdPb::base>(1, "base"),
    wire::field<&DeltaCsgoUserCmdPb::input_history_delta, FieldKind::Bytes>(2, "input_history_delta"),
    wire::field<&DeltaCsgoUserCmdPb::attack1_start_history_index, FieldKind::Int32>(6, "attack1_start_history_index"),
    wire::field<&DeltaCsgoUserCmdPb::attack2_start_history_index, FieldKind::Int32>(7, "attack2_start_history_index"),
    wire::field<&DeltaCsgoUserCmdPb::left_hand_desired, FieldKind::Bool>(9, "left_hand_desired"),
    wire::field<&DeltaCsgoUserCmdPb::is_predicting_body_shot_fx, FieldKind::Bool>(11, "is_predicting_body_shot_fx"),
    wire::field<&DeltaCsgoUserCmdPb::is_predicting_head_shot_fx, FieldKind::Bool>(12, "is_predicting_head_shot_fx"),
    wire::field<&DeltaCsgoUserCmdPb::is_predicting_kill_ragdolls, FieldKind::Bool>(
        13, "is_predicting_kill_ragdolls"),
};

// Adapts the typed function to the void pointer that the table stores. The cast holds only while
// this function is paired with the table of DeltaBaseUserCmdPb.
void fill_base(void* message) { fill_delta_base_default(*static_cast<DeltaBaseUserCmdPb*>(message)); }

// The outer message is never the target of a marker; its default is the empty message.
void fill_none(void*) {}

}  // namespace

// constinit forces initialization at compile time, so the table is ready even for code that runs
// during static initialization.
constinit const wire::MessageTable DeltaBaseUserCmdPb::kTable =
    wire::make_delta_table<DeltaBaseUserCmdPb>("DeltaBaseUserCmdPb", kDeltaBaseUserCmdPbFields, &fill_base);
constinit const wire::MessageTable DeltaCsgoUserCmdPb::kTable =
    wire::make_delta_table<DeltaCsgoUserCmdPb>("DeltaCsgoUserCmdPb", kDeltaCsgoUserCmdPbFields, &fill_none);

}  // namespace tessel::proto
