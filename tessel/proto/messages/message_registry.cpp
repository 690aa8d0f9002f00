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

struct PacketEntry {
  uint32_t type;
  const wire::MessageTable* table;
};

// Sorted by type for a binary search; the comments give the game's enumerator names.
constexpr PacketEntry kPacketTables[] = {
    {0, &CNetMsgNOP::kTable},  // net_NOP
    {3, &CNetMsgSplitScreenUser::kTable},  // net_SplitScreenUser
    {4, &CNetMsgTick::kTable},  // net_Tick
    {5, &CNetMsgStringCmd::kTable},  // net_StringCmd
    {6, &CNetMsgSetConVar::kTable},  // net_SetConVar
    {7, &CNetMsgSignonState::kTable},  // net_SignonState
    {8, &CNetMsgSpawnGroupLoad::kTable},  // net_SpawnGroup_Load
    {9, &CNetMsgSpawnGroupManifestUpdate::kTable},  // net_SpawnGroup_ManifestUpdate
    {11, &CNetMsgSpawnGroupSetCreationTick::kTable},  // net_SpawnGroup_SetCreationTick
    {12, &CNetMsgSpawnGroupUnload::kTable},  // net_SpawnGroup_Unload
    {13, &CNetMsgSpawnGroupLoadCompleted::kTable},  // net_SpawnGroup_LoadCompleted
    {15, &CNetMsgDebugOverlay::kTable},  // net_DebugOverlay
    {40, &CSvcMsgServerInfo::kTable},  // svc_ServerInfo
    {41, &CSvcMsgFlattenedSerializer::kTable},  // svc_FlattenedSerializer
    {42, &CSvcMsgClassInfo::kTable},  // svc_ClassInfo
    {43, &CSvcMsgSetPause::kTable},  // svc_SetPause
    {44, &CSvcMsgCreateStringTable::kTable},  // svc_CreateStringTable
    {45, &CSvcMsgUpdateStringTable::kTable},  // svc_UpdateStringTable
    {46, &CSvcMsgVoiceInit::kTable},  // svc_VoiceInit
    {47, &CSvcMsgVoiceData::kTable},  // svc_VoiceData
    {48, &CSvcMsgPrint::kTable},  // svc_Print
    {49, &CSvcMsgSounds::kTable},  // svc_Sounds
    {50, &CSvcMsgSetView::kTable},  // svc_SetView
    {51, &CSvcMsgClearAllStringTables::kTable},  // svc_ClearAllStringTables
    {52, &CSvcMsgCmdKeyValues::kTable},  // svc_CmdKeyValues
    {54, &CSvcMsgSplitScreen::kTable},  // svc_SplitScreen
    {55, &CSvcMsgPacketEntities::kTable},  // svc_PacketEntities
    {56, &CSvcMsgPrefetch::kTable},  // svc_Prefetch
    {57, &CSvcMsgMenu::kTable},  // svc_Menu
    {58, &CSvcMsgGetCvarValue::kTable},  // svc_GetCvarValue
    {59, &CSvcMsgStopSound::kTable},  // svc_StopSound
    {60, &CSvcMsgPeerList::kTable},  // svc_PeerList
    {61, &CSvcMsgPacketReliable::kTable},  // svc_PacketReliable
    {62, &CSvcMsgHLTVStatus::kTable},  // svc_HLTVStatus
    {63, &CSvcMsgServerSteamID::kTable},  // svc_ServerSteamID
    {70, &CSvcMsgFullFrameSplit::kTable},  // svc_FullFrameSplit
    {71, &CSvcMsgRconServerDetails::kTable},  // svc_RconServerDetails
    {72, &CSvcMsgUserMessage::kTable},  // svc_UserMessage
    {74, &CSvcMsgBroadcastCommand::kTable},  // svc_Broadcast_Command
    {75, &CSvcMsgHltvFixupOperatorStatus::kTable},  // svc_HltvFixupOperatorStatus
    {76, &CSvcMsgUserCommands::kTable},  // svc_UserCmds
    {77, &CSvcMsgNextMsgPredicted::kTable},  // svc_NextMsgPredicted
    {117, &CUserMessageSayText::kTable},  // UM_SayText
    {118, &CUserMessageSayText2::kTable},  // UM_SayText2
    {124, &CUserMessageTextMsg::kTable},  // UM_TextMsg
    {205, &CMsgSource1LegacyGameEventList::kTable},  // GE_Source1LegacyGameEventList
    {206, &CMsgSource1LegacyListenEvents::kTable},  // GE_Source1LegacyListenEvents
    {207, &CMsgSource1LegacyGameEvent::kTable},  // GE_Source1LegacyGameEvent
    {375, &CCsUsrMsgEndOfMatchAllPlayersData::kTable},  // CS_UM_EndOfMatchAllPlayersData
    {450, &CMsgTePlayerAnimEvent::kTable},  // GE_PlayerAnimEventId
    {451, &CMsgTeRadioIcon::kTable},  // GE_RadioIconEventId
    {452, &CMsgTeFireBullets::kTable},  // GE_FireBulletsId
    {453, &CMsgPlayerBulletHit::kTable},  // GE_PlayerBulletHitId
};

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

const wire::MessageTable* demo_command_table(uint32_t command) {
  return command < std::size(kDemoCommandTables) ? kDemoCommandTables[command] : nullptr;
}

const wire::MessageTable* packet_message_table(uint32_t type) {
  const PacketEntry* end = std::end(kPacketTables);
  const PacketEntry* it =
      std::lower_bound(std::begin(kPacketTables), end, type, [](const PacketEntry& e, uint32_t t) { return e.type < t; });
  return it != end && it->type == type ? it->table : nullptr;
}

std::span<const wire::MessageTable* const> all_message_tables() { return kAllTables; }

}  // namespace tessel::proto
