// FirstPassParser: reads a demo once, from the first frame to the end, and collects what the
// second pass needs: class table and serializers, the kept string tables, game-event
// descriptors, the header map and the offsets of the full packets (segment starts). It
// decodes no entities and no game events; packet frames are skipped unread.
// Lifetime: the FirstPassOutput that run() returns refers to this parser (prop controller,
// class table, quantized floats, event descriptors) and to the settings: keep both alive and
// unchanged while the output or any copy of it is used.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <unordered_set>
#include <vector>

#include "kestrix/parser/demo_parser_error.h"
#include "kestrix/parser/first_pass/file_header.h"
#include "kestrix/parser/first_pass/first_pass_output.h"
#include "kestrix/parser/first_pass/game_event_list.h"
#include "kestrix/parser/first_pass/prop_controller.h"
#include "kestrix/parser/first_pass/sendtables.h"
#include "kestrix/parser/first_pass/stringtables.h"
#include "kestrix/parser/parse_settings.h"
#include "kestrix/parser/profile/loop_profile.h"

namespace kestrix::first_pass {

// A frame header: three base-128 varints (command with bit 0x40 = compressed, tick, size).
struct FrameHeader {
  uint32_t command = 0;  // 0..19, compression bit cleared
  uint32_t tick = 0;
  uint32_t size = 0;
  bool compressed = false;
  uint64_t start = 0;    // offset of the command varint
};

// UnknownFile for fewer than 16 bytes or a stamp other than "PBDEMS2\0", Source1DemoError for
// "HL2DEMO\0".
Status check_demo_stamp(std::span<const uint8_t> demo);

class FirstPassParser {
 public:
  // Copies what the first pass needs from `settings` and keeps a reference to them. Never fails.
  explicit FirstPassParser(const ParseSettings& settings);
  FirstPassParser(const FirstPassParser&) = delete;
  FirstPassParser& operator=(const FirstPassParser&) = delete;

  // Walks the frames of the whole demo once. Errors: UnknownFile (shorter than 16 bytes, or
  // a stamp other than "PBDEMS2\0"), Source1DemoError ("HL2DEMO\0"), UnknownDemoCmd,
  // DecompressionFailure, MalformedMessage, FailedByteRead, NoSendTableMessage,
  // ClassMapperNotFoundFirstPass (no class info at all). A demo that ends inside a frame
  // header or inside its last frame's payload ends the pass normally.
  Result<FirstPassOutput> run(std::span<const uint8_t> demo);

  // Reads the frame header at position() and advances past it: OutOfBytesError when the
  // data ends inside a varint, UnknownDemoCmd for a command number above 19.
  Result<FrameHeader> read_frame_varint(std::span<const uint8_t> demo);
  uint64_t position() const { return position_; }
  void set_position(uint64_t position) { position_ = position; }

  // The header map as the file header, file info and server info left it.
  const HeaderMap& header() const { return header_; }
  HeaderMap& mutable_header() { return header_; }
  bool profiling() const { return profiling_; }
  const profile::LoopProfile& loop_profile() const { return profile_; }
  const PropController& prop_controller() const { return prop_controller_; }
  const std::vector<std::string>& wanted_prop_names() const { return send_table_settings_.wanted_prop_names; }
  const std::unordered_set<uint64_t>& wanted_players() const { return wanted_players_; }
  const std::unordered_set<int32_t>& wanted_ticks() const { return wanted_ticks_; }

  // Frame handlers (public so each can be driven on its own).
  Status handle_signon_packet(std::span<const uint8_t> payload);
  Status handle_string_tables_frame(std::span<const uint8_t> payload);
  Status handle_full_packet(std::span<const uint8_t> payload);

 private:
  Result<std::span<const uint8_t>> decompress_frame_payload(std::span<const uint8_t> payload, bool compressed);
  void read_file_info_after_stop(std::span<const uint8_t> demo);
  Status handle_class_info(std::span<const uint8_t> payload);
  Status handle_server_info(std::span<const uint8_t> message);
  Status handle_create_string_table(std::span<const uint8_t> message);
  Status handle_update_string_table(std::span<const uint8_t> message);
  Status install_event_list(std::span<const uint8_t> bytes);
  FirstPassOutput build_output() const;

  const ParseSettings& settings_;
  uint64_t position_ = 0;
  std::optional<std::vector<uint8_t>> send_tables_data_;
  std::shared_ptr<const ClassTable> class_table_;
  PropController prop_controller_;
  SendTableSettings send_table_settings_;
  second_pass::QuantizedFloatTable quantized_floats_;
  std::shared_ptr<const tessel::entity::FlattenedSerializers> schema_;  // the trees' source
  SegmentStarts fullpacket_offsets_;
  StringTableState tables_;
  // Every table the demo created, by table id: the kept ones with their name and settings
  // (updates address tables by this id), the others empty.
  CreatedTableList created_tables_;
  std::vector<std::pair<uint64_t, CreatedTableList>> created_tables_at_;
  HeaderMap header_;
  GameEventDescriptors event_descriptors_;
  std::unordered_set<uint64_t> wanted_players_;
  std::unordered_set<int32_t> wanted_ticks_;
  bool profiling_ = false;
  profile::LoopProfile profile_;
  std::vector<uint8_t> scratch_;
  float tick_interval_ = 1.0f / 64.0f;
};

// The 17 prop names that keep the second pass from running in parallel segments.
bool is_segment_unsafe_prop(std::string_view name);
// True when no name of the list is segment-unsafe (exact match).
bool wanted_props_segment_safe(const std::vector<std::string>& names);

}  // namespace kestrix::first_pass
