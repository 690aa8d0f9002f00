// Our own delta form of a user command (CMsgServerUserCmd.delta_data): the game's field
// numbers with the input history and subtick moves carried as raw list-delta payloads, plus
// the explicit-default marker (a key of wire type 7 with no value: field present, default).
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "tessel/proto/messages/network_base_messages.h"
#include "tessel/proto/messages/user_cmd_messages.h"
#include "tessel/proto/wire/message_table.h"

namespace tessel::proto {

// Base of a delta command. Tags 13, 15 and 16 do not exist. A marker on `base` of the
// outer message stands for the whole-message default (see fill_delta_base_default).
// buttons_pb and viewangles are the game's messages; a marker on them sets all their
// fields to 0. Decoding applies markers; encoding always writes the standard form.
struct DeltaBaseUserCmdPb {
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
  std::optional<uint32_t> pawn_entity_handle;
  std::optional<uint32_t> prediction_offset_ticks_x256;
  std::vector<wire::ProtoBytes> subtick_moves_delta;  // list-delta payloads of CSubtickMoveStep
  std::optional<wire::ProtoBytes> move_crc;
  std::optional<uint32_t> consumed_server_angle_changes;
  std::optional<int32_t> cmd_flags;
  std::optional<wire::ProtoBytes> execution_notes;
  wire::UnknownFields unknown_fields;
  static const wire::MessageTable kTable;
};

struct DeltaCsgoUserCmdPb {
  std::optional<DeltaBaseUserCmdPb> base;
  std::vector<wire::ProtoBytes> input_history_delta;  // list-delta payloads of input history
  std::optional<int32_t> attack1_start_history_index;
  std::optional<int32_t> attack2_start_history_index;
  std::optional<bool> left_hand_desired;
  std::optional<bool> is_predicting_body_shot_fx;
  std::optional<bool> is_predicting_head_shot_fx;
  std::optional<bool> is_predicting_kill_ragdolls;
  wire::UnknownFields unknown_fields;
  static const wire::MessageTable kTable;
};

// The whole-message default of DeltaBaseUserCmdPb: buttons_pb with its three states 0,
// viewangles x/y/z 0.0, forwardmove/leftmove/upmove 0.0, impulse, weaponselect, mousedx,
// mousedy and consumed_server_angle_changes 0; every other field absent.
void fill_delta_base_default(DeltaBaseUserCmdPb& base);

}  // namespace tessel::proto
