// Message kinds: a game message id (0..453) mapped to a compact kind number, 1..188 for the
// 188 known ids in ascending order and 0 for every other id. Both passes classify the inner
// messages of a packet with it.
#pragma once

#include <cstdint>

#include "tessel/proto/messages/game_event_messages.h"
#include "tessel/proto/messages/network_base_messages.h"
#include "tessel/proto/messages/server_messages.h"
#include "tessel/proto/messages/user_messages.h"

namespace kestrix::second_pass {

inline constexpr uint32_t kMessageKindTableSize = 454;
inline constexpr uint8_t kKnownMessageKinds = 188;

namespace message_kind_detail {

struct IdRange {
  uint16_t first;
  uint16_t last;
};

// The known message ids, as inclusive ranges in ascending order.
inline constexpr IdRange kKnownIds[] = {
    {0, 1},     {3, 9},     {11, 13},   {15, 15},   {40, 63},   {70, 72},   {74, 77},   {101, 107},
    {110, 111}, {113, 122}, {124, 125}, {128, 128}, {130, 132}, {134, 135}, {142, 146}, {148, 151},
    {153, 166}, {200, 212}, {301, 310}, {312, 336}, {339, 341}, {345, 359}, {361, 376}, {379, 381},
    {383, 383}, {385, 388}, {450, 453},
};

}  // namespace message_kind_detail

// The kind of a message id, computed from the ranges; message_kind_of reads the same kinds
// from a table. The kinds a loop handles are named by their message:
// kind_of_message(tessel::proto::svc_ServerInfo).
constexpr uint8_t kind_of_message(uint32_t message_id) {
  uint8_t kind = 0;
  for (const auto& range : message_kind_detail::kKnownIds) {
    if (message_id < range.first) return 0;
    if (message_id <= range.last) return static_cast<uint8_t>(kind + 1 + (message_id - range.first));
    kind = static_cast<uint8_t>(kind + (range.last - range.first + 1));
  }
  return 0;
}

// Kinds of the messages the two passes handle.
inline constexpr uint8_t kKindNetTick = kind_of_message(tessel::proto::net_Tick);
inline constexpr uint8_t kKindSetConVar = kind_of_message(tessel::proto::net_SetConVar);
inline constexpr uint8_t kKindServerInfo = kind_of_message(tessel::proto::svc_ServerInfo);
inline constexpr uint8_t kKindCreateStringTable = kind_of_message(tessel::proto::svc_CreateStringTable);
inline constexpr uint8_t kKindUpdateStringTable = kind_of_message(tessel::proto::svc_UpdateStringTable);
inline constexpr uint8_t kKindVoiceData = kind_of_message(tessel::proto::svc_VoiceData);
inline constexpr uint8_t kKindClearAllStringTables = kind_of_message(tessel::proto::svc_ClearAllStringTables);
inline constexpr uint8_t kKindPacketEntities = kind_of_message(tessel::proto::svc_PacketEntities);
inline constexpr uint8_t kKindUserCommands = kind_of_message(tessel::proto::svc_UserCmds);
inline constexpr uint8_t kKindSayText = kind_of_message(tessel::proto::UM_SayText);
inline constexpr uint8_t kKindSayText2 = kind_of_message(tessel::proto::UM_SayText2);
inline constexpr uint8_t kKindGameEventList = kind_of_message(tessel::proto::GE_Source1LegacyGameEventList);
inline constexpr uint8_t kKindGameEvent = kind_of_message(tessel::proto::GE_Source1LegacyGameEvent);
inline constexpr uint8_t kKindPlayerStatsUpdate = kind_of_message(tessel::proto::CS_UM_PlayerStatsUpdate);
inline constexpr uint8_t kKindServerRankUpdate = kind_of_message(tessel::proto::CS_UM_ServerRankUpdate);
inline constexpr uint8_t kKindItemDrops = kind_of_message(tessel::proto::CS_UM_SendPlayerItemDrops);
inline constexpr uint8_t kKindEndOfMatch = kind_of_message(tessel::proto::CS_UM_EndOfMatchAllPlayersData);
inline constexpr uint8_t kKindFireBullets = kind_of_message(tessel::proto::GE_FireBulletsId);
inline constexpr uint8_t kKindBulletHit = kind_of_message(tessel::proto::GE_PlayerBulletHitId);

uint8_t message_kind_of(uint32_t message_id);

}  // namespace kestrix::second_pass
