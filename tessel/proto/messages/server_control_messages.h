// The remaining server messages (pause, prints, sounds, peers, replay control ...), kept
// so generic walkers can decode every svc_* type. Values borrow from the decoded input.
// The comment above each struct is the game's message name, which error trails show.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "tessel/proto/messages/network_base_messages.h"
#include "tessel/proto/wire/message_table.h"

namespace tessel::proto {

// CSVCMsg_SetPause
struct CSvcMsgSetPause {
  // Empty means the sender left the field out, which differs from a sent false, so test
  // has_value() before reading.
  std::optional<bool> paused;
  wire::UnknownFields unknown_fields;
  // Shared by all instances and adds nothing to their size. It is only declared here, so the type
  // needs one out-of-class definition in a source file before the table can be used.
  static const wire::MessageTable kTable;
};

// CSVCMsg_VoiceInit
struct CSvcMsgVoiceInit {
  std::optional<int32_t> quality;
  std::optional<wire::ProtoBytes> codec;
  // The default is not stored: an absent version is nullopt, while a sent 0 is an engaged optional
  // holding 0. Code that needs the default must supply it, for example with value_or(0).
  std::optional<int32_t> version;  // default 0
  wire::UnknownFields unknown_fields;
  static const wire::MessageTable kTable;
};

// CSVCMsg_Print
struct CSvcMsgPrint {
  std::optional<wire::ProtoBytes> text;
  wire::UnknownFields unknown_fields;
  static const wire::MessageTable kTable;
};

// CSVCMsg_SetView
struct CSvcMsgSetView {
  // Use value_or(-1) for both fields here. value_or(0) would turn an absent index into 0, which a
  // sender can also send as a real value.
  std::optional<int32_t> entity_index;  // default -1
  std::optional<int32_t> slot;  // default -1
  wire::UnknownFields unknown_fields;
  static const wire::MessageTable kTable;
};

// CSVCMsg_CmdKeyValues
struct CSvcMsgCmdKeyValues {
  // Held as raw bytes; decoding this message does not parse what is inside.
  std::optional<wire::ProtoBytes> data;
  wire::UnknownFields unknown_fields;
  static const wire::MessageTable kTable;
};

// CSVCMsg_SplitScreen
struct CSvcMsgSplitScreen {
  // Kept as a plain int32_t, so a number outside the enum still fits and can be inspected. Check
  // the range before casting to the enum type.
  std::optional<int32_t> type;  // ESplitScreenMessageType, default MSG_SPLITSCREEN_ADDUSER
  std::optional<int32_t> slot;
  // Absent means -1 here, while slot above notes no default and so falls back to protobuf's 0. The
  // two need different fallbacks.
  std::optional<int32_t> player_index;  // default -1
  wire::UnknownFields unknown_fields;
  static const wire::MessageTable kTable;
};

// CSVCMsg_Prefetch
struct CSvcMsgPrefetch {
  std::optional<int32_t> sound_index;
  // As with the split screen type, an integer holds the enum number, and nullopt stands for the
  // default named here.
  std::optional<int32_t> resource_type;  // PrefetchType, default PFT_SOUND
  wire::UnknownFields unknown_fields;
  static const wire::MessageTable kTable;
};

// CSVCMsg_GetCvarValue
struct CSvcMsgGetCvarValue {
  std::optional<int32_t> cookie;
  std::optional<wire::ProtoBytes> cvar_name;
  wire::UnknownFields unknown_fields;
  static const wire::MessageTable kTable;
};

// CSVCMsg_Menu
struct CSvcMsgMenu {
  std::optional<int32_t> dialog_type;
  std::optional<wire::ProtoBytes> menu_key_values;
  wire::UnknownFields unknown_fields;
  static const wire::MessageTable kTable;
};

// CSVCMsg_StopSound
struct CSvcMsgStopSound {
  std::optional<uint32_t> guid;
  wire::UnknownFields unknown_fields;
  static const wire::MessageTable kTable;
};

// CMsgIPCAddress
struct CMsgIPCAddress {
  // Needs the full 64 bits, unlike the 32-bit process_id beside it.
  std::optional<uint64_t> computer_guid;
  std::optional<uint32_t> process_id;
  wire::UnknownFields unknown_fields;
  static const wire::MessageTable kTable;
};

// CMsgServerPeer
struct CMsgServerPeer {
  std::optional<int32_t> player_slot;  // default -1
  std::optional<uint64_t> steamid;
  // Stored by value, so CMsgIPCAddress has to be a complete type above this struct. Two levels of
  // absence exist: ipc itself may be nullopt, or it may be present with its own members empty, so
  // check both before reading computer_guid.
  std::optional<CMsgIPCAddress> ipc;
  std::optional<bool> they_hear_you;
  std::optional<bool> you_hear_them;
  std::optional<bool> is_listenserver_host;
  wire::UnknownFields unknown_fields;
  static const wire::MessageTable kTable;
};

// CSVCMsg_PeerList
struct CSvcMsgPeerList {
  // Repeated field: an empty vector means no peers were sent, with no separate presence flag.
  // Elements are held by value, so growing the vector moves them and invalidates pointers to
  // earlier peers.
  std::vector<CMsgServerPeer> peer;
  wire::UnknownFields unknown_fields;
  static const wire::MessageTable kTable;
};

// CSVCMsg_PacketReliable
struct CSvcMsgPacketReliable {
  std::optional<int32_t> tick;
  std::optional<int32_t> messagessize;
  std::optional<bool> state;
  wire::UnknownFields unknown_fields;
  static const wire::MessageTable kTable;
};

// CSVCMsg_HLTVStatus
struct CSvcMsgHLTVStatus {
  std::optional<wire::ProtoBytes> master;
  std::optional<int32_t> clients;
  std::optional<int32_t> slots;
  std::optional<int32_t> proxies;
  wire::UnknownFields unknown_fields;
  static const wire::MessageTable kTable;
};

// CSVCMsg_ServerSteamID
struct CSvcMsgServerSteamID {
  // A 64-bit id; storing it in a 32-bit integer would drop the upper half.
  std::optional<uint64_t> steam_id;
  wire::UnknownFields unknown_fields;
  static const wire::MessageTable kTable;
};

// CSVCMsg_FullFrameSplit
struct CSvcMsgFullFrameSplit {
  std::optional<int32_t> tick;
  std::optional<int32_t> section;
  std::optional<int32_t> total;
  // One piece of payload, to be read together with section and total. Nothing in the struct checks
  // that section lies within total, so a consumer has to do that before using it as an index.
  std::optional<wire::ProtoBytes> data;
  wire::UnknownFields unknown_fields;
  static const wire::MessageTable kTable;
};

// CSVCMsg_RconServerDetails
struct CSvcMsgRconServerDetails {
  std::optional<wire::ProtoBytes> token;
  std::optional<wire::ProtoBytes> details;
  wire::UnknownFields unknown_fields;
  static const wire::MessageTable kTable;
};

// CSVCMsg_Broadcast_Command
struct CSvcMsgBroadcastCommand {
  std::optional<wire::ProtoBytes> cmd;
  wire::UnknownFields unknown_fields;
  static const wire::MessageTable kTable;
};

// CSVCMsg_HltvFixupOperatorStatus
struct CSvcMsgHltvFixupOperatorStatus {
  std::optional<uint32_t> mode;
  std::optional<wire::ProtoBytes> override_operator_name;
  wire::UnknownFields unknown_fields;
  static const wire::MessageTable kTable;
};

// CSVCMsg_NextMsgPredicted
struct CSvcMsgNextMsgPredicted {
  // Slot 0 can be sent explicitly, so an absent value must become -1 and not 0.
  std::optional<int32_t> predicted_by_player_slot;  // default -1
  std::optional<uint32_t> message_type_id;
  wire::UnknownFields unknown_fields;
  static const wire::MessageTable kTable;
};

// CSVCMsg_Sounds.sounddata_t
struct CSvcMsgSoundsSounddataT {
  std::optional<int32_t> origin_x;
  std::optional<int32_t> origin_y;
  std::optional<int32_t> origin_z;
  std::optional<uint32_t> volume;
  std::optional<float> delay_value;
  std::optional<int32_t> sequence_number;
  // The only member of this struct with a noted default other than zero; speaker_entity below has
  // none.
  std::optional<int32_t> entity_index;  // default -1
  std::optional<int32_t> channel;
  std::optional<int32_t> pitch;
  std::optional<int32_t> flags;
  std::optional<uint32_t> sound_num;
  std::optional<uint32_t> sound_num_handle;
  std::optional<int32_t> speaker_entity;
  std::optional<int32_t> random_seed;
  std::optional<int32_t> sound_level;
  std::optional<bool> is_sentence;
  std::optional<bool> is_ambient;
  std::optional<uint32_t> guid;
  // 64 bits wide, so it does not fit the 32-bit type used for sound_num and sound_num_handle.
  std::optional<uint64_t> sound_resource_id;
  wire::UnknownFields unknown_fields;
  static const wire::MessageTable kTable;
};

// CSVCMsg_Sounds
struct CSvcMsgSounds {
  std::optional<bool> reliable_sound;
  // Needs the complete element type, which is why the sound struct comes first. Order is kept as a
  // vector, so index i names the same sound on every pass.
  std::vector<CSvcMsgSoundsSounddataT> sounds;
  wire::UnknownFields unknown_fields;
  static const wire::MessageTable kTable;
};

// CSVCMsg_TempEntities
struct CSvcMsgTempEntities {
  std::optional<bool> reliable;
  // Sent separately from entity_data, and the struct does not tie the two together; a reader must
  // still bound its loop by the bytes available.
  std::optional<int32_t> num_entries;
  std::optional<wire::ProtoBytes> entity_data;
  wire::UnknownFields unknown_fields;
  static const wire::MessageTable kTable;
};

// CSVCMsg_HltvReplay
struct CSvcMsgHltvReplay {
  std::optional<int32_t> delay;
  std::optional<int32_t> primary_target;  // default -1
  std::optional<int32_t> replay_stop_at;
  std::optional<int32_t> replay_start_at;
  std::optional<int32_t> replay_slowdown_begin;
  std::optional<int32_t> replay_slowdown_end;
  // The one fractional value in this message; the others are 32-bit integers.
  std::optional<float> replay_slowdown_rate;
  std::optional<int32_t> reason;
  wire::UnknownFields unknown_fields;
  static const wire::MessageTable kTable;
};

}  // namespace tessel::proto
