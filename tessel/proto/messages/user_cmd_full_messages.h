// Reduced view of the game's full user command (CMsgServerUserCmd.data): only the fields the
// input-track report reads; every other tag is skipped into unknown_fields while decoding.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "tessel/proto/messages/user_cmd_messages.h"
#include "tessel/proto/wire/message_table.h"

namespace tessel::proto {

// The button bit planes and one subtick step are the game's messages unchanged.
using ButtonsPb = CInButtonStatePb;
using SubtickMovePb = CSubtickMoveStep;

// CBaseUserCmdPB (reduced)
struct FullBaseUserCmdPb {
  std::optional<ButtonsPb> buttons_pb;
  std::optional<int32_t> impulse;
  std::optional<int32_t> weaponselect;
  std::optional<int32_t> mousedx;
  std::optional<int32_t> mousedy;
  std::vector<SubtickMovePb> subtick_moves;
  wire::UnknownFields unknown_fields;
  static const wire::MessageTable kTable;
};

// CSGOUserCmdPB (reduced)
struct FullCsgoUserCmdPb {
  std::optional<FullBaseUserCmdPb> base;
  std::optional<bool> left_hand_desired;
  wire::UnknownFields unknown_fields;
  static const wire::MessageTable kTable;
};

}  // namespace tessel::proto
