/*
 * Describes the server's control messages, among them pause, voice, sound, temporary entity and
 * HLTV messages, as constant tables for protobuf decoding. Field arrays local to this source file
 * bind numbers and wire kinds to struct members, and the kTable definitions at the end give those
 * arrays the game's message names. Only two messages reach into others: the peer list, whose peers
 * each hold an address, and the sounds message with its list of sound entries. There is no code to
 * run and no state that changes, so the definitions can be used in any order.
 */
#include "tessel/proto/messages/server_control_messages.h"

namespace tessel::proto {
namespace {

using wire::FieldKind;

// The number and the kind together make the tag. Field 1 as a varint gives 08, so a pause is the
// two bytes 08 01 and an explicit false is 08 00, which is not the same as leaving the field out.
constexpr wire::FieldInfo kCSvcMsgSetPauseFields[] = {
    wire::field<&CSvcMsgSetPause::paused, FieldKind::Bool>(1, "paused"),
};

// codec is a String with a length in front, between two varints, so the message has no fixed size.
constexpr wire::FieldInfo kCSvcMsgVoiceInitFields[] = {
    wire::field<&CSvcMsgVoiceInit::quality, FieldKind::Int32>(1, "quality"),
    wire::field<&CSvcMsgVoiceInit::codec, FieldKind::String>(2, "codec"),
    wire::field<&CSvcMsgVoiceInit::version, FieldKind::Int32>(3, "version"),
};

constexpr wire::FieldInfo kCSvcMsgPrintFields[] = {
    wire::field<&CSvcMsgPrint::text, FieldKind::String>(1, "text"),
};

// Both fields are signed varints and differ only by number; swapping 1 and 2 would still decode
// without an error but would exchange entity and slot.
constexpr wire::FieldInfo kCSvcMsgSetViewFields[] = {
    wire::field<&CSvcMsgSetView::entity_index, FieldKind::Int32>(1, "entity_index"),
    wire::field<&CSvcMsgSetView::slot, FieldKind::Int32>(2, "slot"),
};

// The content is an opaque block at this level. The table hands over the bytes, and their inner
// format has to be parsed separately.
constexpr wire::FieldInfo kCSvcMsgCmdKeyValuesFields[] = {
    wire::field<&CSvcMsgCmdKeyValues::data, FieldKind::Bytes>(1, "data"),
};

// type is an Enum, which is a plain varint on the wire. The entry lists no allowed values, so a
// reader has to expect numbers it does not know.
constexpr wire::FieldInfo kCSvcMsgSplitScreenFields[] = {
    wire::field<&CSvcMsgSplitScreen::type, FieldKind::Enum>(1, "type"),
    wire::field<&CSvcMsgSplitScreen::slot, FieldKind::Int32>(2, "slot"),
    wire::field<&CSvcMsgSplitScreen::player_index, FieldKind::Int32>(3, "player_index"),
};

// Here the Enum comes second, after the index. An index only has meaning together with the
// resource type, so read both.
constexpr wire::FieldInfo kCSvcMsgPrefetchFields[] = {
    wire::field<&CSvcMsgPrefetch::sound_index, FieldKind::Int32>(1, "sound_index"),
    wire::field<&CSvcMsgPrefetch::resource_type, FieldKind::Enum>(2, "resource_type"),
};

// The cookie is signed and sent along with the name.
constexpr wire::FieldInfo kCSvcMsgGetCvarValueFields[] = {
    wire::field<&CSvcMsgGetCvarValue::cookie, FieldKind::Int32>(1, "cookie"),
    wire::field<&CSvcMsgGetCvarValue::cvar_name, FieldKind::String>(2, "cvar_name"),
};

// The menu's key values are Bytes and not a nested message, so they stay undecoded here, like the
// data of CSvcMsgCmdKeyValues.
constexpr wire::FieldInfo kCSvcMsgMenuFields[] = {
    wire::field<&CSvcMsgMenu::dialog_type, FieldKind::Int32>(1, "dialog_type"),
    wire::field<&CSvcMsgMenu::menu_key_values, FieldKind::Bytes>(2, "menu_key_values"),
};

// This guid is Fixed32, while the guid of a sound entry below is a Uint32 varint. The number 300
// is 2C 01 00 00 here and AC 02 there, so the two entries cannot swap kinds even if the values are
// compared later.
constexpr wire::FieldInfo kCSvcMsgStopSoundFields[] = {
    wire::field<&CSvcMsgStopSound::guid, FieldKind::Fixed32>(1, "guid"),
};

// The machine id always takes eight bytes, and the process id takes one to five, depending on its
// size.
constexpr wire::FieldInfo kCMsgIPCAddressFields[] = {
    wire::field<&CMsgIPCAddress::computer_guid, FieldKind::Fixed64>(1, "computer_guid"),
    wire::field<&CMsgIPCAddress::process_id, FieldKind::Uint32>(2, "process_id"),
};

// The address is a nested message in the middle of the flags and ids, so a peer can arrive without
// one. The two hearing flags are separate fields, which lets hearing be one-way.
constexpr wire::FieldInfo kCMsgServerPeerFields[] = {
    wire::field<&CMsgServerPeer::player_slot, FieldKind::Int32>(1, "player_slot"),
    wire::field<&CMsgServerPeer::steamid, FieldKind::Fixed64>(2, "steamid"),
    wire::message_field<&CMsgServerPeer::ipc>(3, "ipc"),
    wire::field<&CMsgServerPeer::they_hear_you, FieldKind::Bool>(4, "they_hear_you"),
    wire::field<&CMsgServerPeer::you_hear_them, FieldKind::Bool>(5, "you_hear_them"),
    wire::field<&CMsgServerPeer::is_listenserver_host, FieldKind::Bool>(6, "is_listenserver_host"),
};

// The member name is singular but the message is a list of peers; the path to an address is peer,
// then ipc, then its two ids.
constexpr wire::FieldInfo kCSvcMsgPeerListFields[] = {
    wire::message_field<&CSvcMsgPeerList::peer>(1, "peer"),
};

// messagessize is an Int32, so the wire form allows a negative number, and the entry sets no
// range.
constexpr wire::FieldInfo kCSvcMsgPacketReliableFields[] = {
    wire::field<&CSvcMsgPacketReliable::tick, FieldKind::Int32>(1, "tick"),
    wire::field<&CSvcMsgPacketReliable::messagessize, FieldKind::Int32>(2, "messagessize"),
    wire::field<&CSvcMsgPacketReliable::state, FieldKind::Bool>(3, "state"),
};

// The three counts are independent fields, and nothing in the table holds clients to at most
// slots.
constexpr wire::FieldInfo kCSvcMsgHLTVStatusFields[] = {
    wire::field<&CSvcMsgHLTVStatus::master, FieldKind::String>(1, "master"),
    wire::field<&CSvcMsgHLTVStatus::clients, FieldKind::Int32>(2, "clients"),
    wire::field<&CSvcMsgHLTVStatus::slots, FieldKind::Int32>(3, "slots"),
    wire::field<&CSvcMsgHLTVStatus::proxies, FieldKind::Int32>(4, "proxies"),
};

// A Uint64 varint, unlike the steamid of CMsgServerPeer, which is Fixed64. The same id thus has
// two encodings in this group, and the kind must follow the message and not the meaning of the
// value.
constexpr wire::FieldInfo kCSvcMsgServerSteamIDFields[] = {
    wire::field<&CSvcMsgServerSteamID::steam_id, FieldKind::Uint64>(1, "steam_id"),
};

// Each message describes one section on its own. The table does not join sections, check section
// against total or say whether counting starts at 0 or 1; code that puts data together has to
// settle that, keeping sections of different ticks apart.
constexpr wire::FieldInfo kCSvcMsgFullFrameSplitFields[] = {
    wire::field<&CSvcMsgFullFrameSplit::tick, FieldKind::Int32>(1, "tick"),
    wire::field<&CSvcMsgFullFrameSplit::section, FieldKind::Int32>(2, "section"),
    wire::field<&CSvcMsgFullFrameSplit::total, FieldKind::Int32>(3, "total"),
    wire::field<&CSvcMsgFullFrameSplit::data, FieldKind::Bytes>(4, "data"),
};

// token is Bytes and may hold zero bytes, so treat it by length and not as terminated text.
// details is a String.
constexpr wire::FieldInfo kCSvcMsgRconServerDetailsFields[] = {
    wire::field<&CSvcMsgRconServerDetails::token, FieldKind::Bytes>(1, "token"),
    wire::field<&CSvcMsgRconServerDetails::details, FieldKind::String>(2, "details"),
};

constexpr wire::FieldInfo kCSvcMsgBroadcastCommandFields[] = {
    wire::field<&CSvcMsgBroadcastCommand::cmd, FieldKind::String>(1, "cmd"),
};

// The operator name has its own field and is not implied by mode, so either can be present alone.
constexpr wire::FieldInfo kCSvcMsgHltvFixupOperatorStatusFields[] = {
    wire::field<&CSvcMsgHltvFixupOperatorStatus::mode, FieldKind::Uint32>(1, "mode"),
    wire::field<&CSvcMsgHltvFixupOperatorStatus::override_operator_name, FieldKind::String>(
        2, "override_operator_name"),
};

// The slot is signed and the type id unsigned. A slot of -1 can be sent and takes ten bytes as an
// Int32, while the type id has no negative form.
constexpr wire::FieldInfo kCSvcMsgNextMsgPredictedFields[] = {
    wire::field<&CSvcMsgNextMsgPredicted::predicted_by_player_slot, FieldKind::Int32>(
        1, "predicted_by_player_slot"),
    wire::field<&CSvcMsgNextMsgPredicted::message_type_id, FieldKind::Uint32>(2, "message_type_id"),
};

// The origin parts are Sint32, which is zigzag coded so that small negative numbers stay short: -1
// is sent as 1, 1 as 2 and -64 as 127, one byte each. Read as Int32, that 127 would come out as
// 127 and not -64. The other signed members are plain Int32. From is_sentence (16) on, tags take
// two bytes: sound_resource_id is field 19 with wire type 1, so 99 01 comes before its eight
// bytes.
constexpr wire::FieldInfo kCSvcMsgSoundsSounddataTFields[] = {
    wire::field<&CSvcMsgSoundsSounddataT::origin_x, FieldKind::Sint32>(1, "origin_x"),
    wire::field<&CSvcMsgSoundsSounddataT::origin_y, FieldKind::Sint32>(2, "origin_y"),
    wire::field<&CSvcMsgSoundsSounddataT::origin_z, FieldKind::Sint32>(3, "origin_z"),
    wire::field<&CSvcMsgSoundsSounddataT::volume, FieldKind::Uint32>(4, "volume"),
    wire::field<&CSvcMsgSoundsSounddataT::delay_value, FieldKind::Float>(5, "delay_value"),
    wire::field<&CSvcMsgSoundsSounddataT::sequence_number, FieldKind::Int32>(6, "sequence_number"),
    wire::field<&CSvcMsgSoundsSounddataT::entity_index, FieldKind::Int32>(7, "entity_index"),
    wire::field<&CSvcMsgSoundsSounddataT::channel, FieldKind::Int32>(8, "channel"),
    wire::field<&CSvcMsgSoundsSounddataT::pitch, FieldKind::Int32>(9, "pitch"),
    wire::field<&CSvcMsgSoundsSounddataT::flags, FieldKind::Int32>(10, "flags"),
    wire::field<&CSvcMsgSoundsSounddataT::sound_num, FieldKind::Uint32>(11, "sound_num"),
    wire::field<&CSvcMsgSoundsSounddataT::sound_num_handle, FieldKind::Fixed32>(12, "sound_num_handle"),
    wire::field<&CSvcMsgSoundsSounddataT::speaker_entity, FieldKind::Int32>(13, "speaker_entity"),
    wire::field<&CSvcMsgSoundsSounddataT::random_seed, FieldKind::Int32>(14, "random_seed"),
    wire::field<&CSvcMsgSoundsSounddataT::sound_level, FieldKind::Int32>(15, "sound_level"),
    wire::field<&CSvcMsgSoundsSounddataT::is_sentence, FieldKind::Bool>(16, "is_sentence"),
    wire::field<&CSvcMsgSoundsSounddataT::is_ambient, FieldKind::Bool>(17, "is_ambient"),
    wire::field<&CSvcMsgSoundsSounddataT::guid, FieldKind::Uint32>(18, "guid"),
    wire::field<&CSvcMsgSoundsSounddataT::sound_resource_id, FieldKind::Fixed64>(19, "sound_resource_id"),
};

// reliable_sound stands once beside the list, not in each entry, so it applies to the message as a
// whole.
constexpr wire::FieldInfo kCSvcMsgSoundsFields[] = {
    wire::field<&CSvcMsgSounds::reliable_sound, FieldKind::Bool>(1, "reliable_sound"),
    wire::message_field<&CSvcMsgSounds::sounds>(2, "sounds"),
};

// num_entries is sent beside the data and not derived from it. The table does not compare the two,
// so a reader that walks entity_data has to stop at the end of the bytes as well as at the count.
constexpr wire::FieldInfo kCSvcMsgTempEntitiesFields[] = {
    wire::field<&CSvcMsgTempEntities::reliable, FieldKind::Bool>(1, "reliable"),
    wire::field<&CSvcMsgTempEntities::num_entries, FieldKind::Int32>(2, "num_entries"),
    wire::field<&CSvcMsgTempEntities::entity_data, FieldKind::Bytes>(3, "entity_data"),
};

// The rate is the one Float among Int32 fields. A rate of 0.5 arrives as tag 3D, which is (7 << 3)
// | 5, and then 00 00 00 3F.
constexpr wire::FieldInfo kCSvcMsgHltvReplayFields[] = {
    wire::field<&CSvcMsgHltvReplay::delay, FieldKind::Int32>(1, "delay"),
    wire::field<&CSvcMsgHltvReplay::primary_target, FieldKind::Int32>(2, "primary_target"),
    wire::field<&CSvcMsgHltvReplay::replay_stop_at, FieldKind::Int32>(3, "replay_stop_at"),
    wire::field<&CSvcMsgHltvReplay::replay_start_at, FieldKind::Int32>(4, "replay_start_at"),
    wire::field<&CSvcMsgHltvReplay::replay_slowdown_begin, FieldKind::Int32>(5, "replay_slowdown_begin"),
    wire::field<&CSvcMsgHltvReplay::replay_slowdown_end, FieldKind::Int32>(6, "replay_slowdown_end"),
    wire::field<&CSvcMsgHltvReplay::replay_slowdown_rate, FieldKind::Float>(7, "replay_slowdown_rate"),
    wire::field<&CSvcMsgHltvReplay::reason, FieldKind::Int32>(8, "reason"),
};

}  // namespace

// As the tables are constinit, an entry that cannot be evaluated at compile time stops the build
// instead of failing at run time.
constinit const wire::MessageTable CSvcMsgSetPause::kTable =
    wire::make_table<CSvcMsgSetPause>("CSVCMsg_SetPause", kCSvcMsgSetPauseFields);
constinit const wire::MessageTable CSvcMsgVoiceInit::kTable =
    wire::make_table<CSvcMsgVoiceInit>("CSVCMsg_VoiceInit", kCSvcMsgVoiceInitFields);
constinit const wire::MessageTable CSvcMsgPrint::kTable =
    wire::make_table<CSvcMsgPrint>("CSVCMsg_Print", kCSvcMsgPrintFields);
constinit const wire::MessageTable CSvcMsgSetView::kTable =
    wire::make_table<CSvcMsgSetView>("CSVCMsg_SetView", kCSvcMsgSetViewFields);
constinit const wire::MessageTable CSvcMsgCmdKeyValues::kTable =
    wire::make_table<CSvcMsgCmdKeyValues>("CSVCMsg_CmdKeyValues", kCSvcMsgCmdKeyValuesFields);
constinit const wire::MessageTable CSvcMsgSplitScreen::kTable =
    wire::make_table<CSvcMsgSplitScreen>("CSVCMsg_SplitScreen", kCSvcMsgSplitScreenFields);
constinit const wire::MessageTable CSvcMsgPrefetch::kTable =
    wire::make_table<CSvcMsgPrefetch>("CSVCMsg_Prefetch", kCSvcMsgPrefetchFields);
constinit const wire::MessageTable CSvcMsgGetCvarValue::kTable =
    wire::make_table<CSvcMsgGetCvarValue>("CSVCMsg_GetCvarValue", kCSvcMsgGetCvarValueFields);
constinit const wire::MessageTable CSvcMsgMenu::kTable =
    wire::make_table<CSvcMsgMenu>("CSVCMsg_Menu", kCSvcMsgMenuFields);
constinit const wire::MessageTable CSvcMsgStopSound::kTable =
    wire::make_table<CSvcMsgStopSound>("CSVCMsg_StopSound", kCSvcMsgStopSoundFields);
// This name and CMsgServerPeer have no CSVCMsg_ prefix: both are parts used inside the peer list.
constinit const wire::MessageTable CMsgIPCAddress::kTable =
    wire::make_table<CMsgIPCAddress>("CMsgIPCAddress", kCMsgIPCAddressFields);
constinit const wire::MessageTable CMsgServerPeer::kTable =
    wire::make_table<CMsgServerPeer>("CMsgServerPeer", kCMsgServerPeerFields);
constinit const wire::MessageTable CSvcMsgPeerList::kTable =
    wire::make_table<CSvcMsgPeerList>("CSVCMsg_PeerList", kCSvcMsgPeerListFields);
constinit const wire::MessageTable CSvcMsgPacketReliable::kTable =
    wire::make_table<CSvcMsgPacketReliable>("CSVCMsg_PacketReliable", kCSvcMsgPacketReliableFields);
constinit const wire::MessageTable CSvcMsgHLTVStatus::kTable =
    wire::make_table<CSvcMsgHLTVStatus>("CSVCMsg_HLTVStatus", kCSvcMsgHLTVStatusFields);
constinit const wire::MessageTable CSvcMsgServerSteamID::kTable =
    wire::make_table<CSvcMsgServerSteamID>("CSVCMsg_ServerSteamID", kCSvcMsgServerSteamIDFields);
constinit const wire::MessageTable CSvcMsgFullFrameSplit::kTable =
    wire::make_table<CSvcMsgFullFrameSplit>("CSVCMsg_FullFrameSplit", kCSvcMsgFullFrameSplitFields);
constinit const wire::MessageTable CSvcMsgRconServerDetails::kTable =
    wire::make_table<CSvcMsgRconServerDetails>("CSVCMsg_RconServerDetails", kCSvcMsgRconServerDetailsFields);
// The game's name has a second underscore, before Command, which the struct name drops. Keep the
// string as it is.
constinit const wire::MessageTable CSvcMsgBroadcastCommand::kTable =
    wire::make_table<CSvcMsgBroadcastCommand>("CSVCMsg_Broadcast_Command", kCSvcMsgBroadcastCommandFields);
constinit const wire::MessageTable CSvcMsgHltvFixupOperatorStatus::kTable =
    wire::make_table<CSvcMsgHltvFixupOperatorStatus>(
        "CSVCMsg_HltvFixupOperatorStatus", kCSvcMsgHltvFixupOperatorStatusFields);
constinit const wire::MessageTable CSvcMsgNextMsgPredicted::kTable =
    wire::make_table<CSvcMsgNextMsgPredicted>("CSVCMsg_NextMsgPredicted", kCSvcMsgNextMsgPredictedFields);
// The name after the dot is the nested type's name in the game's schema, so an error inside one
// sound entry can be told from one in the outer CSVCMsg_Sounds.
constinit const wire::MessageTable CSvcMsgSoundsSounddataT::kTable =
    wire::make_table<CSvcMsgSoundsSounddataT>("CSVCMsg_Sounds.sounddata_t", kCSvcMsgSoundsSounddataTFields);
constinit const wire::MessageTable CSvcMsgSounds::kTable =
    wire::make_table<CSvcMsgSounds>("CSVCMsg_Sounds", kCSvcMsgSoundsFields);
constinit const wire::MessageTable CSvcMsgTempEntities::kTable =
    wire::make_table<CSvcMsgTempEntities>("CSVCMsg_TempEntities", kCSvcMsgTempEntitiesFields);
// The array above is visible only in this source file, so a new message's array and its kTable
// definition have to be added here together.
constinit const wire::MessageTable CSvcMsgHltvReplay::kTable =
    wire::make_table<CSvcMsgHltvReplay>("CSVCMsg_HltvReplay", kCSvcMsgHltvReplayFields);

}  // namespace tessel::proto
