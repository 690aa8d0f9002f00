/*
 * Maps numbers to message tables in two ways and also lists the tables as a whole. Demo commands
 * are small and dense, so they index an array directly, while packet types have wide gaps and are
 * found by binary search in sorted pairs. Both lookups return null for a number they do not know,
 * which lets a caller skip or report it. The arrays are constant and hold pointers to the static
 * kTable members, so nothing is allocated or freed and no setup call is needed.
 */
#include "tessel/proto/messages/message_registry.h"

#include <algorithm>
#include <iterator>

#include "tessel/proto/messages/demo_messages.h"
#include "tessel/proto/messages/game_event_messages.h"
#include "tessel/proto/messages/network_base_messages.h"
#include "tessel/proto/messages/server_control_messages.h"
#include "tessel/proto/messages/server_messages.h"
#include "tessel/proto/messages/user_cmd_delta_messages.h"
#include "tessel/proto/messages/user_cmd_messages.h"
#include "tessel/proto/messages/user_messages.h"

namespace tessel::proto {
namespace {

// The position in this array is the command number, so the order must not change, and an entry
// inserted in the middle would shift the later commands to wrong tables. Commands 7 and 8 share
// CDemoPacket because both frames carry the same message. A new command goes at the end, and the
// bounds check in demo_command_table follows the array's size by itself.
constexpr const wire::MessageTable* kDemoCommandTables[] = {
    &CDemoStop::kTable,  // 0
    &CDemoFileHeader::kTable,  // 1
    &CDemoFileInfo::kTable,  // 2
    &CDemoSyncTick::kTable,  // 3
    &CDemoSendTables::kTable,  // 4
    &CDemoClassInfo::kTable,  // 5
    &CDemoStringTables::kTable,  // 6
    &CDemoPacket::kTable,  // 7
    &CDemoPacket::kTable,  // 8
    &CDemoConsoleCmd::kTable,  // 9
    &CDemoCustomData::kTable,  // 10
    &CDemoCustomDataCallbacks::kTable,  // 11
    &CDemoUserCmd::kTable,  // 12
    &CDemoFullPacket::kTable,  // 13
    &CDemoSaveGame::kTable,  // 14
    &CDemoSpawnGroups::kTable,  // 15
    &CDemoAnimationData::kTable,  // 16
    &CDemoAnimationHeader::kTable,  // 17
    &CDemoRecovery::kTable,  // 18
};

// Pairs a packet type with its table. The types are sparse, for instance 207 is followed by 375
// and then 450 among the entries below, so indexing by type would leave long runs of nulls. The
// table pointer refers to a static object and owns nothing.
struct PacketEntry {
  uint32_t type;
  const wire::MessageTable* table;
};

// Sorted by type for a binary search.
constexpr PacketEntry kPacketTables[] = {
    {net_NOP, &CNetMsgNOP::kTable},
    {net_SplitScreenUser, &CNetMsgSplitScreenUser::kTable},
    {net_Tick, &CNetMsgTick::kTable},
    {net_StringCmd, &CNetMsgStringCmd::kTable},
    {net_SetConVar, &CNetMsgSetConVar::kTable},
    {net_SignonState, &CNetMsgSignonState::kTable},
    {net_SpawnGroup_Load, &CNetMsgSpawnGroupLoad::kTable},
    {net_SpawnGroup_ManifestUpdate, &CNetMsgSpawnGroupManifestUpdate::kTable},
    {net_SpawnGroup_SetCreationTick, &CNetMsgSpawnGroupSetCreationTick::kTable},
    {net_SpawnGroup_Unload, &CNetMsgSpawnGroupUnload::kTable},
    {net_SpawnGroup_LoadCompleted, &CNetMsgSpawnGroupLoadCompleted::kTable},
    {net_DebugOverlay, &CNetMsgDebugOverlay::kTable},
    {svc_ServerInfo, &CSvcMsgServerInfo::kTable},
    {svc_FlattenedSerializer, &CSvcMsgFlattenedSerializer::kTable},
    {svc_ClassInfo, &CSvcMsgClassInfo::kTable},
    {svc_SetPause, &CSvcMsgSetPause::kTable},
    {svc_CreateStringTable, &CSvcMsgCreateStringTable::kTable},
    {svc_UpdateStringTable, &CSvcMsgUpdateStringTable::kTable},
    {svc_VoiceInit, &CSvcMsgVoiceInit::kTable},
    {svc_VoiceData, &CSvcMsgVoiceData::kTable},
    {svc_Print, &CSvcMsgPrint::kTable},
    {svc_Sounds, &CSvcMsgSounds::kTable},
    {svc_SetView, &CSvcMsgSetView::kTable},
    {svc_ClearAllStringTables, &CSvcMsgClearAllStringTables::kTable},
    {svc_CmdKeyValues, &CSvcMsgCmdKeyValues::kTable},
    {svc_SplitScreen, &CSvcMsgSplitScreen::kTable},
    {svc_PacketEntities, &CSvcMsgPacketEntities::kTable},
    {svc_Prefetch, &CSvcMsgPrefetch::kTable},
    {svc_Menu, &CSvcMsgMenu::kTable},
    {svc_GetCvarValue, &CSvcMsgGetCvarValue::kTable},
    {svc_StopSound, &CSvcMsgStopSound::kTable},
    {svc_PeerList, &CSvcMsgPeerList::kTable},
    {svc_PacketReliable, &CSvcMsgPacketReliable::kTable},
    {svc_HLTVStatus, &CSvcMsgHLTVStatus::kTable},
    {svc_ServerSteamID, &CSvcMsgServerSteamID::kTable},
    {svc_FullFrameSplit, &CSvcMsgFullFrameSplit::kTable},
    {svc_RconServerDetails, &CSvcMsgRconServerDetails::kTable},
    {svc_UserMessage, &CSvcMsgUserMessage::kTable},
    {svc_Broadcast_Command, &CSvcMsgBroadcastCommand::kTable},
    {svc_HltvFixupOperatorStatus, &CSvcMsgHltvFixupOperatorStatus::kTable},
    {svc_UserCmds, &CSvcMsgUserCommands::kTable},
    {svc_NextMsgPredicted, &CSvcMsgNextMsgPredicted::kTable},
    {UM_SayText, &CUserMessageSayText::kTable},
    {UM_SayText2, &CUserMessageSayText2::kTable},
    {UM_TextMsg, &CUserMessageTextMsg::kTable},
    {GE_Source1LegacyGameEventList, &CMsgSource1LegacyGameEventList::kTable},
    {GE_Source1LegacyListenEvents, &CMsgSource1LegacyListenEvents::kTable},
    {GE_Source1LegacyGameEvent, &CMsgSource1LegacyGameEvent::kTable},
    {CS_UM_EndOfMatchAllPlayersData, &CCsUsrMsgEndOfMatchAllPlayersData::kTable},
    {GE_PlayerAnimEventId, &CMsgTePlayerAnimEvent::kTable},
    {GE_RadioIconEventId, &CMsgTeRadioIcon::kTable},
    {GE_FireBulletsId, &CMsgTeFireBullets::kTable},
    {GE_PlayerBulletHitId, &CMsgPlayerBulletHit::kTable},
};

// packet_message_table relies on this order, and a misplaced entry would make its search miss
// types that are present, so the build fails instead. The order is by number, not by prefix, which
// is why a CS_UM_ entry stands between GE_ entries. Equal neighbours pass the check, and the
// search then returns the first of them.
static_assert(std::is_sorted(std::begin(kPacketTables), std::end(kPacketTables),
                             [](const PacketEntry& a, const PacketEntry& b) { return a.type < b.type; }));

// Holds nested messages too, such as the key_t tables, and messages that neither lookup returns,
// such as CSvcMsgTempEntities and the two delta user command tables. A new message therefore
// belongs here even when it has no command or packet type. Each table appears once, so CDemoPacket
// has a single entry although two commands use it; the registry test fails on a repeated table
// name. Neither lookup reads this array, so its order has no effect on them.
constexpr const wire::MessageTable* kAllTables[] = {
    &DeltaBaseUserCmdPb::kTable,
    &DeltaCsgoUserCmdPb::kTable,
    &CDemoFileHeader::kTable,
    &CGameInfoCDotaGameInfoCPlayerInfo::kTable,
    &CGameInfoCDotaGameInfoCHeroSelectEvent::kTable,
    &CGameInfoCDotaGameInfo::kTable,
    &CGameInfoCCSGameInfo::kTable,
    &CGameInfo::kTable,
    &CDemoFileInfo::kTable,
    &CDemoPacket::kTable,
    &CDemoStringTablesItemsT::kTable,
    &CDemoStringTablesTableT::kTable,
    &CDemoStringTables::kTable,
    &CDemoFullPacket::kTable,
    &CDemoSaveGame::kTable,
    &CDemoSyncTick::kTable,
    &CDemoConsoleCmd::kTable,
    &CDemoSendTables::kTable,
    &CDemoClassInfoClassT::kTable,
    &CDemoClassInfo::kTable,
    &CDemoCustomData::kTable,
    &CDemoCustomDataCallbacks::kTable,
    &CDemoAnimationHeader::kTable,
    &CDemoAnimationData::kTable,
    &CDemoStop::kTable,
    &CDemoUserCmd::kTable,
    &CDemoSpawnGroups::kTable,
    &CDemoSpawnGroupsHLTVBroadcast::kTable,
    &CDemoRecoveryDemoInitialSpawnGroupEntry::kTable,
    &CDemoRecovery::kTable,
    &CMsgVector::kTable,
    &CMsgVector2D::kTable,
    &CMsgQAngle::kTable,
    &CMsgQuaternion::kTable,
    &CMsgTransform::kTable,
    &CMsgRGBA::kTable,
    &CMsgPlayerInfo::kTable,
    &CEntityMsg::kTable,
    &CMsgCVarsCVar::kTable,
    &CMsgCVars::kTable,
    &CNetMsgNOP::kTable,
    &CNetMsgSplitScreenUser::kTable,
    &CNetMsgTick::kTable,
    &CNetMsgStringCmd::kTable,
    &CNetMsgSetConVar::kTable,
    &CNetMsgSignonState::kTable,
    &CSvcMsgGameEventKeyT::kTable,
    &CSvcMsgGameEvent::kTable,
    &CSvcMsgListGameEventsEventT::kTable,
    &CSvcMsgListGameEvents::kTable,
    &CSvcMsgGameSessionConfiguration::kTable,
    &CNetMsgSpawnGroupLoad::kTable,
    &CNetMsgSpawnGroupManifestUpdate::kTable,
    &CNetMsgSpawnGroupSetCreationTick::kTable,
    &CNetMsgSpawnGroupUnload::kTable,
    &CNetMsgSpawnGroupLoadCompleted::kTable,
    &CNetMsgDebugOverlay::kTable,
    &CSvcMsgServerInfo::kTable,
    &CSvcMsgClassInfoClassT::kTable,
    &CSvcMsgClassInfo::kTable,
    &CSvcMsgSetPause::kTable,
    &CSvcMsgVoiceInit::kTable,
    &CSvcMsgPrint::kTable,
    &CSvcMsgSetView::kTable,
    &CSvcMsgClearAllStringTables::kTable,
    &CSvcMsgCmdKeyValues::kTable,
    &CSvcMsgSplitScreen::kTable,
    &CSvcMsgPacketEntitiesAlternateBaselineT::kTable,
    &CSvcMsgPacketEntitiesNonTransmittedEntitiesT::kTable,
    &CSvcMsgPacketEntitiesOutofpvsEntityUpdatesT::kTable,
    &CSvcMsgPacketEntities::kTable,
    &CSvcMsgPrefetch::kTable,
    &CSvcMsgGetCvarValue::kTable,
    &CSvcMsgMenu::kTable,
    &CSvcMsgStopSound::kTable,
    &CMsgIPCAddress::kTable,
    &CMsgServerPeer::kTable,
    &CSvcMsgPeerList::kTable,
    &CSvcMsgPacketReliable::kTable,
    &CSvcMsgHLTVStatus::kTable,
    &CSvcMsgServerSteamID::kTable,
    &CSvcMsgFullFrameSplit::kTable,
    &CSvcMsgRconServerDetails::kTable,
    &CSvcMsgUserMessage::kTable,
    &CSvcMsgBroadcastCommand::kTable,
    &CSvcMsgHltvFixupOperatorStatus::kTable,
    &CMsgServerUserCmd::kTable,
    &CSvcMsgUserCommands::kTable,
    &CSvcMsgNextMsgPredicted::kTable,
    &ProtoFlattenedSerializerT::kTable,
    &ProtoFlattenedSerializerFieldTPolymorphicFieldT::kTable,
    &ProtoFlattenedSerializerFieldT::kTable,
    &CSvcMsgFlattenedSerializer::kTable,
    &CSvcMsgCreateStringTable::kTable,
    &CSvcMsgUpdateStringTable::kTable,
    &CMsgVoiceAudio::kTable,
    &CSvcMsgVoiceData::kTable,
    &CSvcMsgGameEventListKeyT::kTable,
    &CSvcMsgGameEventListDescriptorT::kTable,
    &CSvcMsgGameEventList::kTable,
    &CSvcMsgSoundsSounddataT::kTable,
    &CSvcMsgSounds::kTable,
    &CSvcMsgTempEntities::kTable,
    &CSvcMsgHltvReplay::kTable,
    &CMsgSource1LegacyGameEventListKeyT::kTable,
    &CMsgSource1LegacyGameEventListDescriptorT::kTable,
    &CMsgSource1LegacyGameEventList::kTable,
    &CMsgSource1LegacyListenEvents::kTable,
    &CMsgSource1LegacyGameEventKeyT::kTable,
    &CMsgSource1LegacyGameEvent::kTable,
    &CMsgTePlayerAnimEvent::kTable,
    &CMsgTeRadioIcon::kTable,
    &CMsgTeFireBulletsExtra::kTable,
    &CMsgTeFireBullets::kTable,
    &CMsgPlayerBulletHit::kTable,
    &CEconItemPreviewDataBlockSticker::kTable,
    &CEconItemPreviewDataBlock::kTable,
    &CCsUsrMsgSendPlayerItemDrops::kTable,
    &CCsUsrMsgServerRankUpdateRankUpdate::kTable,
    &CCsUsrMsgServerRankUpdate::kTable,
    &CCsUsrMsgEndOfMatchAllPlayersDataAccolade::kTable,
    &CCsUsrMsgEndOfMatchAllPlayersDataPlayerData::kTable,
    &CCsUsrMsgEndOfMatchAllPlayersData::kTable,
    &CUserMessageSayText::kTable,
    &CUserMessageSayText2::kTable,
    &CUserMessageTextMsg::kTable,
    &CInButtonStatePb::kTable,
    &CSubtickMoveStep::kTable,
    &CBaseUserCmdExecutionNotes::kTable,
    &CBaseUserCmdPb::kTable,
    &CUserCmdBasePb::kTable,
    &CSGOInterpolationInfoPb::kTable,
    &CSGOInterpolationInfoPbCl::kTable,
    &CSGOInputHistoryEntryPb::kTable,
    &CSGOUserCmdPb::kTable,
};

}  // namespace

// The array has 19 entries, so 18 gives CDemoRecovery and 19 gives null. As the parameter is
// unsigned, one comparison covers the whole range. A command that still has its compression bit
// set falls outside as well: 0x47 is 71, which gives null rather than the table of command 7.
const wire::MessageTable* demo_command_table(uint32_t command) {
  return command < std::size(kDemoCommandTables) ? kDemoCommandTables[command] : nullptr;
}

// Finds the first entry whose type is not below the wanted one, then checks that it is an exact
// match.
const wire::MessageTable* packet_message_table(uint32_t type) {
  const PacketEntry* end = std::end(kPacketTables);
  // The comparison takes an entry on the left and a bare number on the right, so no dummy
  // PacketEntry has to be built for the search. For 206 it stops at GE_Source1LegacyListenEvents,
  // for 208 at the entry for 375, and for 1000 at end, since the last entry is 453.
  const PacketEntry* it =
      std::lower_bound(std::begin(kPacketTables), end, type, [](const PacketEntry& e, uint32_t t) { return e.type < t; });
  // lower_bound gives a place, not a match: the stop at 375 for type 208 has to become null here.
  // The test against end must come first, because end may not be dereferenced.
  return it != end && it->type == type ? it->table : nullptr;
}

// The span views the static array without copying it, so it stays valid for the life of the
// program. Callers can change neither the pointers nor the tables.
std::span<const wire::MessageTable* const> all_message_tables() { return kAllTables; }

}  // namespace tessel::proto
