// Demo-file frame messages (one per frame command; stream/reader/demo_frame.h names the
// commands), as plain structs with field tables. String and bytes values borrow from the
// decoded input (see wire::ProtoBytes).
// The comment above each struct is the game's message name, which error trails show.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "tessel/proto/wire/message_table.h"

namespace tessel::proto {

// CDemoFileHeader
struct CDemoFileHeader {
  // Optional keeps a field that was absent apart from one that was sent empty or zero. Reading
  // through an empty optional is undefined behavior, so test it first or use value_or.
  std::optional<wire::ProtoBytes> demo_file_stamp;
  std::optional<int32_t> patch_version;
  std::optional<wire::ProtoBytes> server_name;
  std::optional<wire::ProtoBytes> client_name;
  std::optional<wire::ProtoBytes> map_name;
  std::optional<wire::ProtoBytes> game_directory;
  std::optional<int32_t> fullpackets_version;
  // Three states: absent, false and true. A plain test of the optional asks whether the field was
  // present, so a stored false also passes it; compare the contained value to learn the setting.
  std::optional<bool> allow_clientside_entities;
  std::optional<bool> allow_clientside_particles;
  std::optional<wire::ProtoBytes> addons;
  std::optional<wire::ProtoBytes> demo_version_name;
  std::optional<wire::ProtoBytes> demo_version_guid;
  std::optional<int32_t> build_num;
  std::optional<wire::ProtoBytes> game;
  std::optional<int32_t> server_start_tick;
  // Has no entry in the field table, so no field number is bound to it.
  wire::UnknownFields unknown_fields;
  // One constant table for the type, not one per object, so it adds nothing to the size of a
  // message. It is only declared here; the definition is in the matching source file.
  static const wire::MessageTable kTable;
};

// CGameInfo.CDotaGameInfo.CPlayerInfo
struct CGameInfoCDotaGameInfoCPlayerInfo {
  std::optional<wire::ProtoBytes> hero_name;
  std::optional<wire::ProtoBytes> player_name;
  std::optional<bool> is_fake_client;
  // Needs all 64 bits; narrowing it to a 32-bit integer would lose the upper half.
  std::optional<uint64_t> steamid;
  std::optional<int32_t> game_team;
  wire::UnknownFields unknown_fields;
  static const wire::MessageTable kTable;
};

// CGameInfo.CDotaGameInfo.CHeroSelectEvent
struct CGameInfoCDotaGameInfoCHeroSelectEvent {
  std::optional<bool> is_pick;
  std::optional<uint32_t> team;
  std::optional<int32_t> hero_id;
  wire::UnknownFields unknown_fields;
  static const wire::MessageTable kTable;
};

// CGameInfo.CDotaGameInfo
struct CGameInfoCDotaGameInfo {
  std::optional<uint64_t> match_id;
  std::optional<int32_t> game_mode;
  std::optional<int32_t> game_winner;
  // A vector has no separate absent state: a message without players and one that never carried
  // the field both give an empty vector. The element struct is defined above because the message
  // holds its elements by type.
  std::vector<CGameInfoCDotaGameInfoCPlayerInfo> player_info;
  std::optional<uint32_t> leagueid;
  std::vector<CGameInfoCDotaGameInfoCHeroSelectEvent> picks_bans;
  std::optional<uint32_t> radiant_team_id;
  std::optional<uint32_t> dire_team_id;
  std::optional<wire::ProtoBytes> radiant_team_tag;
  std::optional<wire::ProtoBytes> dire_team_tag;
  std::optional<uint32_t> end_time;
  wire::UnknownFields unknown_fields;
  static const wire::MessageTable kTable;
};

// CGameInfo.CCSGameInfo
struct CGameInfoCCSGameInfo {
  // Plain integers, so an element of 0 is a real entry and differs from an empty list.
  std::vector<int32_t> round_start_ticks;
  wire::UnknownFields unknown_fields;
  static const wire::MessageTable kTable;
};

// CGameInfo
struct CGameInfo {
  // std::optional stores its value in place and needs the complete type, so the nested structs
  // must stay above this one. dota and cs are independent members: nothing in the struct stops
  // both, or neither, from being set.
  std::optional<CGameInfoCDotaGameInfo> dota;
  std::optional<CGameInfoCCSGameInfo> cs;
  wire::UnknownFields unknown_fields;
  static const wire::MessageTable kTable;
};

// CDemoFileInfo
struct CDemoFileInfo {
  std::optional<float> playback_time;
  std::optional<int32_t> playback_ticks;
  std::optional<int32_t> playback_frames;
  // Each level has its own presence. To reach the round start ticks, check game_info, then cs
  // inside it, and only then read the vector, which may itself be empty.
  std::optional<CGameInfo> game_info;
  wire::UnknownFields unknown_fields;
  static const wire::MessageTable kTable;
};

// CDemoPacket
struct CDemoPacket {
  // Holds the inner messages back to back as one bit stream: type, payload size, payload. They are
  // not byte-aligned after the first, so the content cannot be split by scanning bytes.
  std::optional<wire::ProtoBytes> data;
  wire::UnknownFields unknown_fields;
  static const wire::MessageTable kTable;
};

// CDemoStringTables.items_t
struct CDemoStringTablesItemsT {
  std::optional<wire::ProtoBytes> str;
  std::optional<wire::ProtoBytes> data;
  wire::UnknownFields unknown_fields;
  static const wire::MessageTable kTable;
};

// CDemoStringTables.table_t
struct CDemoStringTablesTableT {
  std::optional<wire::ProtoBytes> table_name;
  std::vector<CDemoStringTablesItemsT> items;
  // Same element type as items but a list of its own; the two are filled from different field
  // numbers.
  std::vector<CDemoStringTablesItemsT> items_clientside;
  std::optional<int32_t> table_flags;
  wire::UnknownFields unknown_fields;
  static const wire::MessageTable kTable;
};

// CDemoStringTables
struct CDemoStringTables {
  std::vector<CDemoStringTablesTableT> tables;
  wire::UnknownFields unknown_fields;
  static const wire::MessageTable kTable;
};

// CDemoFullPacket
struct CDemoFullPacket {
  // Either part may be missing, so check both before use. An engaged string_table can still hold
  // no tables.
  std::optional<CDemoStringTables> string_table;
  std::optional<CDemoPacket> packet;
  wire::UnknownFields unknown_fields;
  static const wire::MessageTable kTable;
};

// CDemoSaveGame
struct CDemoSaveGame {
  std::optional<wire::ProtoBytes> data;
  // The same C++ type as steamid in the player info, but stored as eight fixed bytes instead of a
  // varint.
  std::optional<uint64_t> steam_id;
  std::optional<uint64_t> signature;
  std::optional<int32_t> version;
  wire::UnknownFields unknown_fields;
  static const wire::MessageTable kTable;
};

// CDemoSyncTick
struct CDemoSyncTick {
  wire::UnknownFields unknown_fields;
  static const wire::MessageTable kTable;
};

// CDemoConsoleCmd
struct CDemoConsoleCmd {
  std::optional<wire::ProtoBytes> cmdstring;
  wire::UnknownFields unknown_fields;
  static const wire::MessageTable kTable;
};

// CDemoSendTables
struct CDemoSendTables {
  std::optional<wire::ProtoBytes> data;
  wire::UnknownFields unknown_fields;
  static const wire::MessageTable kTable;
};

// CDemoClassInfo.class_t
struct CDemoClassInfoClassT {
  // Test for presence before using it as an id: value_or(0) would make a missing id look the same
  // as class 0.
  std::optional<int32_t> class_id;
  std::optional<wire::ProtoBytes> network_name;
  std::optional<wire::ProtoBytes> table_name;
  wire::UnknownFields unknown_fields;
  static const wire::MessageTable kTable;
};

// CDemoClassInfo
struct CDemoClassInfo {
  std::vector<CDemoClassInfoClassT> classes;
  wire::UnknownFields unknown_fields;
  static const wire::MessageTable kTable;
};

// CDemoCustomData
struct CDemoCustomData {
  std::optional<int32_t> callback_index;
  std::optional<wire::ProtoBytes> data;
  wire::UnknownFields unknown_fields;
  static const wire::MessageTable kTable;
};

// CDemoCustomDataCallbacks
struct CDemoCustomDataCallbacks {
  // Repeated, so the entries keep the order in which the data lists them.
  std::vector<wire::ProtoBytes> save_id;
  wire::UnknownFields unknown_fields;
  static const wire::MessageTable kTable;
};

// CDemoAnimationHeader
struct CDemoAnimationHeader {
  // The sole signed fields stored in zigzag form are this one and its namesake in
  // CDemoAnimationData; the change of encoding shows in the field table, not in this type.
  std::optional<int32_t> entity_id;
  std::optional<int32_t> tick;
  std::optional<wire::ProtoBytes> data;
  wire::UnknownFields unknown_fields;
  static const wire::MessageTable kTable;
};

// CDemoAnimationData
struct CDemoAnimationData {
  std::optional<int32_t> entity_id;
  std::optional<int32_t> start_tick;
  std::optional<int32_t> end_tick;
  std::optional<wire::ProtoBytes> data;
  // Signed 64-bit, so a checksum with its top bit set reads as negative; convert it to uint64_t
  // before comparing it with an unsigned value.
  std::optional<int64_t> data_checksum;
  wire::UnknownFields unknown_fields;
  static const wire::MessageTable kTable;
};

// CDemoStop
struct CDemoStop {
  wire::UnknownFields unknown_fields;
  static const wire::MessageTable kTable;
};

// CDemoUserCmd
struct CDemoUserCmd {
  std::optional<int32_t> cmd_number;
  std::optional<wire::ProtoBytes> data;
  wire::UnknownFields unknown_fields;
  static const wire::MessageTable kTable;
};

// CDemoSpawnGroups
struct CDemoSpawnGroups {
  // One element per message, each with its own length; joining them would lose the boundaries.
  std::vector<wire::ProtoBytes> msgs;
  wire::UnknownFields unknown_fields;
  static const wire::MessageTable kTable;
};

// CDemoSpawnGroupsHLTVBroadcast
struct CDemoSpawnGroupsHLTVBroadcast {
  std::optional<wire::ProtoBytes> data;
  wire::UnknownFields unknown_fields;
  static const wire::MessageTable kTable;
};

// CDemoRecovery.DemoInitialSpawnGroupEntry
struct CDemoRecoveryDemoInitialSpawnGroupEntry {
  std::optional<uint32_t> spawngrouphandle;
  // An absent flag is not the same as false, so decide explicitly what a missing value means to
  // the caller.
  std::optional<bool> was_created;
  wire::UnknownFields unknown_fields;
  static const wire::MessageTable kTable;
};

// CDemoRecovery
struct CDemoRecovery {
  // A single optional entry, not a list, although the name of its type ends in Entry.
  std::optional<CDemoRecoveryDemoInitialSpawnGroupEntry> initial_spawn_group;
  std::optional<wire::ProtoBytes> spawn_group_message;
  wire::UnknownFields unknown_fields;
  static const wire::MessageTable kTable;
};

}  // namespace tessel::proto
