/*
 * Describes the game's user command messages to the generic Protobuf decoder and encoder. Each
 * array maps tags to struct members with their wire kind, and the kTable definitions at the end
 * bind an array to its struct and the game's message name. The messages nest: CSGOUserCmdPb holds
 * the base command and the input history, and the base holds buttons, view angles and subtick
 * moves. The tags are fixed by the game's format, so a wrong number sends a value to another
 * member or to unknown_fields.
 */
#include "tessel/proto/messages/user_cmd_messages.h"

namespace tessel::proto {
namespace {

using wire::FieldKind;

// Button states are 64 bits wide, and a narrower kind would lose the upper bits. The round-trip
// test of the delta form uses 1 << 40 to cover this.
constexpr wire::FieldInfo kCInButtonStatePbFields[] = {
    wire::field<&CInButtonStatePb::buttonstate1, FieldKind::Uint64>(1, "buttonstate1"),
    wire::field<&CInButtonStatePb::buttonstate2, FieldKind::Uint64>(2, "buttonstate2"),
    wire::field<&CInButtonStatePb::buttonstate3, FieldKind::Uint64>(3, "buttonstate3"),
};

// Tags 6 and 7 have no row, so the numbers jump from 5 to 8. Do not close the gap, because the
// numbers are part of the format. `button` has the width of the button states.
constexpr wire::FieldInfo kCSubtickMoveStepFields[] = {
    wire::field<&CSubtickMoveStep::button, FieldKind::Uint64>(1, "button"),
    wire::field<&CSubtickMoveStep::pressed, FieldKind::Bool>(2, "pressed"),
    wire::field<&CSubtickMoveStep::when, FieldKind::Float>(3, "when"),
    wire::field<&CSubtickMoveStep::analog_forward_delta, FieldKind::Float>(4, "analog_forward_delta"),
    wire::field<&CSubtickMoveStep::analog_left_delta, FieldKind::Float>(5, "analog_left_delta"),
    wire::field<&CSubtickMoveStep::pitch_delta, FieldKind::Float>(8, "pitch_delta"),
    wire::field<&CSubtickMoveStep::yaw_delta, FieldKind::Float>(9, "yaw_delta"),
};

// Reached through tag 22 of the base command. The delta form carries the same tag as raw bytes,
// without going through this table.
constexpr wire::FieldInfo kCBaseUserCmdExecutionNotesFields[] = {
    wire::field<&CBaseUserCmdExecutionNotes::ignored_reason, FieldKind::String>(1, "ignored_reason"),
};

// Tags 13, 15, 16 are unused. message_field serves single and repeated members alike: buttons_pb
// is an optional, while subtick_moves is a vector that gains one element per occurrence of tag 18.
// A change here has to be checked against the delta and reduced tables, which list the same tags.
constexpr wire::FieldInfo kCBaseUserCmdPbFields[] = {
    wire::field<&CBaseUserCmdPb::legacy_command_number, FieldKind::Int32>(1, "legacy_command_number"),
    wire::field<&CBaseUserCmdPb::client_tick, FieldKind::Int32>(2, "client_tick"),
    wire::message_field<&CBaseUserCmdPb::buttons_pb>(3, "buttons_pb"),
    wire::message_field<&CBaseUserCmdPb::viewangles>(4, "viewangles"),
    wire::field<&CBaseUserCmdPb::forwardmove, FieldKind::Float>(5, "forwardmove"),
    wire::field<&CBaseUserCmdPb::leftmove, FieldKind::Float>(6, "leftmove"),
    wire::field<&CBaseUserCmdPb::upmove, FieldKind::Float>(7, "upmove"),
    wire::field<&CBaseUserCmdPb::impulse, FieldKind::Int32>(8, "impulse"),
    wire::field<&CBaseUserCmdPb::weaponselect, FieldKind::Int32>(9, "weaponselect"),
    wire::field<&CBaseUserCmdPb::random_seed, FieldKind::Int32>(10, "random_seed"),
    wire::field<&CBaseUserCmdPb::mousedx, FieldKind::Int32>(11, "mousedx"),
    wire::field<&CBaseUserCmdPb::mousedy, FieldKind::Int32>(12, "mousedy"),
    wire::field<&CBaseUserCmdPb::pawn_entity_handle, FieldKind::Uint32>(14, "pawn_entity_handle"),
    wire::field<&CBaseUserCmdPb::prediction_offset_ticks_x256, FieldKind::Uint32>(
        17, "prediction_offset_ticks_x256"),
    wire::message_field<&CBaseUserCmdPb::subtick_moves>(18, "subtick_moves"),
    wire::field<&CBaseUserCmdPb::move_crc, FieldKind::Bytes>(19, "move_crc"),
    wire::field<&CBaseUserCmdPb::consumed_server_angle_changes, FieldKind::Uint32>(
        20, "consumed_server_angle_changes"),
    wire::field<&CBaseUserCmdPb::cmd_flags, FieldKind::Int32>(21, "cmd_flags"),
    wire::message_field<&CBaseUserCmdPb::execution_notes>(22, "execution_notes"),
};

// Tag 1 is also where CSGOUserCmdPb keeps its base, so this table can read the base out of a full
// command while the remaining tags count as unknown.
constexpr wire::FieldInfo kCUserCmdBasePbFields[] = {
    wire::message_field<&CUserCmdBasePb::base>(1, "base"),
};

// Both ticks are signed and optional, so a tick of 0 can be told from a missing one.
constexpr wire::FieldInfo kCSGOInterpolationInfoPbFields[] = {
    wire::field<&CSGOInterpolationInfoPb::src_tick, FieldKind::Int32>(1, "src_tick"),
    wire::field<&CSGOInterpolationInfoPb::dst_tick, FieldKind::Int32>(2, "dst_tick"),
    wire::field<&CSGOInterpolationInfoPb::frac, FieldKind::Float>(3, "frac"),
};

// Keeps tag 3 for the fraction although it is the sole row. Renumbering it to 1 would make it read
// the place where the longer form above has src_tick.
constexpr wire::FieldInfo kCSGOInterpolationInfoPbClFields[] = {
    wire::field<&CSGOInterpolationInfoPbCl::frac, FieldKind::Float>(3, "frac"),
};

// The rows jump from 15 to 64, and tags 1, 3 and 8 to 11 have none. Tags above 15 cost a two-byte
// key: for frame_number it is 64 * 8 + 0 = 512, written as 0x80 0x04. The position and angle
// members are nested messages, so an absent one differs from one that is present with all zeros.
constexpr wire::FieldInfo kCSGOInputHistoryEntryPbFields[] = {
    wire::message_field<&CSGOInputHistoryEntryPb::view_angles>(2, "view_angles"),
    wire::field<&CSGOInputHistoryEntryPb::render_tick_count, FieldKind::Int32>(4, "render_tick_count"),
    wire::field<&CSGOInputHistoryEntryPb::render_tick_fraction, FieldKind::Float>(5, "render_tick_fraction"),
    wire::field<&CSGOInputHistoryEntryPb::player_tick_count, FieldKind::Int32>(6, "player_tick_count"),
    wire::field<&CSGOInputHistoryEntryPb::player_tick_fraction, FieldKind::Float>(7, "player_tick_fraction"),
    wire::message_field<&CSGOInputHistoryEntryPb::cl_interp>(12, "cl_interp"),
    wire::message_field<&CSGOInputHistoryEntryPb::sv_interp0>(13, "sv_interp0"),
    wire::message_field<&CSGOInputHistoryEntryPb::sv_interp1>(14, "sv_interp1"),
    wire::message_field<&CSGOInputHistoryEntryPb::player_interp>(15, "player_interp"),
    wire::field<&CSGOInputHistoryEntryPb::frame_number, FieldKind::Int32>(64, "frame_number"),
    wire::field<&CSGOInputHistoryEntryPb::target_ent_index, FieldKind::Int32>(65, "target_ent_index"),
    wire::message_field<&CSGOInputHistoryEntryPb::shoot_position>(66, "shoot_position"),
    wire::message_field<&CSGOInputHistoryEntryPb::target_head_pos_check>(67, "target_head_pos_check"),
    wire::message_field<&CSGOInputHistoryEntryPb::target_abs_pos_check>(68, "target_abs_pos_check"),
    wire::message_field<&CSGOInputHistoryEntryPb::target_abs_ang_check>(69, "target_abs_ang_check"),
};

// input_history is repeated, one full entry per occurrence of tag 2, whereas the delta table keeps
// raw bytes under that tag. The scalar rows are the same in both.
constexpr wire::FieldInfo kCSGOUserCmdPbFields[] = {
    wire::message_field<&CSGOUserCmdPb::base>(1, "base"),
    wire::message_field<&CSGOUserCmdPb::input_history>(2, "input_history"),
    wire::field<&CSGOUserCmdPb::attack1_start_history_index, FieldKind::Int32>(
        6, "attack1_start_history_index"),
    wire::field<&CSGOUserCmdPb::attack2_start_history_index, FieldKind::Int32>(
        7, "attack2_start_history_index"),
    wire::field<&CSGOUserCmdPb::left_hand_desired, FieldKind::Bool>(9, "left_hand_desired"),
    wire::field<&CSGOUserCmdPb::is_predicting_body_shot_fx, FieldKind::Bool>(
        11, "is_predicting_body_shot_fx"),
    wire::field<&CSGOUserCmdPb::is_predicting_head_shot_fx, FieldKind::Bool>(
        12, "is_predicting_head_shot_fx"),
    wire::field<&CSGOUserCmdPb::is_predicting_kill_ragdolls, FieldKind::Bool>(
        13, "is_predicting_kill_ragdolls"),
};

}  // namespace

// The string is the name shown in error trails and follows the game's spelling, with PB where the
// C++ type has Pb. The delta tests compare such text exactly, so changing a name can break them.
constinit const wire::MessageTable CInButtonStatePb::kTable =
    wire::make_table<CInButtonStatePb>("CInButtonStatePB", kCInButtonStatePbFields);
constinit const wire::MessageTable CSubtickMoveStep::kTable =
    wire::make_table<CSubtickMoveStep>("CSubtickMoveStep", kCSubtickMoveStepFields);
constinit const wire::MessageTable CBaseUserCmdExecutionNotes::kTable =
    wire::make_table<CBaseUserCmdExecutionNotes>(
        "CBaseUserCmdExecutionNotes", kCBaseUserCmdExecutionNotesFields);
// make_table gives a standard table without marker support. Wire type 7 is therefore an error in
// the base, while make_delta_table accepts it for the fields of the delta base.
constinit const wire::MessageTable CBaseUserCmdPb::kTable =
    wire::make_table<CBaseUserCmdPb>("CBaseUserCmdPB", kCBaseUserCmdPbFields);
constinit const wire::MessageTable CUserCmdBasePb::kTable =
    wire::make_table<CUserCmdBasePb>("CUserCmdBasePB", kCUserCmdBasePbFields);
constinit const wire::MessageTable CSGOInterpolationInfoPb::kTable =
    wire::make_table<CSGOInterpolationInfoPb>("CSGOInterpolationInfoPB", kCSGOInterpolationInfoPbFields);
// A table of its own under its own name, so an error here is not mistaken for one in the longer
// interpolation message.
constinit const wire::MessageTable CSGOInterpolationInfoPbCl::kTable =
    wire::make_table<CSGOInterpolationInfoPbCl>(
        "CSGOInterpolationInfoPB_CL", kCSGOInterpolationInfoPbClFields);
constinit const wire::MessageTable CSGOInputHistoryEntryPb::kTable =
    wire::make_table<CSGOInputHistoryEntryPb>("CSGOInputHistoryEntryPB", kCSGOInputHistoryEntryPbFields);
// The entry point for a complete command. Markers are refused at any depth below it, so a delta
// payload that contains one fails here instead of being read as a full command.
constinit const wire::MessageTable CSGOUserCmdPb::kTable =
    wire::make_table<CSGOUserCmdPb>("CSGOUserCmdPB", kCSGOUserCmdPbFields);

}  // namespace tessel::proto
