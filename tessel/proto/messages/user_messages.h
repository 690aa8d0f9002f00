// User messages that carry player names, chat text or item descriptions. String and bytes values borrow
// from the decoded input (see wire::ProtoBytes).
// The comment above each struct is the game's message name, which error trails show.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "tessel/proto/messages/econ_item_messages.h"
#include "tessel/proto/wire/message_table.h"

namespace tessel::proto {

// EBaseUserMessages: the game's numbers under the game's own enumerator names, unscoped as the game's
// are, so each name is the type number its packet message carries.
enum EBaseUserMessages : uint32_t {
  // Values are written out because the sequence has holes, such as 108, 109 and 112. An enumerator
  // added without a number would take the previous value plus one.
  UM_AchievementEvent = 101,
  UM_CloseCaption = 102,
  UM_CloseCaptionDirect = 103,
  UM_CurrentTimescale = 104,
  UM_DesiredTimescale = 105,
  UM_Fade = 106,
  UM_GameTitle = 107,
  UM_HudMsg = 110,
  UM_HudText = 111,
  UM_ColoredText = 113,
  UM_RequestState = 114,
  UM_ResetHUD = 115,
  UM_Rumble = 116,
  UM_SayText = 117,
  UM_SayText2 = 118,
  UM_SayTextChannel = 119,
  UM_Shake = 120,
  UM_ShakeDir = 121,
  UM_WaterShake = 122,
  UM_TextMsg = 124,
  UM_ScreenTilt = 125,
  UM_VoiceMask = 128,
  UM_SendAudio = 130,
  UM_ItemPickup = 131,
  UM_AmmoDenied = 132,
  UM_ShowMenu = 134,
  UM_CreditsMsg = 135,
  UM_CloseCaptionPlaceholder = 142,
  UM_CameraTransition = 143,
  UM_AudioParameter = 144,
  UM_ParticleManager = 145,
  UM_HudError = 146,
  UM_CustomGameEvent = 148,
  UM_AnimGraphUpdate = 149,
  UM_HapticsManagerPulse = 150,
  UM_HapticsManagerEffect = 151,
  UM_UpdateCssClasses = 153,
  UM_ServerFrameTime = 154,
  UM_LagCompensationError = 155,
  UM_RequestDllStatus = 156,
  UM_RequestUtilAction = 157,
  UM_UtilActionResponse = 158,
  UM_DllStatusResponse = 159,
  UM_RequestInventory = 160,
  UM_InventoryResponse = 161,
  UM_RequestDiagnostic = 162,
  UM_DiagnosticResponse = 163,
  UM_ExtraUserData = 164,
  UM_NotifyResponseFound = 165,
  UM_PlayResponseConditional = 166,
  // Lies above every other value in this enum (the highest is 166) and below the first CS_UM_
  // value, 301, so the two enums share no number.
  UM_MAX_BASE = 200,
};

// ECstrike15UserMessages: the game's numbers under the game's own enumerator names, unscoped as the game's
// are, so each name is the type number its packet message carries.
enum ECstrike15UserMessages : uint32_t {
  // Both enums are unscoped in one namespace, so the CS_ prefix is what keeps names like SayText
  // from clashing. The numbers differ too: UM_SayText is 117 and CS_UM_SayText is 305.
  CS_UM_VGUIMenu = 301,
  CS_UM_Geiger = 302,
  CS_UM_Train = 303,
  CS_UM_HudText = 304,
  CS_UM_SayText = 305,
  CS_UM_SayText2 = 306,
  CS_UM_TextMsg = 307,
  CS_UM_HudMsg = 308,
  CS_UM_ResetHud = 309,
  CS_UM_GameTitle = 310,
  CS_UM_Shake = 312,
  CS_UM_Fade = 313,
  CS_UM_Rumble = 314,
  CS_UM_CloseCaption = 315,
  CS_UM_CloseCaptionDirect = 316,
  CS_UM_SendAudio = 317,
  CS_UM_RawAudio = 318,
  CS_UM_VoiceMask = 319,
  CS_UM_RequestState = 320,
  CS_UM_Damage = 321,
  CS_UM_RadioText = 322,
  CS_UM_HintText = 323,
  CS_UM_KeyHintText = 324,
  CS_UM_ProcessSpottedEntityUpdate = 325,
  CS_UM_ReloadEffect = 326,
  CS_UM_AdjustMoney = 327,
  CS_UM_UpdateTeamMoney = 328,
  CS_UM_StopSpectatorMode = 329,
  CS_UM_KillCam = 330,
  CS_UM_DesiredTimescale = 331,
  CS_UM_CurrentTimescale = 332,
  CS_UM_AchievementEvent = 333,
  CS_UM_MatchEndConditions = 334,
  CS_UM_DisconnectToLobby = 335,
  CS_UM_PlayerStatsUpdate = 336,
  CS_UM_ClientInfo = 339,
  CS_UM_XRankGet = 340,
  CS_UM_XRankUpd = 341,
  CS_UM_CallVoteFailed = 345,
  CS_UM_VoteStart = 346,
  CS_UM_VotePass = 347,
  CS_UM_VoteFailed = 348,
  CS_UM_VoteSetup = 349,
  CS_UM_ServerRankRevealAll = 350,
  CS_UM_SendLastKillerDamageToClient = 351,
  CS_UM_ServerRankUpdate = 352,
  CS_UM_ItemPickup = 353,
  CS_UM_ShowMenu = 354,
  CS_UM_BarTime = 355,
  CS_UM_AmmoDenied = 356,
  CS_UM_MarkAchievement = 357,
  CS_UM_MatchStatsUpdate = 358,
  CS_UM_ItemDrop = 359,
  CS_UM_SendPlayerItemDrops = 361,
  CS_UM_RoundBackupFilenames = 362,
  CS_UM_SendPlayerItemFound = 363,
  CS_UM_ReportHit = 364,
  CS_UM_XpUpdate = 365,
  CS_UM_QuestProgress = 366,
  CS_UM_ScoreLeaderboardData = 367,
  CS_UM_PlayerDecalDigitalSignature = 368,
  CS_UM_WeaponSound = 369,
  CS_UM_UpdateScreenHealthBar = 370,
  CS_UM_EntityOutlineHighlight = 371,
  CS_UM_SSUI = 372,
  CS_UM_SurvivalStats = 373,
  CS_UM_DisconnectToLobby2 = 374,
  CS_UM_EndOfMatchAllPlayersData = 375,
  CS_UM_PostRoundDamageReport = 376,
  CS_UM_RoundEndReportData = 379,
  CS_UM_CurrentRoundOdds = 380,
  CS_UM_DeepStats = 381,
  CS_UM_ShootInfo = 383,
  CS_UM_CounterStrafe = 385,
  CS_UM_DamagePrediction = 386,
  CS_UM_RecurringMissionSchema = 387,
  CS_UM_SendPlayerLoadout = 388,
  // This enum has no closing bound like UM_MAX_BASE, so a range check written against its last
  // enumerator has to change when a higher one is added.
  CS_UM_WeaponMagDrop = 389,
};

// CCSUsrMsg_EndOfMatchAllPlayersData.Accolade
struct CCsUsrMsgEndOfMatchAllPlayersDataAccolade {
  // Stored as a plain number with no check against a known set, so readers must cope with values
  // they do not recognize.
  std::optional<int32_t> eaccolade;
  std::optional<float> value;
  std::optional<int32_t> position;
  wire::UnknownFields unknown_fields;
  // The decoder reaches members only through this table; a member added to the struct without a
  // table entry is never filled, and its field lands in unknown_fields.
  static const wire::MessageTable kTable;
};

// CCSUsrMsg_EndOfMatchAllPlayersData.PlayerData
struct CCsUsrMsgEndOfMatchAllPlayersDataPlayerData {
  // A received -1 travels as a ten-byte varint, nine FF bytes and then 01, and the cast to int32_t
  // keeps the low 32 bits. An absent field leaves the optional empty, so the reader supplies -1.
  std::optional<int32_t> slot;  // default -1
  std::optional<uint64_t> xuid;
  // Not necessarily valid UTF-8: the decoder checks strings only under strict_utf8. Copy the bytes
  // if they must outlive the input buffer.
  std::optional<wire::ProtoBytes> name;
  std::optional<int32_t> teamnumber;
  std::optional<CCsUsrMsgEndOfMatchAllPlayersDataAccolade> nomination;
  std::vector<CEconItemPreviewDataBlock> items;
  std::optional<int32_t> playercolor;
  std::optional<bool> isbot;
  wire::UnknownFields unknown_fields;
  static const wire::MessageTable kTable;
};

// CCSUsrMsg_EndOfMatchAllPlayersData
struct CCsUsrMsgEndOfMatchAllPlayersData {
  // Elements are held by value, so appending another player may move the earlier ones and
  // invalidate pointers to them.
  std::vector<CCsUsrMsgEndOfMatchAllPlayersDataPlayerData> allplayerdata;
  std::optional<int32_t> scene;
  wire::UnknownFields unknown_fields;
  static const wire::MessageTable kTable;
};

// CCSUsrMsg_ServerRankUpdate.RankUpdate
struct CCsUsrMsgServerRankUpdateRankUpdate {
  // The field is signed, so numbers from 2^31 up appear negative: 3000000000 is held as
  // -1294967296. Casting to uint32_t gives the original number back.
  std::optional<int32_t> account_id;
  std::optional<int32_t> rank_old;
  std::optional<int32_t> rank_new;
  std::optional<int32_t> num_wins;
  std::optional<float> rank_change;
  std::optional<int32_t> rank_type_id;
  wire::UnknownFields unknown_fields;
  static const wire::MessageTable kTable;
};

// CCSUsrMsg_ServerRankUpdate
struct CCsUsrMsgServerRankUpdate {
  // Decoding appends, so a message that is reused without being reset still holds the entries of
  // the previous input.
  std::vector<CCsUsrMsgServerRankUpdateRankUpdate> rank_update;
  wire::UnknownFields unknown_fields;
  static const wire::MessageTable kTable;
};

// CCSUsrMsg_SendPlayerItemDrops
struct CCsUsrMsgSendPlayerItemDrops {
  // Each element is a complete nested message; a malformed one makes the whole decode fail, with
  // the elements read before it already in the vector.
  std::vector<CEconItemPreviewDataBlock> entity_updates;
  wire::UnknownFields unknown_fields;
  static const wire::MessageTable kTable;
};

// CUserMessageSayText
struct CUserMessageSayText {
  std::optional<int32_t> playerindex;  // default -1
  std::optional<wire::ProtoBytes> text;
  // Any nonzero varint counts as true, so a wire value of 2 and a wire value of 1 give the same
  // result.
  std::optional<bool> chat;
  wire::UnknownFields unknown_fields;
  static const wire::MessageTable kTable;
};

// CUserMessageSayText2
struct CUserMessageSayText2 {
  std::optional<int32_t> entityindex;  // default -1
  std::optional<bool> chat;
  std::optional<wire::ProtoBytes> messagename;
  // The four params are separate fields, not a list, so param2 can be set while param1 is absent;
  // test each one on its own.
  std::optional<wire::ProtoBytes> param1;
  std::optional<wire::ProtoBytes> param2;
  std::optional<wire::ProtoBytes> param3;
  std::optional<wire::ProtoBytes> param4;
  wire::UnknownFields unknown_fields;
  static const wire::MessageTable kTable;
};

// CUserMessageTextMsg
struct CUserMessageTextMsg {
  std::optional<uint32_t> dest;
  // An element's place is given by arrival order alone. An empty string (12 00 on the wire) still
  // adds an element, which keeps the later ones at their positions.
  std::vector<wire::ProtoBytes> param;
  wire::UnknownFields unknown_fields;
  static const wire::MessageTable kTable;
};

}  // namespace tessel::proto
