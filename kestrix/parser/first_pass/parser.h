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
#include "kestrix/parser/first_pass/frame_walk.h"
#include "kestrix/parser/first_pass/game_event_list.h"
#include "kestrix/parser/first_pass/prop_controller.h"
#include "kestrix/parser/first_pass/sendtables.h"
#include "kestrix/parser/first_pass/stringtables.h"
#include "kestrix/parser/parse_settings.h"
#include "kestrix/parser/profile/loop_profile.h"

namespace kestrix {
class ThreadPool;
}

namespace kestrix::first_pass {

// A frame header: three base-128 varints (command with bit 0x40 = compressed, tick, size).
struct FrameHeader {
  uint32_t command = 0;  // 0..19, compression bit cleared
  uint32_t tick = 0;
  uint32_t size = 0;
  bool compressed = false;
  uint64_t start = 0;    // offset of the command varint
};

// The string-table snapshot of a full packet as the first pass keeps it: baselines by class
// id and player records, in the packet's order.
struct FullPacketTables {
  std::vector<std::pair<uint32_t, std::vector<uint8_t>>> baselines;
  std::vector<PlayerInfoRecord> players;
};

// What the first pass works out for a frame on a pool thread while the frames are walked
// (full packets are decompressed and decoded, ignored frames decompressed); the in-order pass
// then only applies it. A frame's own failure is kept here and reported when the in-order
// pass reaches the frame.
struct PreparedFrame {
  std::optional<DemoParserError> error;
  FullPacketTables tables;  // full packets
  // Decompression, for the loop profile.
  bool decompressed = false;
  uint64_t snappy_input_bytes = 0;
  uint64_t snappy_output_bytes = 0;
  profile::Duration snappy{};
};

// The baselines and player records of a CDemoFullPacket payload. MalformedMessage when the
// payload does not decode; a player record that does not decode is left out.
Result<FullPacketTables> read_full_packet_tables(std::span<const uint8_t> payload);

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
  // With a pool, the signon frames are read in order up to the class info, whose send tables
  // are then read on the pool while the rest of the frames is walked in parallel pieces
  // (`chunks` of them; 0 chooses from the pool's size and the demo's) and full packets and
  // ignored frames are decompressed and decoded; the frames are still applied in file order,
  // so the output and the first error are those of the walk on one thread.
  Result<FirstPassOutput> run(std::span<const uint8_t> demo, ThreadPool* pool = nullptr, size_t chunks = 0);

  // After a successful run(): the output a first pass of the same demo for `request` gives,
  // made without reading the demo again (nothing of the walk depends on the request but the
  // prop controller, which is made into `controller`, and the wanted tick and player sets).
  // The output refers to this parser, `request` and `controller`: keep all three alive and
  // unchanged while it or a copy of it is used.
  FirstPassOutput output_for(const ParseSettings& request, PropController& controller) const;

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
  const second_pass::TickSet& wanted_ticks() const { return *wanted_ticks_; }

  // Frame handlers (public so each can be driven on its own).
  Status handle_signon_packet(std::span<const uint8_t> payload);
  Status handle_string_tables_frame(std::span<const uint8_t> payload);
  Status handle_full_packet(std::span<const uint8_t> payload);

 private:
  Result<std::span<const uint8_t>> decompress_frame_payload(std::span<const uint8_t> payload, bool compressed);
  // Applies the frames in file order up to a stop frame; the stop frame's index when one was met.
  Result<std::optional<size_t>> apply_frames(std::span<const uint8_t> demo, std::span<WalkedFrame> frames);
  Status apply_frame(std::span<const uint8_t> demo, WalkedFrame& frame);
  Status handle_frame(uint32_t command, uint64_t start, std::span<const uint8_t> payload);
  void read_file_info_after_stop(std::span<const uint8_t> demo, std::span<WalkedFrame> after);
  void prepare_frames(std::span<const uint8_t> demo, std::span<WalkedFrame> frames) const;
  void count_frames(const FrameWalk& walk, std::optional<size_t> stop);
  void apply_full_packet_tables(FullPacketTables tables);
  Status handle_class_info(std::span<const uint8_t> payload);
  Status install_class_info(std::span<const uint8_t> payload, SendTablesResult tables);
  Status handle_server_info(std::span<const uint8_t> message);
  Status install_event_list(std::span<const uint8_t> bytes);
  FirstPassOutput build_output(const ParseSettings& settings, const PropController& controller,
                               const std::vector<std::string>& added_prop_names,
                               second_pass::SharedTickSet wanted_ticks,
                               const std::unordered_set<uint64_t>& wanted_players) const;

  const ParseSettings& settings_;
  uint64_t position_ = 0;
  std::optional<std::vector<uint8_t>> send_tables_data_;
  std::shared_ptr<const ClassTable> class_table_;
  PropController registry_;         // the send tables' walk, without a request
  PropController prop_controller_;  // the settings' request
  SendTableSettings send_table_settings_;
  second_pass::QuantizedFloatTable quantized_floats_;
  SegmentStarts fullpacket_offsets_;
  StringTableState tables_;
  // Every table the demo created, by table id: the kept ones with their name and settings
  // (updates address tables by this id), the others empty.
  CreatedTableList created_tables_;
  std::vector<std::pair<uint64_t, CreatedTableList>> created_tables_at_;
  HeaderMap header_;
  GameEventDescriptors event_descriptors_;
  std::unordered_set<uint64_t> wanted_players_;
  second_pass::SharedTickSet wanted_ticks_;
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
