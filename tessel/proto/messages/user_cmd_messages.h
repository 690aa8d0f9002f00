// User commands as the game sends them (full form of CMsgServerUserCmd.data).
// String and bytes values borrow from the decoded input (see wire::ProtoBytes).
// The comment above each struct is the game's message name, which error trails show.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "tessel/proto/messages/network_base_messages.h"
#include "tessel/proto/wire/message_table.h"

namespace tessel::proto {

// CInButtonStatePB
struct CInButtonStatePb {
  // A field absent from the input leaves its optional empty, so a received 0 and a missing value
  // can be told apart.
  std::optional<uint64_t> buttonstate1;
  std::optional<uint64_t> buttonstate2;
  std::optional<uint64_t> buttonstate3;
  // decode_message keeps here the raw bytes, tag included, of each field whose number kTable
  // lacks, with the number of the last known field before it (0 if none). merge_message leaves it
  // untouched.
  wire::UnknownFields unknown_fields;
  static const wire::MessageTable kTable;
};

// CSubtickMoveStep
struct CSubtickMoveStep {
  std::optional<uint64_t> button;
  std::optional<bool> pressed;
  // Floats arrive as the four bytes of their bit pattern with no range check: 00 00 80 3F gives
  // 1.0, and a NaN pattern gives NaN.
  std::optional<float> when;
  std::optional<float> analog_forward_delta;
  std::optional<float> analog_left_delta;
  std::optional<float> pitch_delta;
  std::optional<float> yaw_delta;
  wire::UnknownFields unknown_fields;
  static const wire::MessageTable kTable;
};

// CBaseUserCmdExecutionNotes
struct CBaseUserCmdExecutionNotes {
  // A zero-length value still sets the optional, so empty and absent differ.
  std::optional<wire::ProtoBytes> ignored_reason;
  wire::UnknownFields unknown_fields;
  static const wire::MessageTable kTable;
};

// CBaseUserCmdPB
struct CBaseUserCmdPb {
  std::optional<int32_t> legacy_command_number;
  std::optional<int32_t> client_tick;
  std::optional<CInButtonStatePb> buttons_pb;
  std::optional<CMsgQAngle> viewangles;
  std::optional<float> forwardmove;
  std::optional<float> leftmove;
  std::optional<float> upmove;
  std::optional<int32_t> impulse;
  std::optional<int32_t> weaponselect;
  std::optional<int32_t> random_seed;
  std::optional<int32_t> mousedx;
  std::optional<int32_t> mousedy;
  // An absent field does not put 16777215 (0xFFFFFF) here; the reader has to apply the default,
  // for example with value_or(16777215).
  std::optional<uint32_t> pawn_entity_handle;  // default 16777215
  std::optional<uint32_t> prediction_offset_ticks_x256;
  // Each occurrence in the input appends one element, in wire order. Decoding again into the same
  // message adds to the list instead of replacing it.
  std::vector<CSubtickMoveStep> subtick_moves;
  std::optional<wire::ProtoBytes> move_crc;
  std::optional<uint32_t> consumed_server_angle_changes;
  std::optional<int32_t> cmd_flags;
  std::optional<CBaseUserCmdExecutionNotes> execution_notes;
  wire::UnknownFields unknown_fields;
  static const wire::MessageTable kTable;
};

// CUserCmdBasePB
struct CUserCmdBasePb {
  std::optional<CBaseUserCmdPb> base;
  wire::UnknownFields unknown_fields;
  static const wire::MessageTable kTable;
};

// CSGOInterpolationInfoPB
struct CSGOInterpolationInfoPb {
  // An empty optional stands for -1, not for tick 0, so value_or(0) would give the wrong tick.
  std::optional<int32_t> src_tick;  // default -1
  std::optional<int32_t> dst_tick;  // default -1
  std::optional<float> frac;  // default 0
  wire::UnknownFields unknown_fields;
  static const wire::MessageTable kTable;
};

// CSGOInterpolationInfoPB_CL
struct CSGOInterpolationInfoPbCl {
  std::optional<float> frac;  // default 0
  wire::UnknownFields unknown_fields;
  static const wire::MessageTable kTable;
};

// CSGOInputHistoryEntryPB
struct CSGOInputHistoryEntryPb {
  std::optional<CMsgQAngle> view_angles;
  std::optional<int32_t> render_tick_count;
  std::optional<float> render_tick_fraction;
  std::optional<int32_t> player_tick_count;
  std::optional<float> player_tick_fraction;
  std::optional<CSGOInterpolationInfoPbCl> cl_interp;
  std::optional<CSGOInterpolationInfoPb> sv_interp0;
  std::optional<CSGOInterpolationInfoPb> sv_interp1;
  std::optional<CSGOInterpolationInfoPb> player_interp;
  std::optional<int32_t> frame_number;
  std::optional<int32_t> target_ent_index;  // default -1
  std::optional<CMsgVector> shoot_position;
  std::optional<CMsgVector> target_head_pos_check;
  std::optional<CMsgVector> target_abs_pos_check;
  std::optional<CMsgQAngle> target_abs_ang_check;
  wire::UnknownFields unknown_fields;
  static const wire::MessageTable kTable;
};

// CSGOUserCmdPB
struct CSGOUserCmdPb {
  // The subtick moves inside base need three nesting levels: a budget of 3 leaves 2 for base and 1
  // for a move, while a budget of 2 ends in NestingTooDeep.
  std::optional<CBaseUserCmdPb> base;
  std::vector<CSGOInputHistoryEntryPb> input_history;
  // The decoder does not compare this with input_history.size(), so code that indexes with it must
  // first rule out -1 and values past the end.
  std::optional<int32_t> attack1_start_history_index;  // default -1
  std::optional<int32_t> attack2_start_history_index;  // default -1
  // Testing the optional itself asks whether the field was received; a received false passes that
  // test, so read the value with value_or(false).
  std::optional<bool> left_hand_desired;  // default false
  std::optional<bool> is_predicting_body_shot_fx;  // default false
  std::optional<bool> is_predicting_head_shot_fx;  // default false
  std::optional<bool> is_predicting_kill_ragdolls;  // default false
  wire::UnknownFields unknown_fields;
  static const wire::MessageTable kTable;
};

}  // namespace tessel::proto
