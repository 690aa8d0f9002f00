/*
 * Binds the demo message structs to their protobuf layout: each entry ties a field number to the
 * struct member that holds the value, and plain values also name their wire kind. The field arrays
 * stay private to this source file, and the definitions after them combine an array with its
 * struct type and message name into the kTable that the header declares. Everything is built at
 * compile time and is read-only, so no setup call has to run before a table is used. A new field
 * needs both a member in the struct and an entry with its number here.
 */
#include "tessel/proto/messages/demo_messages.h"

namespace tessel::proto {
namespace {

using wire::FieldKind;

// The number identifies a field in protobuf data, not its name or its place in the array, so it
// must stay as it is even when a member is renamed. A field's tag is number * 8 + wire type:
// build_num, number 13 as a varint, gives 13 * 8 + 0 = 104, the single byte 0x68.
constexpr wire::FieldInfo kCDemoFileHeaderFields[] = {
    wire::field<&CDemoFileHeader::demo_file_stamp, FieldKind::String>(1, "demo_file_stamp"),
    wire::field<&CDemoFileHeader::patch_version, FieldKind::Int32>(2, "patch_version"),
    wire::field<&CDemoFileHeader::server_name, FieldKind::String>(3, "server_name"),
    wire::field<&CDemoFileHeader::client_name, FieldKind::String>(4, "client_name"),
    wire::field<&CDemoFileHeader::map_name, FieldKind::String>(5, "map_name"),
    wire::field<&CDemoFileHeader::game_directory, FieldKind::String>(6, "game_directory"),
    wire::field<&CDemoFileHeader::fullpackets_version, FieldKind::Int32>(7, "fullpackets_version"),
    wire::field<&CDemoFileHeader::allow_clientside_entities, FieldKind::Bool>(8, "allow_clientside_entities"),
    wire::field<&CDemoFileHeader::allow_clientside_particles, FieldKind::Bool>(
        9, "allow_clientside_particles"),
    wire::field<&CDemoFileHeader::addons, FieldKind::String>(10, "addons"),
    wire::field<&CDemoFileHeader::demo_version_name, FieldKind::String>(11, "demo_version_name"),
    wire::field<&CDemoFileHeader::demo_version_guid, FieldKind::String>(12, "demo_version_guid"),
    wire::field<&CDemoFileHeader::build_num, FieldKind::Int32>(13, "build_num"),
    wire::field<&CDemoFileHeader::game, FieldKind::String>(14, "game"),
    wire::field<&CDemoFileHeader::server_start_tick, FieldKind::Int32>(15, "server_start_tick"),
};

// steamid is a varint of one to ten bytes here, while steam_id in CDemoSaveGame is Fixed64 and
// takes eight. Both members are uint64_t, so the member type does not tell the two encodings apart
// and the kind has to be right.
constexpr wire::FieldInfo kCGameInfoCDotaGameInfoCPlayerInfoFields[] = {
    wire::field<&CGameInfoCDotaGameInfoCPlayerInfo::hero_name, FieldKind::String>(1, "hero_name"),
    wire::field<&CGameInfoCDotaGameInfoCPlayerInfo::player_name, FieldKind::String>(2, "player_name"),
    wire::field<&CGameInfoCDotaGameInfoCPlayerInfo::is_fake_client, FieldKind::Bool>(3, "is_fake_client"),
    wire::field<&CGameInfoCDotaGameInfoCPlayerInfo::steamid, FieldKind::Uint64>(4, "steamid"),
    wire::field<&CGameInfoCDotaGameInfoCPlayerInfo::game_team, FieldKind::Int32>(5, "game_team"),
};

// team is unsigned but hero_id is Int32. Protobuf sign-extends a negative int32 to 64 bits, so a
// hero_id of -1 takes ten varint bytes, not five.
constexpr wire::FieldInfo kCGameInfoCDotaGameInfoCHeroSelectEventFields[] = {
    wire::field<&CGameInfoCDotaGameInfoCHeroSelectEvent::is_pick, FieldKind::Bool>(1, "is_pick"),
    wire::field<&CGameInfoCDotaGameInfoCHeroSelectEvent::team, FieldKind::Uint32>(2, "team"),
    wire::field<&CGameInfoCDotaGameInfoCHeroSelectEvent::hero_id, FieldKind::Int32>(3, "hero_id"),
};

// Numbers 4 and 6 are submessages that go into vectors, so each occurrence in the data stands for
// one more element; the other entries are single values.
constexpr wire::FieldInfo kCGameInfoCDotaGameInfoFields[] = {
    wire::field<&CGameInfoCDotaGameInfo::match_id, FieldKind::Uint64>(1, "match_id"),
    wire::field<&CGameInfoCDotaGameInfo::game_mode, FieldKind::Int32>(2, "game_mode"),
    wire::field<&CGameInfoCDotaGameInfo::game_winner, FieldKind::Int32>(3, "game_winner"),
    wire::message_field<&CGameInfoCDotaGameInfo::player_info>(4, "player_info"),
    wire::field<&CGameInfoCDotaGameInfo::leagueid, FieldKind::Uint32>(5, "leagueid"),
    wire::message_field<&CGameInfoCDotaGameInfo::picks_bans>(6, "picks_bans"),
    wire::field<&CGameInfoCDotaGameInfo::radiant_team_id, FieldKind::Uint32>(7, "radiant_team_id"),
    wire::field<&CGameInfoCDotaGameInfo::dire_team_id, FieldKind::Uint32>(8, "dire_team_id"),
    wire::field<&CGameInfoCDotaGameInfo::radiant_team_tag, FieldKind::String>(9, "radiant_team_tag"),
    wire::field<&CGameInfoCDotaGameInfo::dire_team_tag, FieldKind::String>(10, "dire_team_tag"),
    wire::field<&CGameInfoCDotaGameInfo::end_time, FieldKind::Uint32>(11, "end_time"),
};

// The entry looks like one for a single value; the field is repeated because the member it points
// to is a vector.
constexpr wire::FieldInfo kCGameInfoCCSGameInfoFields[] = {
    wire::field<&CGameInfoCCSGameInfo::round_start_ticks, FieldKind::Int32>(1, "round_start_ticks"),
};

// Numbering starts at 4. Closing the gap would bind dota and cs to the wrong data: their tags are
// 4 * 8 + 2 = 34 (0x22) and 5 * 8 + 2 = 42 (0x2A), where 2 is the length-delimited wire type that
// submessages use.
constexpr wire::FieldInfo kCGameInfoFields[] = {
    wire::message_field<&CGameInfo::dota>(4, "dota"),
    wire::message_field<&CGameInfo::cs>(5, "cs"),
};

// playback_time is four fixed bytes, the two counters are varints. A playback_ticks of 1000 is
// written as 10 E8 07: the tag 2 * 8 + 0 = 0x10, then 1000 in groups of seven bits, low group
// first (0x68 with the continuation bit set, then 0x07).
constexpr wire::FieldInfo kCDemoFileInfoFields[] = {
    wire::field<&CDemoFileInfo::playback_time, FieldKind::Float>(1, "playback_time"),
    wire::field<&CDemoFileInfo::playback_ticks, FieldKind::Int32>(2, "playback_ticks"),
    wire::field<&CDemoFileInfo::playback_frames, FieldKind::Int32>(3, "playback_frames"),
    wire::message_field<&CDemoFileInfo::game_info>(4, "game_info"),
};

// data is number 3 although it is the sole entry, so its tag is 3 * 8 + 2 = 26 (0x1A). The kind is
// Bytes because the content is a bit stream of inner messages, not text.
constexpr wire::FieldInfo kCDemoPacketFields[] = {
    wire::field<&CDemoPacket::data, FieldKind::Bytes>(3, "data"),
};

// Both members have the same C++ type, so the kind alone records that str is text and data is
// arbitrary bytes.
constexpr wire::FieldInfo kCDemoStringTablesItemsTFields[] = {
    wire::field<&CDemoStringTablesItemsT::str, FieldKind::String>(1, "str"),
    wire::field<&CDemoStringTablesItemsT::data, FieldKind::Bytes>(2, "data"),
};

// items and items_clientside have the same element type, so swapping them would still compile.
// Their numbers alone keep them apart: tag 0x12 for 2, tag 0x1A for 3.
constexpr wire::FieldInfo kCDemoStringTablesTableTFields[] = {
    wire::field<&CDemoStringTablesTableT::table_name, FieldKind::String>(1, "table_name"),
    wire::message_field<&CDemoStringTablesTableT::items>(2, "items"),
    wire::message_field<&CDemoStringTablesTableT::items_clientside>(3, "items_clientside"),
    wire::field<&CDemoStringTablesTableT::table_flags, FieldKind::Int32>(4, "table_flags"),
};

constexpr wire::FieldInfo kCDemoStringTablesFields[] = {
    wire::message_field<&CDemoStringTables::tables>(1, "tables"),
};

// Reuses two messages that also exist on their own, so a change to the string table or packet
// struct also reaches full packets.
constexpr wire::FieldInfo kCDemoFullPacketFields[] = {
    wire::message_field<&CDemoFullPacket::string_table>(1, "string_table"),
    wire::message_field<&CDemoFullPacket::packet>(2, "packet"),
};

// The two Fixed64 values are eight little-endian bytes each, with wire type 1 in the tag: 2 * 8 +
// 1 = 17 (0x11) and 3 * 8 + 1 = 25 (0x19). Uint64 would fit the same members but stands for a
// varint with wire type 0, which does not match this layout.
constexpr wire::FieldInfo kCDemoSaveGameFields[] = {
    wire::field<&CDemoSaveGame::data, FieldKind::Bytes>(1, "data"),
    wire::field<&CDemoSaveGame::steam_id, FieldKind::Fixed64>(2, "steam_id"),
    wire::field<&CDemoSaveGame::signature, FieldKind::Fixed64>(3, "signature"),
    wire::field<&CDemoSaveGame::version, FieldKind::Int32>(4, "version"),
};

constexpr wire::FieldInfo kCDemoConsoleCmdFields[] = {
    wire::field<&CDemoConsoleCmd::cmdstring, FieldKind::String>(1, "cmdstring"),
};

constexpr wire::FieldInfo kCDemoSendTablesFields[] = {
    wire::field<&CDemoSendTables::data, FieldKind::Bytes>(1, "data"),
};

constexpr wire::FieldInfo kCDemoClassInfoClassTFields[] = {
    wire::field<&CDemoClassInfoClassT::class_id, FieldKind::Int32>(1, "class_id"),
    wire::field<&CDemoClassInfoClassT::network_name, FieldKind::String>(2, "network_name"),
    wire::field<&CDemoClassInfoClassT::table_name, FieldKind::String>(3, "table_name"),
};

constexpr wire::FieldInfo kCDemoClassInfoFields[] = {
    wire::message_field<&CDemoClassInfo::classes>(1, "classes"),
};

constexpr wire::FieldInfo kCDemoCustomDataFields[] = {
    wire::field<&CDemoCustomData::callback_index, FieldKind::Int32>(1, "callback_index"),
    wire::field<&CDemoCustomData::data, FieldKind::Bytes>(2, "data"),
};

// A repeated string: each save_id has its own tag and length in the data, since protobuf packs
// only numeric fields together.
constexpr wire::FieldInfo kCDemoCustomDataCallbacksFields[] = {
    wire::field<&CDemoCustomDataCallbacks::save_id, FieldKind::String>(1, "save_id"),
};

// entity_id is Sint32, which protobuf stores in zigzag form: 0, -1, 1, -2 become 0, 1, 2, 3. Read
// as Int32, an entity of 1 would come out as 2, so the kind must not be levelled with that of
// tick.
constexpr wire::FieldInfo kCDemoAnimationHeaderFields[] = {
    wire::field<&CDemoAnimationHeader::entity_id, FieldKind::Sint32>(1, "entity_id"),
    wire::field<&CDemoAnimationHeader::tick, FieldKind::Int32>(2, "tick"),
    wire::field<&CDemoAnimationHeader::data, FieldKind::Bytes>(3, "data"),
};

// Three integer encodings meet here: zigzag for entity_id as in the animation header, plain
// varints for the two ticks, and a 64-bit varint for data_checksum.
constexpr wire::FieldInfo kCDemoAnimationDataFields[] = {
    wire::field<&CDemoAnimationData::entity_id, FieldKind::Sint32>(1, "entity_id"),
    wire::field<&CDemoAnimationData::start_tick, FieldKind::Int32>(2, "start_tick"),
    wire::field<&CDemoAnimationData::end_tick, FieldKind::Int32>(3, "end_tick"),
    wire::field<&CDemoAnimationData::data, FieldKind::Bytes>(4, "data"),
    wire::field<&CDemoAnimationData::data_checksum, FieldKind::Int64>(5, "data_checksum"),
};

constexpr wire::FieldInfo kCDemoUserCmdFields[] = {
    wire::field<&CDemoUserCmd::cmd_number, FieldKind::Int32>(1, "cmd_number"),
    wire::field<&CDemoUserCmd::data, FieldKind::Bytes>(2, "data"),
};

// msgs is a repeated bytes field with number 3, so the boundaries between entries come from the
// length in front of each one. An entry of zero length is still an entry.
constexpr wire::FieldInfo kCDemoSpawnGroupsFields[] = {
    wire::field<&CDemoSpawnGroups::msgs, FieldKind::Bytes>(3, "msgs"),
};

constexpr wire::FieldInfo kCDemoSpawnGroupsHLTVBroadcastFields[] = {
    wire::field<&CDemoSpawnGroupsHLTVBroadcast::data, FieldKind::Bytes>(1, "data"),
};

constexpr wire::FieldInfo kCDemoRecoveryDemoInitialSpawnGroupEntryFields[] = {
    wire::field<&CDemoRecoveryDemoInitialSpawnGroupEntry::spawngrouphandle, FieldKind::Uint32>(
        1, "spawngrouphandle"),
    wire::field<&CDemoRecoveryDemoInitialSpawnGroupEntry::was_created, FieldKind::Bool>(2, "was_created"),
};

// initial_spawn_group is decoded structure, while spawn_group_message is declared as raw bytes, so
// this table says nothing about what those bytes contain.
constexpr wire::FieldInfo kCDemoRecoveryFields[] = {
    wire::message_field<&CDemoRecovery::initial_spawn_group>(1, "initial_spawn_group"),
    wire::field<&CDemoRecovery::spawn_group_message, FieldKind::Bytes>(2, "spawn_group_message"),
};

}  // namespace

// constinit makes the build fail if a table cannot be computed at compile time. That keeps the
// tables usable from the initializers of other static objects, whatever order the source files are
// initialized in.
constinit const wire::MessageTable CDemoFileHeader::kTable =
    wire::make_table<CDemoFileHeader>("CDemoFileHeader", kCDemoFileHeaderFields);
// The string keeps the dots of the nested message name, whereas the C++ struct name runs the parts
// together. Error trails show the string, so it should follow the message name and not the struct.
constinit const wire::MessageTable CGameInfoCDotaGameInfoCPlayerInfo::kTable =
    wire::make_table<CGameInfoCDotaGameInfoCPlayerInfo>(
        "CGameInfo.CDotaGameInfo.CPlayerInfo", kCGameInfoCDotaGameInfoCPlayerInfoFields);
constinit const wire::MessageTable CGameInfoCDotaGameInfoCHeroSelectEvent::kTable =
    wire::make_table<CGameInfoCDotaGameInfoCHeroSelectEvent>(
        "CGameInfo.CDotaGameInfo.CHeroSelectEvent", kCGameInfoCDotaGameInfoCHeroSelectEventFields);
constinit const wire::MessageTable CGameInfoCDotaGameInfo::kTable =
    wire::make_table<CGameInfoCDotaGameInfo>("CGameInfo.CDotaGameInfo", kCGameInfoCDotaGameInfoFields);
constinit const wire::MessageTable CGameInfoCCSGameInfo::kTable =
    wire::make_table<CGameInfoCCSGameInfo>("CGameInfo.CCSGameInfo", kCGameInfoCCSGameInfoFields);
constinit const wire::MessageTable CGameInfo::kTable =
    wire::make_table<CGameInfo>("CGameInfo", kCGameInfoFields);
constinit const wire::MessageTable CDemoFileInfo::kTable =
    wire::make_table<CDemoFileInfo>("CDemoFileInfo", kCDemoFileInfoFields);
constinit const wire::MessageTable CDemoPacket::kTable =
    wire::make_table<CDemoPacket>("CDemoPacket", kCDemoPacketFields);
constinit const wire::MessageTable CDemoStringTablesItemsT::kTable =
    wire::make_table<CDemoStringTablesItemsT>("CDemoStringTables.items_t", kCDemoStringTablesItemsTFields);
constinit const wire::MessageTable CDemoStringTablesTableT::kTable =
    wire::make_table<CDemoStringTablesTableT>("CDemoStringTables.table_t", kCDemoStringTablesTableTFields);
constinit const wire::MessageTable CDemoStringTables::kTable =
    wire::make_table<CDemoStringTables>("CDemoStringTables", kCDemoStringTablesFields);
constinit const wire::MessageTable CDemoFullPacket::kTable =
    wire::make_table<CDemoFullPacket>("CDemoFullPacket", kCDemoFullPacketFields);
constinit const wire::MessageTable CDemoSaveGame::kTable =
    wire::make_table<CDemoSaveGame>("CDemoSaveGame", kCDemoSaveGameFields);
// This message declares no fields, and C++ does not allow an array of zero elements, so the table
// is made from the name alone. Protobuf encodes such a message, when nothing else is attached, as
// zero bytes.
constinit const wire::MessageTable CDemoSyncTick::kTable =
    wire::make_table<CDemoSyncTick>("CDemoSyncTick");
constinit const wire::MessageTable CDemoConsoleCmd::kTable =
    wire::make_table<CDemoConsoleCmd>("CDemoConsoleCmd", kCDemoConsoleCmdFields);
constinit const wire::MessageTable CDemoSendTables::kTable =
    wire::make_table<CDemoSendTables>("CDemoSendTables", kCDemoSendTablesFields);
constinit const wire::MessageTable CDemoClassInfoClassT::kTable =
    wire::make_table<CDemoClassInfoClassT>("CDemoClassInfo.class_t", kCDemoClassInfoClassTFields);
constinit const wire::MessageTable CDemoClassInfo::kTable =
    wire::make_table<CDemoClassInfo>("CDemoClassInfo", kCDemoClassInfoFields);
constinit const wire::MessageTable CDemoCustomData::kTable =
    wire::make_table<CDemoCustomData>("CDemoCustomData", kCDemoCustomDataFields);
constinit const wire::MessageTable CDemoCustomDataCallbacks::kTable =
    wire::make_table<CDemoCustomDataCallbacks>("CDemoCustomDataCallbacks", kCDemoCustomDataCallbacksFields);
constinit const wire::MessageTable CDemoAnimationHeader::kTable =
    wire::make_table<CDemoAnimationHeader>("CDemoAnimationHeader", kCDemoAnimationHeaderFields);
constinit const wire::MessageTable CDemoAnimationData::kTable =
    wire::make_table<CDemoAnimationData>("CDemoAnimationData", kCDemoAnimationDataFields);
// Built without a field array for the same reason as CDemoSyncTick. A first field would need an
// array above and a second argument here.
constinit const wire::MessageTable CDemoStop::kTable =
    wire::make_table<CDemoStop>("CDemoStop");
constinit const wire::MessageTable CDemoUserCmd::kTable =
    wire::make_table<CDemoUserCmd>("CDemoUserCmd", kCDemoUserCmdFields);
constinit const wire::MessageTable CDemoSpawnGroups::kTable =
    wire::make_table<CDemoSpawnGroups>("CDemoSpawnGroups", kCDemoSpawnGroupsFields);
constinit const wire::MessageTable CDemoSpawnGroupsHLTVBroadcast::kTable =
    wire::make_table<CDemoSpawnGroupsHLTVBroadcast>(
        "CDemoSpawnGroupsHLTVBroadcast", kCDemoSpawnGroupsHLTVBroadcastFields);
constinit const wire::MessageTable CDemoRecoveryDemoInitialSpawnGroupEntry::kTable =
    wire::make_table<CDemoRecoveryDemoInitialSpawnGroupEntry>(
        "CDemoRecovery.DemoInitialSpawnGroupEntry", kCDemoRecoveryDemoInitialSpawnGroupEntryFields);
constinit const wire::MessageTable CDemoRecovery::kTable =
    wire::make_table<CDemoRecovery>("CDemoRecovery", kCDemoRecoveryFields);

}  // namespace tessel::proto
