// Writes a complete, valid demo from a DemoScript with the project's own encoders: header with
// patched offsets, signon data, send tables, class info, string tables, packets, full packets,
// stop, spawn groups and file info. Records what a reader must find (DemoTruth).
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <memory>
#include <span>
#include <string_view>
#include <string>
#include <vector>

#include "tessel/error.h"
#include "tessel/stream/writer/byte_sink.h"
#include "tests/support/demo_builder/demo_script.h"
#include "tests/support/demo_builder/path_encoder.h"
#include "tests/support/demo_builder/string_table_encoder.h"

namespace vantora::testing {

enum class FrameCompression : uint8_t {
  None,   // every payload stored as is
  All,    // every payload a raw Snappy block (bit 0x40)
  Large,  // payloads of at least compress_min_bytes compressed, the rest stored
};

struct BuildOptions {
  FrameCompression compression = FrameCompression::Large;
  size_t compress_min_bytes = 512;
  // Entry-stream switches (key back-references, compressed values; see StringTableEncoding).
  StringTableEncoding string_tables;
  // Create messages carry their entry data as one Snappy block (data_compressed).
  bool compress_create_data = false;
  // Packet-entities messages set has_pvs_vis_bits: every update starts with two visibility bits.
  bool pvs_vis_bits = false;
  // A CDemoStringTables frame with every table's rows before the sync tick.
  bool string_tables_frame = true;
  // A full packet (string tables and every entity) after the first tick's packet, as recordings have.
  bool full_packet_after_first_tick = true;
  // A CNETMsg_Tick at the start of every packet.
  bool net_tick_messages = true;
  // Field paths of entity deltas: the game's short operations, or the codec's transitions only.
  PathEncoding path_encoding = PathEncoding::GameOps;
  // Keep entity values as they read back (the truth). Off for benchmark demos.
  bool track_values = true;
  // Record DemoTruth::ticks: what each scripted tick's packet changes (needs track_values).
  bool tick_truth = false;
};

// What a reader of the demo must find at its end.
struct DemoTruth {
  struct Entity {
    uint32_t index = 0;
    std::string class_name;
    int32_t class_id = 0;
    uint32_t serial = 0;
    // Dotted field name -> value as the field decoder reads it back (counts and presence
    // flags included).
    std::map<std::string, FieldValue> fields;
  };
  std::vector<Entity> entities;  // occupied slots after the last tick, by index

  // What one scripted tick's packet changed, in the order a reader meets it.
  struct StringRow {
    std::string table;
    int32_t index = 0;
    std::string key;
    std::optional<std::vector<uint8_t>> value;
  };
  struct EntityChange {
    EntityOpKind kind = EntityOpKind::Update;  // never Leave: leaving changes nothing
    Entity entity;  // state after the change; for Delete the state before it
  };
  struct Tick {
    uint32_t tick = 0;
    std::vector<StringRow> string_rows;       // rows of the tick's table updates, after them
    // By ascending index, as the entries are written; a visibility-only update is no change.
    std::vector<EntityChange> entity_changes;
  };
  std::vector<Tick> ticks;  // with BuildOptions::tick_truth, one per scripted or generated tick
  uint32_t class_id_width = 0;
  uint64_t frames = 0;
  uint64_t packets = 0;          // packet frames (command 7)
  uint64_t full_packets = 0;
  uint64_t entity_entries = 0;   // packet-entities entries of packet frames
  uint64_t game_events = 0;
  uint64_t string_entries = 0;   // entries written by create and update messages
  uint64_t key_back_references = 0;
  uint64_t compressed_values = 0;
  uint32_t last_tick = 0;
  uint64_t file_info_offset = 0;
  uint64_t spawn_groups_offset = 0;
  uint64_t bytes = 0;
};

struct BuiltDemo {
  std::vector<uint8_t> bytes;
  DemoTruth truth;
};

// Writes the demo into `sink` (from its current position, which must be 0) and patches the
// two header offsets at the end. Fails with IoError for a script that cannot be encoded (an
// unknown class or field name, a value of the wrong kind, an update of an empty slot, ...).
tessel::Result<DemoTruth> write_demo(const DemoScript& script, tessel::stream::ByteSink& sink,
                                     const BuildOptions& options = {});
tessel::Result<BuiltDemo> build_demo(const DemoScript& script, const BuildOptions& options = {});
// The field delta that sets `fields` on an empty state of the class's serializer: the form of
// an "instancebaseline" value (for scripted baseline updates) or of a hand-made entity entry.
tessel::Result<std::vector<uint8_t>> encode_class_delta(const DemoScript& script, std::string_view class_name,
                                                        std::span<const FieldAssign> fields,
                                                        PathEncoding paths = PathEncoding::GameOps);
// Creates or truncates the file; written through a 1 MiB buffer.
tessel::Result<DemoTruth> write_demo_file(const DemoScript& script, const std::string& path,
                                          const BuildOptions& options = {});

}  // namespace vantora::testing
