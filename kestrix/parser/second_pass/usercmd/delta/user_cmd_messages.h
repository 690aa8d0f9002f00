// The user-command messages under the names the module's collection uses. The definitions
// and their decoders are tessel's; nothing is redeclared here.
#pragma once

#include "tessel/proto/messages/network_base_messages.h"
#include "tessel/proto/messages/server_messages.h"
#include "tessel/proto/messages/user_cmd_delta_messages.h"
#include "tessel/proto/messages/user_cmd_messages.h"

namespace kestrix::second_pass::usercmd_delta {

// Carriers.
using CsvcMsgUserCommands = tessel::proto::CSvcMsgUserCommands;
using CMsgServerUserCmd = tessel::proto::CMsgServerUserCmd;

// A full command, the game's own message.
using CsgoUserCmdPb = tessel::proto::CSGOUserCmdPb;
using CBaseUserCmdPb = tessel::proto::CBaseUserCmdPb;
using CsgoInputHistoryEntryPb = tessel::proto::CSGOInputHistoryEntryPb;
using CsgoInterpolationInfoPb = tessel::proto::CSGOInterpolationInfoPb;
using CsgoInterpolationInfoPbCl = tessel::proto::CSGOInterpolationInfoPbCl;
using CSubtickMoveStep = tessel::proto::CSubtickMoveStep;
using CInButtonStatePb = tessel::proto::CInButtonStatePb;
using CMsgQAngle = tessel::proto::CMsgQAngle;
using CMsgVector = tessel::proto::CMsgVector;

// A delta command, our own message: lists travel as list-delta elements.
using DeltaCsgoUserCmdPb = tessel::proto::DeltaCsgoUserCmdPb;
using DeltaBaseUserCmdPb = tessel::proto::DeltaBaseUserCmdPb;

}  // namespace kestrix::second_pass::usercmd_delta
