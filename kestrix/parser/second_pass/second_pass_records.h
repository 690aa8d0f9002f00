// Records a second-pass segment collects besides its event rows: items announced by the
// item-drop and end-of-match messages, the players of the end-of-match data, voice packets,
// and the player rows the segment hands to the combine step.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace kestrix::second_pass {

// One item of an item-drop message (`item_drops`) or of a player's end-of-match items
// (`skins`). Names are looked up from the id-to-name tables.
struct ItemRecord {
  std::optional<uint64_t> itemid;
  std::optional<uint64_t> owner_steamid;  // the owner's xuid (skins); always absent for drops
  std::optional<std::string> custom_name;
  std::optional<std::string> weapon_name;  // of defindex
  std::optional<std::string> paint_name;   // of paintindex
  std::optional<uint32_t> accountid;
  std::optional<uint32_t> defindex;
  std::optional<uint32_t> paintindex;
  std::optional<uint32_t> rarity;
  std::optional<uint32_t> quality;
  std::optional<uint32_t> paintwear;  // the raw 32 bits as sent
  std::optional<uint32_t> paintseed;
  std::optional<uint32_t> questid;
  std::optional<uint32_t> dropreason;
  std::optional<uint32_t> inventory;
  std::optional<uint32_t> entindex;
  friend bool operator==(const ItemRecord&, const ItemRecord&) = default;
};

// One player of the end-of-match data.
struct MatchEndPlayer {
  std::optional<uint64_t> xuid;
  std::optional<std::string> name;
  std::optional<int32_t> teamnumber;
  friend bool operator==(const MatchEndPlayer&, const MatchEndPlayer&) = default;
};

// One voice-data message as decoded, owning its bytes, with the frame tick it came in.
struct VoiceAudio {
  std::optional<int32_t> format;
  std::optional<std::vector<uint8_t>> voice_data;
  std::optional<int32_t> sequence_bytes;
  std::optional<uint32_t> section_number;
  std::optional<uint32_t> sample_rate;
  std::optional<uint32_t> uncompressed_sample_offset;
  std::optional<uint32_t> num_packets;
  std::vector<uint32_t> packet_offsets;
  std::optional<float> voice_level;
  friend bool operator==(const VoiceAudio&, const VoiceAudio&) = default;
};
struct VoiceRecord {
  int32_t tick = 0;  // frame tick
  std::optional<VoiceAudio> audio;
  std::optional<int32_t> client;
  std::optional<bool> proximity;
  std::optional<uint64_t> xuid;
  std::optional<int32_t> audible_mask;
  std::optional<uint32_t> message_tick;  // the message's own tick field
  std::optional<int32_t> passthrough;
  friend bool operator==(const VoiceRecord&, const VoiceRecord&) = default;
};

// One player of a segment's player table, as the combine step keeps it.
struct PlayerInfoRow {
  std::optional<uint64_t> steamid;
  std::optional<std::string> name;
  std::optional<uint32_t> team_number;
  friend bool operator==(const PlayerInfoRow&, const PlayerInfoRow&) = default;
};

}  // namespace kestrix::second_pass
