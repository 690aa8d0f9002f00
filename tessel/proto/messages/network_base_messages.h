// Base network messages (net_*) and the small value messages shared by all other groups
// (vectors, angles, player info). String and bytes values borrow from the decoded input.
// The comment above each struct is the game's message name, which error trails show.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "tessel/proto/wire/message_table.h"

namespace tessel::proto {

// NET_Messages: the game's numbers under the game's own enumerator names, unscoped as the game's
// are, so each name is the type number its packet message carries.
enum NET_Messages : uint32_t {
  // Zero is a real message type, so a type number of 0 cannot double as a sign that no message is
  // there.
  net_NOP = 0,
  // No struct in this header goes with this number. The next value is 3, so the enumerators cannot
  // be used as indexes into a dense list: 2, 10 and 14 are absent as well.
  net_Disconnect_Legacy = 1,
  net_SplitScreenUser = 3,
  net_Tick = 4,
  net_StringCmd = 5,
  net_SetConVar = 6,
  net_SignonState = 7,
  net_SpawnGroup_Load = 8,
  net_SpawnGroup_ManifestUpdate = 9,
  net_SpawnGroup_SetCreationTick = 11,
  net_SpawnGroup_Unload = 12,
  net_SpawnGroup_LoadCompleted = 13,
  net_DebugOverlay = 15,
};

// SignonState_t: the game's numbers under the game's own enumerator names.
enum class SignonState_t : int32_t {
  // This is a scoped enum while the message keeps its state as int32_t, so comparing the two needs
  // a cast on one side.
  SIGNONSTATE_NONE = 0,
  SIGNONSTATE_CHALLENGE = 1,
  SIGNONSTATE_CONNECTED = 2,
  SIGNONSTATE_NEW = 3,
  SIGNONSTATE_PRESPAWN = 4,
  SIGNONSTATE_SPAWN = 5,
  SIGNONSTATE_FULL = 6,
  // The highest number but not a further step of loading: a test such as "state >=
  // SIGNONSTATE_FULL" would also accept a level change.
  SIGNONSTATE_CHANGELEVEL = 7,
};

// CMsgVector
struct CMsgVector {
  std::optional<float> x;
  std::optional<float> y;
  std::optional<float> z;
  // Last in the struct and often absent; an empty optional is not the same as 0.0, so check it
  // before reading.
  std::optional<float> w;
  // No field entry names this member, so it has no number of its own. Each message struct in this
  // header carries one, even the message without fields.
  wire::UnknownFields unknown_fields;
  // Static, so it adds nothing to the size of an instance. It is only declared here; the
  // definition is in the source file, beside the field array it is built from.
  static const wire::MessageTable kTable;
};

// CMsgVector2D
struct CMsgVector2D {
  std::optional<float> x;
  std::optional<float> y;
  wire::UnknownFields unknown_fields;
  static const wire::MessageTable kTable;
};

// CMsgQAngle
struct CMsgQAngle {
  std::optional<float> x;
  std::optional<float> y;
  std::optional<float> z;
  wire::UnknownFields unknown_fields;
  static const wire::MessageTable kTable;
};

// CMsgQuaternion
struct CMsgQuaternion {
  std::optional<float> x;
  std::optional<float> y;
  std::optional<float> z;
  std::optional<float> w;
  wire::UnknownFields unknown_fields;
  static const wire::MessageTable kTable;
};

// CMsgTransform
struct CMsgTransform {
  // optional needs a complete type, so CMsgVector and CMsgQuaternion have to be defined above this
  // struct. Three states can be told apart: no position, a position without coordinates, and one
  // with them.
  std::optional<CMsgVector> position;
  std::optional<float> scale;
  std::optional<CMsgQuaternion> orientation;
  wire::UnknownFields unknown_fields;
  static const wire::MessageTable kTable;
};

// CMsgRGBA
struct CMsgRGBA {
  std::optional<int32_t> r;
  std::optional<int32_t> g;
  std::optional<int32_t> b;
  std::optional<int32_t> a;
  wire::UnknownFields unknown_fields;
  static const wire::MessageTable kTable;
};

// CMsgPlayerInfo
struct CMsgPlayerInfo {
  // Borrowed from the input, like the other text members, so copy the characters out if the name
  // has to outlive the input buffer.
  std::optional<wire::ProtoBytes> name;
  std::optional<uint64_t> xuid;
  std::optional<int32_t> userid;
  std::optional<uint64_t> steamid;
  std::optional<bool> fakeplayer;
  std::optional<bool> ishltv;
  wire::UnknownFields unknown_fields;
  static const wire::MessageTable kTable;
};

// CEntityMsg
struct CEntityMsg {
  // Read an absent value as the default given here, not as 0, which would name a different entity.
  std::optional<uint32_t> target_entity;  // default 16777215
  wire::UnknownFields unknown_fields;
  static const wire::MessageTable kTable;
};

// CMsg_CVars.CVar
struct CMsgCVarsCVar {
  std::optional<wire::ProtoBytes> name;
  std::optional<wire::ProtoBytes> value;
  wire::UnknownFields unknown_fields;
  static const wire::MessageTable kTable;
};

// CMsg_CVars
struct CMsgCVars {
  // An empty vector is the only sign of absence: unlike an optional, it cannot tell a field that
  // was never sent from a list with nothing in it.
  std::vector<CMsgCVarsCVar> cvars;
  wire::UnknownFields unknown_fields;
  static const wire::MessageTable kTable;
};

// CNETMsg_NOP
struct CNetMsgNOP {
  wire::UnknownFields unknown_fields;
  static const wire::MessageTable kTable;
};

// CNETMsg_SplitScreenUser
struct CNetMsgSplitScreenUser {
  std::optional<int32_t> slot;
  wire::UnknownFields unknown_fields;
  static const wire::MessageTable kTable;
};

// CNETMsg_Tick
struct CNetMsgTick {
  // Unsigned here, while the tick members of the event and spawn group messages are int32_t.
  // Mixing them in one comparison converts the signed side, so a tick of -1 would compare as
  // 4294967295.
  std::optional<uint32_t> tick;
  std::optional<uint32_t> host_computationtime;
  std::optional<uint32_t> host_computationtime_std_deviation;
  std::optional<uint32_t> legacy_host_loss;
  std::optional<uint32_t> host_unfiltered_frametime;
  std::optional<uint32_t> hltv_replay_flags;
  std::optional<uint32_t> expected_long_tick;
  std::optional<wire::ProtoBytes> expected_long_tick_reason;
  std::optional<uint32_t> host_frame_dropped_pct_x10;
  std::optional<uint32_t> host_frame_irregular_arrival_pct_x10;
  wire::UnknownFields unknown_fields;
  static const wire::MessageTable kTable;
};

// CNETMsg_StringCmd
struct CNetMsgStringCmd {
  std::optional<wire::ProtoBytes> command;
  std::optional<uint32_t> prediction_sync;
  wire::UnknownFields unknown_fields;
  static const wire::MessageTable kTable;
};

// CNETMsg_SetConVar
struct CNetMsgSetConVar {
  // Test this optional before going on to its cvars; the outer message can arrive without it.
  std::optional<CMsgCVars> convars;
  wire::UnknownFields unknown_fields;
  static const wire::MessageTable kTable;
};

// CNETMsg_SignonState
struct CNetMsgSignonState {
  // Kept as a plain integer so that a number outside the enum is not lost. Cast it only after
  // checking the range.
  std::optional<int32_t> signon_state;  // SignonState_t, default SIGNONSTATE_NONE
  std::optional<uint32_t> spawn_count;
  std::optional<uint32_t> num_server_players;
  // The vector owns its list of elements, but the text of each one still lies in the decoded
  // input.
  std::vector<wire::ProtoBytes> players_networkids;
  std::optional<wire::ProtoBytes> map_name;
  std::optional<wire::ProtoBytes> addons;
  wire::UnknownFields unknown_fields;
  static const wire::MessageTable kTable;
};

// The type code of a game-event key, declared by the event list and carried by each value
// key: which value field holds the value. A player pawn is an entity handle in val_long, a
// player controller a controller slot in val_short.
enum GameEventKeyType : int32_t {
  // Codes start at 1, so 0 matches none of them and a missing type should not be read as 0 and
  // then looked up.
  kEventKeyString = 1,
  kEventKeyFloat = 2,
  kEventKeyLong = 3,
  kEventKeyShort = 4,
  kEventKeyByte = 5,
  kEventKeyBool = 6,
  kEventKeyUint64 = 7,
  // From here on the code no longer names a value field of its own: 8 is read from val_long and 9
  // from val_short.
  kEventKeyPlayerPawn = 8,
  kEventKeyPlayerController = 9,
};

// CSVCMsg_GameEvent.key_t
struct CSvcMsgGameEventKeyT {
  // Read this first, as it picks the value member. With type 9, for example, the value is in
  // val_short, and there is no member named after the controller.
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

// CSVCMsg_GameEvent
struct CSvcMsgGameEvent {
  std::optional<wire::ProtoBytes> event_name;
  std::optional<int32_t> eventid;
  // The order matters, since a key carries no name and is matched by its index.
  std::vector<CSvcMsgGameEventKeyT> keys;
  wire::UnknownFields unknown_fields;
  static const wire::MessageTable kTable;
};

// CSVCMsgList_GameEvents.event_t
struct CSvcMsgListGameEventsEventT {
  std::optional<int32_t> tick;
  std::optional<CSvcMsgGameEvent> event;
  wire::UnknownFields unknown_fields;
  static const wire::MessageTable kTable;
};

// CSVCMsgList_GameEvents
struct CSvcMsgListGameEvents {
  std::vector<CSvcMsgListGameEventsEventT> events;
  wire::UnknownFields unknown_fields;
  static const wire::MessageTable kTable;
};

// CSVCMsg_GameSessionConfiguration
struct CSvcMsgGameSessionConfiguration {
  std::optional<bool> is_multiplayer;
  std::optional<bool> is_loadsavegame;
  std::optional<bool> is_background_map;
  std::optional<bool> is_headless;
  std::optional<uint32_t> min_client_limit;
  std::optional<uint32_t> max_client_limit;
  std::optional<uint32_t> max_clients;
  // An integer holding four raw bytes from the wire, not a float; a plain numeric cast to float
  // would convert the integer value, not reinterpret its bits.
  std::optional<uint32_t> tick_interval;
  std::optional<wire::ProtoBytes> hostname;
  std::optional<wire::ProtoBytes> savegamename;
  std::optional<wire::ProtoBytes> s1_mapname;
  std::optional<wire::ProtoBytes> gamemode;
  std::optional<wire::ProtoBytes> server_ip_address;
  std::optional<wire::ProtoBytes> data;
  std::optional<bool> is_localonly;
  std::optional<bool> is_transition;
  std::optional<wire::ProtoBytes> previouslevel;
  std::optional<wire::ProtoBytes> landmarkname;
  std::optional<bool> no_steam_server;
  wire::UnknownFields unknown_fields;
  static const wire::MessageTable kTable;
};

// CNETMsg_SpawnGroup_Load
struct CNetMsgSpawnGroupLoad {
  std::optional<wire::ProtoBytes> worldname;
  std::optional<wire::ProtoBytes> entitylumpname;
  std::optional<wire::ProtoBytes> entityfiltername;
  std::optional<uint32_t> spawngrouphandle;
  std::optional<uint32_t> spawngroupownerhandle;
  // Position and angles are separate optionals, so one can be present without the other.
  std::optional<CMsgVector> world_offset_pos;
  std::optional<CMsgQAngle> world_offset_angle;
  std::optional<wire::ProtoBytes> spawngroupmanifest;
  std::optional<uint32_t> flags;
  std::optional<int32_t> tickcount;
  std::optional<bool> manifestincomplete;
  std::optional<wire::ProtoBytes> localnamefixup;
  std::optional<wire::ProtoBytes> parentnamefixup;
  std::optional<int32_t> manifestloadpriority;
  std::optional<uint32_t> worldgroupid;
  std::optional<uint32_t> creationsequence;
  std::optional<wire::ProtoBytes> savegamefilename;
  std::optional<uint32_t> spawngroupparenthandle;
  std::optional<bool> leveltransition;
  std::optional<wire::ProtoBytes> worldgroupname;
  wire::UnknownFields unknown_fields;
  static const wire::MessageTable kTable;
};

// CNETMsg_SpawnGroup_ManifestUpdate
struct CNetMsgSpawnGroupManifestUpdate {
  std::optional<uint32_t> spawngrouphandle;
  std::optional<wire::ProtoBytes> spawngroupmanifest;
  std::optional<bool> manifestincomplete;
  wire::UnknownFields unknown_fields;
  static const wire::MessageTable kTable;
};

// CNETMsg_SpawnGroup_SetCreationTick
struct CNetMsgSpawnGroupSetCreationTick {
  std::optional<uint32_t> spawngrouphandle;
  std::optional<int32_t> tickcount;
  std::optional<uint32_t> creationsequence;
  wire::UnknownFields unknown_fields;
  static const wire::MessageTable kTable;
};

// CNETMsg_SpawnGroup_Unload
struct CNetMsgSpawnGroupUnload {
  std::optional<uint32_t> spawngrouphandle;
  std::optional<uint32_t> flags;
  std::optional<int32_t> tickcount;
  wire::UnknownFields unknown_fields;
  static const wire::MessageTable kTable;
};

// CNETMsg_SpawnGroup_LoadCompleted
struct CNetMsgSpawnGroupLoadCompleted {
  std::optional<uint32_t> spawngrouphandle;
  wire::UnknownFields unknown_fields;
  static const wire::MessageTable kTable;
};

// CNETMsg_DebugOverlay
struct CNetMsgDebugOverlay {
  std::optional<int32_t> etype;
  std::vector<CMsgVector> vectors;
  std::vector<CMsgRGBA> colors;
  std::vector<float> dimensions;
  std::vector<float> times;
  // vector<bool> packs its elements, so there is no bool* to its data and operator[] gives a proxy
  // rather than a bool&. Code written for the other vectors here may not compile for this one.
  std::vector<bool> bools;
  std::vector<uint64_t> uint64s;
  std::vector<wire::ProtoBytes> strings;
  wire::UnknownFields unknown_fields;
  static const wire::MessageTable kTable;
};

}  // namespace tessel::proto
