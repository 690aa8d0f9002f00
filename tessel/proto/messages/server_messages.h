// Server messages that carry game state (server info, classes, serializers, entities,
// string tables, event lists, user commands), as plain structs with field tables.
// String and bytes values borrow from the decoded input (see wire::ProtoBytes).
// The comment above each struct is the game's message name, which error trails show.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "tessel/proto/messages/network_base_messages.h"
#include "tessel/proto/wire/message_table.h"

namespace tessel::proto {

// SVC_Messages: the game's numbers under the game's own enumerator names, unscoped as the game's
// are, so each name is the type number its packet message carries.
enum SVC_Messages : uint32_t {
  // The numbers run without a hole from 40 to 63, so a value in that span has an enumerator here.
  svc_ServerInfo = 40,
  svc_FlattenedSerializer = 41,
  svc_ClassInfo = 42,
  svc_SetPause = 43,
  svc_CreateStringTable = 44,
  svc_UpdateStringTable = 45,
  svc_VoiceInit = 46,
  svc_VoiceData = 47,
  svc_Print = 48,
  svc_Sounds = 49,
  svc_SetView = 50,
  svc_ClearAllStringTables = 51,
  svc_CmdKeyValues = 52,
  svc_BSPDecal = 53,
  svc_SplitScreen = 54,
  svc_PacketEntities = 55,
  svc_Prefetch = 56,
  svc_Menu = 57,
  svc_GetCvarValue = 58,
  svc_StopSound = 59,
  svc_PeerList = 60,
  svc_PacketReliable = 61,
  svc_HLTVStatus = 62,
  svc_ServerSteamID = 63,
  // The gap before this value, 64 to 69, and the missing 73 below mean that a check against the
  // first and last enumerator does not prove a number is named here. For example, 66 and 73 lie
  // inside the range but match nothing.
  svc_FullFrameSplit = 70,
  svc_RconServerDetails = 71,
  svc_UserMessage = 72,
  // The outer type number selects this message, while the kind of the wrapped message is a second
  // number, msg_type in CSvcMsgUserMessage. The two numberings must not be mixed.
  svc_Broadcast_Command = 74,
  svc_HltvFixupOperatorStatus = 75,
  svc_UserCmds = 76,
  svc_NextMsgPredicted = 77,
};

// CSVCMsg_ServerInfo
struct CSvcMsgServerInfo {
  // Each scalar is optional so that a field missing from the message can be told from one sent as
  // 0 or false. Dereferencing without a has_value check is undefined behaviour when the sender
  // left it out.
  std::optional<int32_t> protocol;
  std::optional<int32_t> server_count;
  std::optional<bool> is_dedicated;
  std::optional<bool> is_hltv;
  std::optional<int32_t> c_os;
  std::optional<int32_t> max_clients;
  std::optional<int32_t> max_classes;
  // The default is not applied by the member: a fresh struct holds nullopt. A reader that wants it
  // has to supply it, for instance with value_or(-1), since slot 0 is a different answer from no
  // slot.
  std::optional<int32_t> player_slot;  // default -1
  std::optional<float> tick_interval;
  // Because the bytes are borrowed, the buffer passed to decode has to outlive this struct and any
  // view taken from it. Copy the text out before the buffer is reused.
  std::optional<wire::ProtoBytes> game_dir;
  std::optional<wire::ProtoBytes> map_name;
  std::optional<wire::ProtoBytes> sky_name;
  std::optional<wire::ProtoBytes> host_name;
  std::optional<wire::ProtoBytes> addon_name;
  // std::optional stores the message in place and needs its complete type, which is why
  // network_base_messages.h is included rather than forward declaring the struct.
  std::optional<CSvcMsgGameSessionConfiguration> game_session_config;
  std::optional<wire::ProtoBytes> game_session_manifest;
  // Receives the tags that the struct's table does not declare, so a field added by a newer game
  // does not stop the rest from being read.
  wire::UnknownFields unknown_fields;
  // Only declared here, with one definition outside the class. A new member also needs a row in
  // that table, otherwise decoding has nowhere to put the value and the member stays empty.
  static const wire::MessageTable kTable;
};

// CSVCMsg_ClassInfo.class_t
struct CSvcMsgClassInfoClassT {
  std::optional<int32_t> class_id;
  std::optional<wire::ProtoBytes> class_name;
  wire::UnknownFields unknown_fields;
  static const wire::MessageTable kTable;
};

// CSVCMsg_ClassInfo
struct CSvcMsgClassInfo {
  std::optional<bool> create_on_client;
  // A repeated field is a plain vector, so a message without entries and one where the field was
  // left out look the same: both are empty.
  std::vector<CSvcMsgClassInfoClassT> classes;
  wire::UnknownFields unknown_fields;
  static const wire::MessageTable kTable;
};

// CSVCMsg_ClearAllStringTables
struct CSvcMsgClearAllStringTables {
  std::optional<wire::ProtoBytes> mapname;
  std::optional<bool> create_tables_skipped;
  wire::UnknownFields unknown_fields;
  static const wire::MessageTable kTable;
};

// CSVCMsg_PacketEntities.alternate_baseline_t
struct CSvcMsgPacketEntitiesAlternateBaselineT {
  // Each entry pairs one entity with the baseline chosen for it. Index 0 is a value like any
  // other, so test for presence and not for zero.
  std::optional<int32_t> entity_index;
  std::optional<int32_t> baseline_index;
  wire::UnknownFields unknown_fields;
  static const wire::MessageTable kTable;
};

// CSVCMsg_PacketEntities.non_transmitted_entities_t
struct CSvcMsgPacketEntitiesNonTransmittedEntitiesT {
  std::optional<int32_t> header_count;
  // Kept as an undecoded payload. Nothing in this struct ties its length to header_count, so code
  // that unpacks it has to check its bounds while reading.
  std::optional<wire::ProtoBytes> data;
  wire::UnknownFields unknown_fields;
  static const wire::MessageTable kTable;
};

// CSVCMsg_PacketEntities.outofpvs_entity_updates_t
struct CSvcMsgPacketEntitiesOutofpvsEntityUpdatesT {
  std::optional<int32_t> count;
  // Like the payload above, these are raw bytes whose entry count travels separately, so count
  // must not be taken as a byte length.
  std::optional<wire::ProtoBytes> data;
  wire::UnknownFields unknown_fields;
  static const wire::MessageTable kTable;
};

// CSVCMsg_PacketEntities
struct CSvcMsgPacketEntities {
  std::optional<int32_t> max_entries;
  std::optional<int32_t> updated_entries;
  std::optional<bool> legacy_is_delta;
  std::optional<bool> update_baseline;
  std::optional<int32_t> baseline;
  // Absent and 0 are distinct here, which matters to code that decides whether this packet builds
  // on an earlier state.
  std::optional<int32_t> delta_from;
  // The packed entity changes stay as bytes at this level. Reading them needs the serializers and
  // classes from other messages, so it cannot happen during the Protobuf decode.
  std::optional<wire::ProtoBytes> entity_data;
  std::optional<bool> pending_full_frame;
  std::optional<uint32_t> active_spawngroup_handle;
  std::optional<uint32_t> max_spawngroup_creationsequence;
  std::optional<uint32_t> last_cmd_number_executed;
  std::optional<uint32_t> server_tick;
  std::optional<wire::ProtoBytes> serialized_entities;
  // The element type is defined above because it is held by value. Move such helper structs along
  // with this one if the order of the header changes.
  std::vector<CSvcMsgPacketEntitiesAlternateBaselineT> alternate_baselines;
  std::optional<uint32_t> has_pvs_vis_bits_deprecated;
  std::optional<int32_t> last_cmd_number_recv_delta;
  std::optional<CSvcMsgPacketEntitiesNonTransmittedEntitiesT> non_transmitted_entities;
  std::optional<uint32_t> cq_starved_command_ticks;
  std::optional<uint32_t> cq_discarded_command_ticks;
  // A repeated scalar: elements are plain int32_t without their own presence, so an entry of 0 was
  // sent as an entry.
  std::vector<int32_t> cmd_recv_status;
  std::optional<CSvcMsgPacketEntitiesOutofpvsEntityUpdatesT> outofpvs_entity_updates;
  std::optional<wire::ProtoBytes> dev_padding;
  wire::UnknownFields unknown_fields;
  static const wire::MessageTable kTable;
};

// ProtoFlattenedSerializer_t
struct ProtoFlattenedSerializerT {
  // Names in the serializer messages are integers that index CSvcMsgFlattenedSerializer::symbols.
  // Symbol 0 is valid, so an absent name has to be detected through has_value.
  std::optional<int32_t> serializer_name_sym;
  std::optional<int32_t> serializer_version;
  // Positions in the shared fields list of CSvcMsgFlattenedSerializer, in the order the serializer
  // uses them. With {0, 2} the serializer has the first and the third entry. Several serializers
  // can point at the same entry.
  std::vector<int32_t> fields_index;
  wire::UnknownFields unknown_fields;
  static const wire::MessageTable kTable;
};

// ProtoFlattenedSerializerField_t.polymorphic_field_t
struct ProtoFlattenedSerializerFieldTPolymorphicFieldT {
  std::optional<int32_t> polymorphic_field_serializer_name_sym;
  std::optional<int32_t> polymorphic_field_serializer_version;
  wire::UnknownFields unknown_fields;
  static const wire::MessageTable kTable;
};

// ProtoFlattenedSerializerField_t
struct ProtoFlattenedSerializerFieldT {
  std::optional<int32_t> var_type_sym;
  std::optional<int32_t> var_name_sym;
  std::optional<int32_t> bit_count;
  // An absent bound differs from a bound of 0.0, so code that sets up a quantized float must not
  // collapse the two before choosing its range.
  std::optional<float> low_value;
  std::optional<float> high_value;
  std::optional<int32_t> encode_flags;
  // Together with the version below, this names the nested serializer by the same pair that
  // ProtoFlattenedSerializerT carries. The name alone is not enough when versions differ.
  std::optional<int32_t> field_serializer_name_sym;
  std::optional<int32_t> field_serializer_version;
  std::optional<int32_t> send_node_sym;
  std::optional<int32_t> var_encoder_sym;
  // Further serializers the field can hold, each again given as a name symbol and a version. Empty
  // for an ordinary field.
  std::vector<ProtoFlattenedSerializerFieldTPolymorphicFieldT> polymorphic_types;
  std::optional<int32_t> var_serializer_sym;
  wire::UnknownFields unknown_fields;
  static const wire::MessageTable kTable;
};

// CSVCMsg_FlattenedSerializer
struct CSvcMsgFlattenedSerializer {
  std::vector<ProtoFlattenedSerializerT> serializers;
  // The string pool behind the *_sym members. Decoding does not check those indexes against its
  // size, so the consumer has to do so before a lookup.
  std::vector<wire::ProtoBytes> symbols;
  std::vector<ProtoFlattenedSerializerFieldT> fields;
  wire::UnknownFields unknown_fields;
  static const wire::MessageTable kTable;
};

// CSVCMsg_CreateStringTable
struct CSvcMsgCreateStringTable {
  std::optional<wire::ProtoBytes> name;
  std::optional<int32_t> num_entries;
  std::optional<bool> user_data_fixed_size;
  std::optional<int32_t> user_data_size;
  std::optional<int32_t> user_data_size_bits;
  std::optional<int32_t> flags;
  // Held exactly as received. When data_compressed is set, the bytes have to be unpacked before
  // entries are read, and uncompressed_size gives the size expected afterwards.
  std::optional<wire::ProtoBytes> string_data;
  std::optional<int32_t> uncompressed_size;
  std::optional<bool> data_compressed;
  std::optional<bool> using_varint_bitcounts;
  wire::UnknownFields unknown_fields;
  static const wire::MessageTable kTable;
};

// CSVCMsg_UpdateStringTable
struct CSvcMsgUpdateStringTable {
  // Updates name their table by number, yet CSvcMsgCreateStringTable carries no id. The reader
  // therefore numbers tables in the order they are created, and skipping one creation would shift
  // every later id.
  std::optional<int32_t> table_id;
  std::optional<int32_t> num_changed_entries;
  std::optional<wire::ProtoBytes> string_data;
  wire::UnknownFields unknown_fields;
  static const wire::MessageTable kTable;
};

// CSVCMsg_GameEventList.key_t
struct CSvcMsgGameEventListKeyT {
  std::optional<int32_t> type;
  std::optional<wire::ProtoBytes> name;
  wire::UnknownFields unknown_fields;
  static const wire::MessageTable kTable;
};

// CSVCMsg_GameEventList.descriptor_t
struct CSvcMsgGameEventListDescriptorT {
  std::optional<int32_t> eventid;
  std::optional<wire::ProtoBytes> name;
  // The keys describe the values of one event. An event without keys simply leaves this empty.
  std::vector<CSvcMsgGameEventListKeyT> keys;
  wire::UnknownFields unknown_fields;
  static const wire::MessageTable kTable;
};

// CSVCMsg_GameEventList
struct CSvcMsgGameEventList {
  std::vector<CSvcMsgGameEventListDescriptorT> descriptors;
  wire::UnknownFields unknown_fields;
  static const wire::MessageTable kTable;
};

// CMsgServerUserCmd
struct CMsgServerUserCmd {
  // The full command, itself a Protobuf message that needs a second decode, for instance into
  // CSGOUserCmdPb or the reduced FullCsgoUserCmdPb.
  std::optional<wire::ProtoBytes> data;
  std::optional<int32_t> cmd_number;
  std::optional<int32_t> player_slot;  // default -1
  std::optional<int32_t> server_tick_executed;
  std::optional<int32_t> client_tick;
  // The delta form, to be decoded as DeltaCsgoUserCmdPb. It can hold explicit-default markers,
  // which the tables of the full command reject, so the two payloads are not interchangeable.
  std::optional<wire::ProtoBytes> delta_data;
  wire::UnknownFields unknown_fields;
  static const wire::MessageTable kTable;
};

// CSVCMsg_UserCommands
struct CSvcMsgUserCommands {
  std::vector<CMsgServerUserCmd> commands;
  wire::UnknownFields unknown_fields;
  static const wire::MessageTable kTable;
};

// CSVCMsg_UserMessage
struct CSvcMsgUserMessage {
  std::optional<int32_t> msg_type;
  std::optional<wire::ProtoBytes> msg_data;
  std::optional<int32_t> passthrough;
  wire::UnknownFields unknown_fields;
  static const wire::MessageTable kTable;
};

// CMsgVoiceAudio
struct CMsgVoiceAudio {
  // Stored as a plain int32_t, so a number outside the enum survives decoding. The default has to
  // be supplied by the reader.
  std::optional<int32_t> format;  // VoiceDataFormat_t, default VOICEDATA_FORMAT_STEAM
  std::optional<wire::ProtoBytes> voice_data;
  std::optional<int32_t> sequence_bytes;
  std::optional<uint32_t> section_number;
  std::optional<uint32_t> sample_rate;
  std::optional<uint32_t> uncompressed_sample_offset;
  std::optional<uint32_t> num_packets;
  // Sent independently of num_packets, so the two can disagree. Use the size of this vector when
  // walking it.
  std::vector<uint32_t> packet_offsets;
  std::optional<float> voice_level;
  wire::UnknownFields unknown_fields;
  static const wire::MessageTable kTable;
};

// CSVCMsg_VoiceData
struct CSvcMsgVoiceData {
  std::optional<CMsgVoiceAudio> audio;
  // Absent stands for -1, and reading it as 0 would credit the audio to client 0.
  std::optional<int32_t> client;  // default -1
  std::optional<bool> proximity;
  std::optional<uint64_t> xuid;
  std::optional<int32_t> audible_mask;
  std::optional<uint32_t> tick;
  std::optional<int32_t> passthrough;
  wire::UnknownFields unknown_fields;
  static const wire::MessageTable kTable;
};

}  // namespace tessel::proto
