// Game-event messages: the legacy event list and events, and the game's own bullet events.
// String and bytes values borrow from the decoded input (see wire::ProtoBytes).
// The comment above each struct is the game's message name, which error trails show.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "tessel/proto/messages/network_base_messages.h"
#include "tessel/proto/wire/message_table.h"

namespace tessel::proto {

// EBaseGameEvents: the game's numbers under the game's own enumerator names, unscoped as the game's
// are, so each name is the type number its packet message carries.
enum EBaseGameEvents : uint32_t {
  GE_VDebugGameSessionIDEvent = 200,
  GE_PlaceDecalEvent = 201,
  GE_ClearWorldDecalsEvent = 202,
  GE_ClearEntityDecalsEvent = 203,
  GE_ClearDecalsForEntityEvent = 204,
  GE_Source1LegacyGameEventList = 205,
  GE_Source1LegacyListenEvents = 206,
  GE_Source1LegacyGameEvent = 207,
  GE_SosStartSoundEvent = 208,
  GE_SosStopSoundEvent = 209,
  GE_SosSetSoundEventParams = 210,
  GE_SosSetLibraryStackFields = 211,
  GE_SosStopSoundEventHash = 212,
};

// ECsgoGameEvents: the game's numbers under the game's own enumerator names, unscoped as the game's
// are, so each name is the type number its packet message carries.
enum ECsgoGameEvents : uint32_t {
  GE_PlayerAnimEventId = 450,
  GE_RadioIconEventId = 451,
  GE_FireBulletsId = 452,
  GE_PlayerBulletHitId = 453,
};

// CMsgSource1LegacyGameEventList.key_t
struct CMsgSource1LegacyGameEventListKeyT {
  std::optional<int32_t> type;
  std::optional<wire::ProtoBytes> name;
  wire::UnknownFields unknown_fields;
  static const wire::MessageTable kTable;
};

// CMsgSource1LegacyGameEventList.descriptor_t
struct CMsgSource1LegacyGameEventListDescriptorT {
  std::optional<int32_t> eventid;
  std::optional<wire::ProtoBytes> name;
  std::vector<CMsgSource1LegacyGameEventListKeyT> keys;
  wire::UnknownFields unknown_fields;
  static const wire::MessageTable kTable;
};

// CMsgSource1LegacyGameEventList
struct CMsgSource1LegacyGameEventList {
  std::vector<CMsgSource1LegacyGameEventListDescriptorT> descriptors;
  wire::UnknownFields unknown_fields;
  static const wire::MessageTable kTable;
};

// CMsgSource1LegacyListenEvents
struct CMsgSource1LegacyListenEvents {
  std::optional<int32_t> playerslot;
  std::vector<uint32_t> eventarraybits;
  wire::UnknownFields unknown_fields;
  static const wire::MessageTable kTable;
};

// CMsgSource1LegacyGameEvent.key_t
struct CMsgSource1LegacyGameEventKeyT {
  std::optional<int32_t> type;
  std::optional<wire::ProtoBytes> val_string;
  std::optional<float> val_float;
  std::optional<int32_t> val_long;
  std::optional<int32_t> val_short;
  std::optional<int32_t> val_byte;
  std::optional<bool> val_bool;
  std::optional<uint64_t> val_uint64;
  wire::UnknownFields unknown_fields;
  static const wire::MessageTable kTable;
};

// CMsgSource1LegacyGameEvent
struct CMsgSource1LegacyGameEvent {
  std::optional<wire::ProtoBytes> event_name;
  std::optional<int32_t> eventid;
  std::vector<CMsgSource1LegacyGameEventKeyT> keys;
  std::optional<int32_t> server_tick;
  std::optional<int32_t> passthrough;
  wire::UnknownFields unknown_fields;
  static const wire::MessageTable kTable;
};

// CMsgTEPlayerAnimEvent
struct CMsgTePlayerAnimEvent {
  std::optional<uint32_t> player;  // default 16777215
  std::optional<uint32_t> event;
  std::optional<int32_t> data;
  wire::UnknownFields unknown_fields;
  static const wire::MessageTable kTable;
};

// CMsgTERadioIcon
struct CMsgTeRadioIcon {
  std::optional<uint32_t> player;  // default 16777215
  wire::UnknownFields unknown_fields;
  static const wire::MessageTable kTable;
};

// CMsgTEFireBullets.Extra
struct CMsgTeFireBulletsExtra {
  std::optional<CMsgQAngle> aim_punch;
  std::optional<int32_t> attack_tick_count;
  std::optional<float> attack_tick_frac;
  std::optional<int32_t> render_tick_count;
  std::optional<float> render_tick_frac;
  std::optional<float> inaccuracy_move;
  std::optional<float> inaccuracy_air;
  std::optional<int32_t> type;
  wire::UnknownFields unknown_fields;
  static const wire::MessageTable kTable;
};

// CMsgTEFireBullets
struct CMsgTeFireBullets {
  std::optional<CMsgVector> origin;
  std::optional<CMsgQAngle> angles;
  std::optional<uint32_t> weapon_id;  // default 16777215
  std::optional<uint32_t> mode;
  std::optional<uint32_t> seed;
  std::optional<uint32_t> player;  // default 16777215
  std::optional<float> inaccuracy;
  std::optional<float> recoil_index;
  std::optional<float> spread;
  std::optional<int32_t> sound_type;
  std::optional<uint32_t> item_def_index;
  std::optional<uint32_t> sound_dsp_effect;
  std::optional<CMsgVector> ent_origin;
  std::optional<uint32_t> num_bullets_remaining;
  std::optional<uint32_t> attack_type;
  std::optional<CMsgTeFireBulletsExtra> extra;
  std::optional<bool> player_inair;
  std::optional<bool> player_scoped;
  std::optional<int32_t> tick;
  wire::UnknownFields unknown_fields;
  static const wire::MessageTable kTable;
};

// CMsgPlayerBulletHit
struct CMsgPlayerBulletHit {
  std::optional<int32_t> attacker_slot;  // default -1
  std::optional<int32_t> victim_slot;  // default -1
  std::optional<CMsgVector> victim_pos;
  std::optional<int32_t> hit_group;
  std::optional<int32_t> damage;
  std::optional<int32_t> penetration_count;
  std::optional<bool> is_kill;
  wire::UnknownFields unknown_fields;
  static const wire::MessageTable kTable;
};

}  // namespace tessel::proto
