/*
 * Describes the main server messages as constant data, so that generic code can decode them
 * without a hand-written parser for each type. Every message has two parts: a file-local array
 * whose entries join a protobuf field number, a wire kind, a C++ member and a printable name, and
 * a public kTable that make_table builds from that array. Nested messages get their own pair, and
 * a parent reaches them through message_field. The arrays come first because the kTable
 * definitions further down use them in constant expressions. A new field needs its member in the
 * struct and an entry here, with number and kind matching what the sender writes.
 */
#include "tessel/proto/messages/server_messages.h"

namespace tessel::proto {
namespace {

using wire::FieldKind;

// Field numbers are wire identifiers, not positions: there are no entries for 5, 7, 8 and 9, and
// closing those gaps would attach values to the wrong members. Protobuf builds a key as number * 8
// + wire type, so tick_interval, a 4-byte Float with wire type 5, arrives under 13 * 8 + 5 = 109,
// or 0x6D. Changing its kind to an integer would make the reader expect a varint instead of those
// four bytes.
constexpr wire::FieldInfo kCSvcMsgServerInfoFields[] = {
    wire::field<&CSvcMsgServerInfo::protocol, FieldKind::Int32>(1, "protocol"),
    wire::field<&CSvcMsgServerInfo::server_count, FieldKind::Int32>(2, "server_count"),
    wire::field<&CSvcMsgServerInfo::is_dedicated, FieldKind::Bool>(3, "is_dedicated"),
    wire::field<&CSvcMsgServerInfo::is_hltv, FieldKind::Bool>(4, "is_hltv"),
    wire::field<&CSvcMsgServerInfo::c_os, FieldKind::Int32>(6, "c_os"),
    wire::field<&CSvcMsgServerInfo::max_clients, FieldKind::Int32>(10, "max_clients"),
    wire::field<&CSvcMsgServerInfo::max_classes, FieldKind::Int32>(11, "max_classes"),
    wire::field<&CSvcMsgServerInfo::player_slot, FieldKind::Int32>(12, "player_slot"),
    wire::field<&CSvcMsgServerInfo::tick_interval, FieldKind::Float>(13, "tick_interval"),
    wire::field<&CSvcMsgServerInfo::game_dir, FieldKind::String>(14, "game_dir"),
    wire::field<&CSvcMsgServerInfo::map_name, FieldKind::String>(15, "map_name"),
    wire::field<&CSvcMsgServerInfo::sky_name, FieldKind::String>(16, "sky_name"),
    wire::field<&CSvcMsgServerInfo::host_name, FieldKind::String>(17, "host_name"),
    wire::field<&CSvcMsgServerInfo::addon_name, FieldKind::String>(18, "addon_name"),
    wire::message_field<&CSvcMsgServerInfo::game_session_config>(19, "game_session_config"),
    wire::field<&CSvcMsgServerInfo::game_session_manifest, FieldKind::Bytes>(20, "game_session_manifest"),
};

// Number 2 has no entry, so class_name stays at 3. Its key on the wire is 3 * 8 + 2 = 26 (0x1A),
// where 2 is the wire type for length-prefixed data.
constexpr wire::FieldInfo kCSvcMsgClassInfoClassTFields[] = {
    wire::field<&CSvcMsgClassInfoClassT::class_id, FieldKind::Int32>(1, "class_id"),
    wire::field<&CSvcMsgClassInfoClassT::class_name, FieldKind::String>(3, "class_name"),
};

// message_field takes no FieldKind: the nested type follows from the member pointer. In the
// encoding, a nested message is a length followed by that many bytes, which are then read as
// fields with their own numbering, so number 1 inside a class entry is class_id and not
// create_on_client.
constexpr wire::FieldInfo kCSvcMsgClassInfoFields[] = {
    wire::field<&CSvcMsgClassInfo::create_on_client, FieldKind::Bool>(1, "create_on_client"),
    wire::message_field<&CSvcMsgClassInfo::classes>(2, "classes"),
};

// Another gap: create_tables_skipped is 3, with no entry for 2.
constexpr wire::FieldInfo kCSvcMsgClearAllStringTablesFields[] = {
    wire::field<&CSvcMsgClearAllStringTables::mapname, FieldKind::String>(1, "mapname"),
    wire::field<&CSvcMsgClearAllStringTables::create_tables_skipped, FieldKind::Bool>(
        3, "create_tables_skipped"),
};

// Both values are Int32, which is a plain varint. A negative one is sign-extended to 64 bits and
// takes ten bytes, so a long encoding here is not by itself an error.
constexpr wire::FieldInfo kCSvcMsgPacketEntitiesAlternateBaselineTFields[] = {
    wire::field<&CSvcMsgPacketEntitiesAlternateBaselineT::entity_index, FieldKind::Int32>(1, "entity_index"),
    wire::field<&CSvcMsgPacketEntitiesAlternateBaselineT::baseline_index, FieldKind::Int32>(
        2, "baseline_index"),
};

// The count and the bytes travel as separate fields, and the table does not relate them. Code that
// unpacks data must check header_count against the bytes that are really there.
constexpr wire::FieldInfo kCSvcMsgPacketEntitiesNonTransmittedEntitiesTFields[] = {
    wire::field<&CSvcMsgPacketEntitiesNonTransmittedEntitiesT::header_count, FieldKind::Int32>(
        1, "header_count"),
    wire::field<&CSvcMsgPacketEntitiesNonTransmittedEntitiesT::data, FieldKind::Bytes>(2, "data"),
};

// Same layout as the array above, but the member at number 1 is count instead of header_count. The
// struct types differ too, so the entries cannot be shared between the two messages.
constexpr wire::FieldInfo kCSvcMsgPacketEntitiesOutofpvsEntityUpdatesTFields[] = {
    wire::field<&CSvcMsgPacketEntitiesOutofpvsEntityUpdatesT::count, FieldKind::Int32>(1, "count"),
    wire::field<&CSvcMsgPacketEntitiesOutofpvsEntityUpdatesT::data, FieldKind::Bytes>(2, "data"),
};

// Entries run to 23 with gaps at 14 and 18, then jump to 999. Kinds matter as much as numbers:
// last_cmd_number_recv_delta is Sint32, which protobuf zigzag-encodes so small negatives stay
// short (-1 is sent as 1, 1 as 2, -2 as 3). Read as Uint32, a byte of 3 would give 3 instead of
// -2. cmd_recv_status is packed as well: the values -1, 0, 2 arrive as B2 01 03 01 00 04, that is
// a two-byte key for field 22, the length 3, then three zigzag values. For dev_padding, the key is
// 999 * 8 + 2 = 7994, sent as BA 3E.
constexpr wire::FieldInfo kCSvcMsgPacketEntitiesFields[] = {
    wire::field<&CSvcMsgPacketEntities::max_entries, FieldKind::Int32>(1, "max_entries"),
    wire::field<&CSvcMsgPacketEntities::updated_entries, FieldKind::Int32>(2, "updated_entries"),
    wire::field<&CSvcMsgPacketEntities::legacy_is_delta, FieldKind::Bool>(3, "legacy_is_delta"),
    wire::field<&CSvcMsgPacketEntities::update_baseline, FieldKind::Bool>(4, "update_baseline"),
    wire::field<&CSvcMsgPacketEntities::baseline, FieldKind::Int32>(5, "baseline"),
    wire::field<&CSvcMsgPacketEntities::delta_from, FieldKind::Int32>(6, "delta_from"),
    wire::field<&CSvcMsgPacketEntities::entity_data, FieldKind::Bytes>(7, "entity_data"),
    wire::field<&CSvcMsgPacketEntities::pending_full_frame, FieldKind::Bool>(8, "pending_full_frame"),
    wire::field<&CSvcMsgPacketEntities::active_spawngroup_handle, FieldKind::Uint32>(
        9, "active_spawngroup_handle"),
    wire::field<&CSvcMsgPacketEntities::max_spawngroup_creationsequence, FieldKind::Uint32>(
        10, "max_spawngroup_creationsequence"),
    wire::field<&CSvcMsgPacketEntities::last_cmd_number_executed, FieldKind::Uint32>(
        11, "last_cmd_number_executed"),
    wire::field<&CSvcMsgPacketEntities::server_tick, FieldKind::Uint32>(12, "server_tick"),
    wire::field<&CSvcMsgPacketEntities::serialized_entities, FieldKind::Bytes>(13, "serialized_entities"),
    wire::message_field<&CSvcMsgPacketEntities::alternate_baselines>(15, "alternate_baselines"),
    wire::field<&CSvcMsgPacketEntities::has_pvs_vis_bits_deprecated, FieldKind::Uint32>(
        16, "has_pvs_vis_bits_deprecated"),
    wire::field<&CSvcMsgPacketEntities::last_cmd_number_recv_delta, FieldKind::Sint32>(
        17, "last_cmd_number_recv_delta"),
    wire::message_field<&CSvcMsgPacketEntities::non_transmitted_entities>(19, "non_transmitted_entities"),
    wire::field<&CSvcMsgPacketEntities::cq_starved_command_ticks, FieldKind::Uint32>(
        20, "cq_starved_command_ticks"),
    wire::field<&CSvcMsgPacketEntities::cq_discarded_command_ticks, FieldKind::Uint32>(
        21, "cq_discarded_command_ticks"),
    wire::packed_field<&CSvcMsgPacketEntities::cmd_recv_status, FieldKind::Sint32>(22, "cmd_recv_status"),
    wire::message_field<&CSvcMsgPacketEntities::outofpvs_entity_updates>(23, "outofpvs_entity_updates"),
    wire::field<&CSvcMsgPacketEntities::dev_padding, FieldKind::Bytes>(999, "dev_padding"),
};

// Names appear here as Int32 symbol numbers instead of text. Of the four serializer arrays, only
// the one for CSvcMsgFlattenedSerializer has a String entry, symbols.
constexpr wire::FieldInfo kProtoFlattenedSerializerTFields[] = {
    wire::field<&ProtoFlattenedSerializerT::serializer_name_sym, FieldKind::Int32>(1, "serializer_name_sym"),
    wire::field<&ProtoFlattenedSerializerT::serializer_version, FieldKind::Int32>(2, "serializer_version"),
    wire::field<&ProtoFlattenedSerializerT::fields_index, FieldKind::Int32>(3, "fields_index"),
};

// Repeats the name and version pair of the serializer array above, also at numbers 1 and 2. A name
// symbol alone leaves the version open, so code comparing serializers should look at both.
constexpr wire::FieldInfo kProtoFlattenedSerializerFieldTPolymorphicFieldTFields[] = {
    wire::field<&ProtoFlattenedSerializerFieldTPolymorphicFieldT::polymorphic_field_serializer_name_sym, FieldKind::Int32>(
        1, "polymorphic_field_serializer_name_sym"),
    wire::field<&ProtoFlattenedSerializerFieldTPolymorphicFieldT::polymorphic_field_serializer_version, FieldKind::Int32>(
        2, "polymorphic_field_serializer_version"),
};

// low_value and high_value are Float, so they arrive as four fixed bytes each, while bit_count and
// encode_flags next to them are varints. The name and version pair sits at 7 and 8 here, not at 1
// and 2 as in the two arrays above. polymorphic_types is nested, so its entries are decoded with
// their own numbers and cannot collide with var_type_sym at 1.
constexpr wire::FieldInfo kProtoFlattenedSerializerFieldTFields[] = {
    wire::field<&ProtoFlattenedSerializerFieldT::var_type_sym, FieldKind::Int32>(1, "var_type_sym"),
    wire::field<&ProtoFlattenedSerializerFieldT::var_name_sym, FieldKind::Int32>(2, "var_name_sym"),
    wire::field<&ProtoFlattenedSerializerFieldT::bit_count, FieldKind::Int32>(3, "bit_count"),
    wire::field<&ProtoFlattenedSerializerFieldT::low_value, FieldKind::Float>(4, "low_value"),
    wire::field<&ProtoFlattenedSerializerFieldT::high_value, FieldKind::Float>(5, "high_value"),
    wire::field<&ProtoFlattenedSerializerFieldT::encode_flags, FieldKind::Int32>(6, "encode_flags"),
    wire::field<&ProtoFlattenedSerializerFieldT::field_serializer_name_sym, FieldKind::Int32>(
        7, "field_serializer_name_sym"),
    wire::field<&ProtoFlattenedSerializerFieldT::field_serializer_version, FieldKind::Int32>(
        8, "field_serializer_version"),
    wire::field<&ProtoFlattenedSerializerFieldT::send_node_sym, FieldKind::Int32>(9, "send_node_sym"),
    wire::field<&ProtoFlattenedSerializerFieldT::var_encoder_sym, FieldKind::Int32>(10, "var_encoder_sym"),
    wire::message_field<&ProtoFlattenedSerializerFieldT::polymorphic_types>(11, "polymorphic_types"),
    wire::field<&ProtoFlattenedSerializerFieldT::var_serializer_sym, FieldKind::Int32>(
        12, "var_serializer_sym"),
};

// Serializers, symbols and fields are sibling lists in one message. Protobuf does not promise that
// fields arrive in number order, so links between the lists should be followed after the whole
// message is decoded, not while it is being read.
constexpr wire::FieldInfo kCSvcMsgFlattenedSerializerFields[] = {
    wire::message_field<&CSvcMsgFlattenedSerializer::serializers>(1, "serializers"),
    wire::field<&CSvcMsgFlattenedSerializer::symbols, FieldKind::String>(2, "symbols"),
    wire::message_field<&CSvcMsgFlattenedSerializer::fields>(3, "fields"),
};

// string_data is delivered exactly as sent: data_compressed and uncompressed_size are described as
// ordinary fields, and the table does not act on them. A consumer has to look at the flag before
// parsing the bytes, and treat the size as a claim by the sender when allocating memory.
constexpr wire::FieldInfo kCSvcMsgCreateStringTableFields[] = {
    wire::field<&CSvcMsgCreateStringTable::name, FieldKind::String>(1, "name"),
    wire::field<&CSvcMsgCreateStringTable::num_entries, FieldKind::Int32>(2, "num_entries"),
    wire::field<&CSvcMsgCreateStringTable::user_data_fixed_size, FieldKind::Bool>(3, "user_data_fixed_size"),
    wire::field<&CSvcMsgCreateStringTable::user_data_size, FieldKind::Int32>(4, "user_data_size"),
    wire::field<&CSvcMsgCreateStringTable::user_data_size_bits, FieldKind::Int32>(5, "user_data_size_bits"),
    wire::field<&CSvcMsgCreateStringTable::flags, FieldKind::Int32>(6, "flags"),
    wire::field<&CSvcMsgCreateStringTable::string_data, FieldKind::Bytes>(7, "string_data"),
    wire::field<&CSvcMsgCreateStringTable::uncompressed_size, FieldKind::Int32>(8, "uncompressed_size"),
    wire::field<&CSvcMsgCreateStringTable::data_compressed, FieldKind::Bool>(9, "data_compressed"),
    wire::field<&CSvcMsgCreateStringTable::using_varint_bitcounts, FieldKind::Bool>(
        10, "using_varint_bitcounts"),
};

// string_data is number 3 here but 7 in the create message, and there are no compression or layout
// fields. A reader of updates therefore cannot learn those settings from this message itself.
constexpr wire::FieldInfo kCSvcMsgUpdateStringTableFields[] = {
    wire::field<&CSvcMsgUpdateStringTable::table_id, FieldKind::Int32>(1, "table_id"),
    wire::field<&CSvcMsgUpdateStringTable::num_changed_entries, FieldKind::Int32>(2, "num_changed_entries"),
    wire::field<&CSvcMsgUpdateStringTable::string_data, FieldKind::Bytes>(3, "string_data"),
};

// The type is an Int32 number, so a value with no known meaning still decodes; code that switches
// on it needs a default case.
constexpr wire::FieldInfo kCSvcMsgGameEventListKeyTFields[] = {
    wire::field<&CSvcMsgGameEventListKeyT::type, FieldKind::Int32>(1, "type"),
    wire::field<&CSvcMsgGameEventListKeyT::name, FieldKind::String>(2, "name"),
};

// The middle of three levels: a list holds descriptors, and a descriptor holds keys. Number 2 is
// name both here and in a key, and the enclosing message decides which one is meant.
constexpr wire::FieldInfo kCSvcMsgGameEventListDescriptorTFields[] = {
    wire::field<&CSvcMsgGameEventListDescriptorT::eventid, FieldKind::Int32>(1, "eventid"),
    wire::field<&CSvcMsgGameEventListDescriptorT::name, FieldKind::String>(2, "name"),
    wire::message_field<&CSvcMsgGameEventListDescriptorT::keys>(3, "keys"),
};

// A single nested field, so an empty input is a valid list with no descriptors.
constexpr wire::FieldInfo kCSvcMsgGameEventListFields[] = {
    wire::message_field<&CSvcMsgGameEventList::descriptors>(1, "descriptors"),
};

// data and delta_data are independent entries at 1 and 6, so a message may carry either, both or
// neither, and the table does not choose between them. The tick members are Int32 here, while
// server_tick in CSvcMsgPacketEntities is Uint32; comparing them needs a deliberate conversion.
constexpr wire::FieldInfo kCMsgServerUserCmdFields[] = {
    wire::field<&CMsgServerUserCmd::data, FieldKind::Bytes>(1, "data"),
    wire::field<&CMsgServerUserCmd::cmd_number, FieldKind::Int32>(2, "cmd_number"),
    wire::field<&CMsgServerUserCmd::player_slot, FieldKind::Int32>(3, "player_slot"),
    wire::field<&CMsgServerUserCmd::server_tick_executed, FieldKind::Int32>(4, "server_tick_executed"),
    wire::field<&CMsgServerUserCmd::client_tick, FieldKind::Int32>(5, "client_tick"),
    wire::field<&CMsgServerUserCmd::delta_data, FieldKind::Bytes>(6, "delta_data"),
};

constexpr wire::FieldInfo kCSvcMsgUserCommandsFields[] = {
    wire::message_field<&CSvcMsgUserCommands::commands>(1, "commands"),
};

// msg_data is Bytes and not a nested message, so generic decoding stops at this point. The payload
// has to be decoded in a second step, with msg_type telling which message it holds.
constexpr wire::FieldInfo kCSvcMsgUserMessageFields[] = {
    wire::field<&CSvcMsgUserMessage::msg_type, FieldKind::Int32>(1, "msg_type"),
    wire::field<&CSvcMsgUserMessage::msg_data, FieldKind::Bytes>(2, "msg_data"),
    wire::field<&CSvcMsgUserMessage::passthrough, FieldKind::Int32>(3, "passthrough"),
};

// format is the one Enum entry in these arrays; on the wire it is a varint, just like Int32.
// packet_offsets is packed but Uint32, so it has no zigzag step: 0, 100 and 300 arrive as 42 04 00
// 64 AC 02, where 42 is the key for field 8, 04 the length in bytes and AC 02 the varint for 300.
// The length counts bytes, not values, and num_packets is a separate field that may disagree with
// the number of offsets.
constexpr wire::FieldInfo kCMsgVoiceAudioFields[] = {
    wire::field<&CMsgVoiceAudio::format, FieldKind::Enum>(1, "format"),
    wire::field<&CMsgVoiceAudio::voice_data, FieldKind::Bytes>(2, "voice_data"),
    wire::field<&CMsgVoiceAudio::sequence_bytes, FieldKind::Int32>(3, "sequence_bytes"),
    wire::field<&CMsgVoiceAudio::section_number, FieldKind::Uint32>(4, "section_number"),
    wire::field<&CMsgVoiceAudio::sample_rate, FieldKind::Uint32>(5, "sample_rate"),
    wire::field<&CMsgVoiceAudio::uncompressed_sample_offset, FieldKind::Uint32>(
        6, "uncompressed_sample_offset"),
    wire::field<&CMsgVoiceAudio::num_packets, FieldKind::Uint32>(7, "num_packets"),
    wire::packed_field<&CMsgVoiceAudio::packet_offsets, FieldKind::Uint32>(8, "packet_offsets"),
    wire::field<&CMsgVoiceAudio::voice_level, FieldKind::Float>(9, "voice_level"),
};

// xuid is Fixed64: eight little-endian bytes under key 4 * 8 + 1 = 33 (0x21). A varint kind would
// not match that wire type, even though the C++ value is a 64-bit integer either way.
constexpr wire::FieldInfo kCSvcMsgVoiceDataFields[] = {
    wire::message_field<&CSvcMsgVoiceData::audio>(1, "audio"),
    wire::field<&CSvcMsgVoiceData::client, FieldKind::Int32>(2, "client"),
    wire::field<&CSvcMsgVoiceData::proximity, FieldKind::Bool>(3, "proximity"),
    wire::field<&CSvcMsgVoiceData::xuid, FieldKind::Fixed64>(4, "xuid"),
    wire::field<&CSvcMsgVoiceData::audible_mask, FieldKind::Int32>(5, "audible_mask"),
    wire::field<&CSvcMsgVoiceData::tick, FieldKind::Uint32>(6, "tick"),
    wire::field<&CSvcMsgVoiceData::passthrough, FieldKind::Int32>(7, "passthrough"),
};

}  // namespace

// constinit makes the build fail if the table cannot be computed at compile time. It is thus ready
// before any dynamic initializer runs, and static objects in other source files can use it
// whatever their order. constinit does not imply const, so both words are needed.
constinit const wire::MessageTable CSvcMsgServerInfo::kTable =
    wire::make_table<CSvcMsgServerInfo>("CSVCMsg_ServerInfo", kCSvcMsgServerInfoFields);
// A nested type is named with a dot after its parent, following protobuf's full names; the C++
// struct name does not appear in the string.
constinit const wire::MessageTable CSvcMsgClassInfoClassT::kTable =
    wire::make_table<CSvcMsgClassInfoClassT>("CSVCMsg_ClassInfo.class_t", kCSvcMsgClassInfoClassTFields);
constinit const wire::MessageTable CSvcMsgClassInfo::kTable =
    wire::make_table<CSvcMsgClassInfo>("CSVCMsg_ClassInfo", kCSvcMsgClassInfoFields);
constinit const wire::MessageTable CSvcMsgClearAllStringTables::kTable =
    wire::make_table<CSvcMsgClearAllStringTables>(
        "CSVCMsg_ClearAllStringTables", kCSvcMsgClearAllStringTablesFields);
// These definitions stand outside the unnamed namespace because a static member must be defined in
// a namespace that encloses its class. The arrays can stay file-local, since they are used only
// here.
constinit const wire::MessageTable CSvcMsgPacketEntitiesAlternateBaselineT::kTable =
    wire::make_table<CSvcMsgPacketEntitiesAlternateBaselineT>(
        "CSVCMsg_PacketEntities.alternate_baseline_t", kCSvcMsgPacketEntitiesAlternateBaselineTFields);
constinit const wire::MessageTable CSvcMsgPacketEntitiesNonTransmittedEntitiesT::kTable =
    wire::make_table<CSvcMsgPacketEntitiesNonTransmittedEntitiesT>(
        "CSVCMsg_PacketEntities.non_transmitted_entities_t", kCSvcMsgPacketEntitiesNonTransmittedEntitiesTFields);
constinit const wire::MessageTable CSvcMsgPacketEntitiesOutofpvsEntityUpdatesT::kTable =
    wire::make_table<CSvcMsgPacketEntitiesOutofpvsEntityUpdatesT>(
        "CSVCMsg_PacketEntities.outofpvs_entity_updates_t", kCSvcMsgPacketEntitiesOutofpvsEntityUpdatesTFields);
// The struct, the name and the array must belong to the same message. All arrays share the element
// type FieldInfo, which does not name a message, so take care when copying one of these
// definitions.
constinit const wire::MessageTable CSvcMsgPacketEntities::kTable =
    wire::make_table<CSvcMsgPacketEntities>("CSVCMsg_PacketEntities", kCSvcMsgPacketEntitiesFields);
constinit const wire::MessageTable ProtoFlattenedSerializerT::kTable =
    wire::make_table<ProtoFlattenedSerializerT>(
        "ProtoFlattenedSerializer_t", kProtoFlattenedSerializerTFields);
constinit const wire::MessageTable ProtoFlattenedSerializerFieldTPolymorphicFieldT::kTable =
    wire::make_table<ProtoFlattenedSerializerFieldTPolymorphicFieldT>(
        "ProtoFlattenedSerializerField_t.polymorphic_field_t", kProtoFlattenedSerializerFieldTPolymorphicFieldTFields);
constinit const wire::MessageTable ProtoFlattenedSerializerFieldT::kTable =
    wire::make_table<ProtoFlattenedSerializerFieldT>(
        "ProtoFlattenedSerializerField_t", kProtoFlattenedSerializerFieldTFields);
// The parent and its nested types have separate tables, so a change to a field's layout belongs in
// the nested array and leaves this definition untouched.
constinit const wire::MessageTable CSvcMsgFlattenedSerializer::kTable =
    wire::make_table<CSvcMsgFlattenedSerializer>(
        "CSVCMsg_FlattenedSerializer", kCSvcMsgFlattenedSerializerFields);
constinit const wire::MessageTable CSvcMsgCreateStringTable::kTable =
    wire::make_table<CSvcMsgCreateStringTable>("CSVCMsg_CreateStringTable", kCSvcMsgCreateStringTableFields);
constinit const wire::MessageTable CSvcMsgUpdateStringTable::kTable =
    wire::make_table<CSvcMsgUpdateStringTable>("CSVCMsg_UpdateStringTable", kCSvcMsgUpdateStringTableFields);
constinit const wire::MessageTable CSvcMsgGameEventListKeyT::kTable =
    wire::make_table<CSvcMsgGameEventListKeyT>(
        "CSVCMsg_GameEventList.key_t", kCSvcMsgGameEventListKeyTFields);
constinit const wire::MessageTable CSvcMsgGameEventListDescriptorT::kTable =
    wire::make_table<CSvcMsgGameEventListDescriptorT>(
        "CSVCMsg_GameEventList.descriptor_t", kCSvcMsgGameEventListDescriptorTFields);
constinit const wire::MessageTable CSvcMsgGameEventList::kTable =
    wire::make_table<CSvcMsgGameEventList>("CSVCMsg_GameEventList", kCSvcMsgGameEventListFields);
constinit const wire::MessageTable CMsgServerUserCmd::kTable =
    wire::make_table<CMsgServerUserCmd>("CMsgServerUserCmd", kCMsgServerUserCmdFields);
constinit const wire::MessageTable CSvcMsgUserCommands::kTable =
    wire::make_table<CSvcMsgUserCommands>("CSVCMsg_UserCommands", kCSvcMsgUserCommandsFields);
constinit const wire::MessageTable CSvcMsgUserMessage::kTable =
    wire::make_table<CSvcMsgUserMessage>("CSVCMsg_UserMessage", kCSvcMsgUserMessageFields);
constinit const wire::MessageTable CMsgVoiceAudio::kTable =
    wire::make_table<CMsgVoiceAudio>("CMsgVoiceAudio", kCMsgVoiceAudioFields);
// Adding a message means repeating this pattern: a kTable declaration in the struct, a field array
// above, and a definition here. Without the definition, code that uses the table fails to link.
constinit const wire::MessageTable CSvcMsgVoiceData::kTable =
    wire::make_table<CSvcMsgVoiceData>("CSVCMsg_VoiceData", kCSvcMsgVoiceDataFields);

}  // namespace tessel::proto
