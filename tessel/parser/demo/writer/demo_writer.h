// DemoWriter: streams a demo from its embedded parser's reader to a sink frame by frame,
// offers the registered rewriters what their interests name, re-encodes only what changed,
// copies every other frame byte for byte and patches the two header offsets at the end.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "tessel/error.h"
#include "tessel/parser/demo/writer/entity.h"
#include "tessel/parser/demo/writer/rewriter.h"
#include "tessel/parser/parser.h"
#include "tessel/parser/shared_cell.h"
#include "tessel/stream/reader/byte_source.h"
#include "tessel/stream/reader/demo_frame.h"
#include "tessel/stream/writer/byte_sink.h"
#include "tessel/stream/writer/message_writer.h"
#include "tessel/string_table/rewrite.h"

namespace tessel::proto {
struct CDemoStringTablesItemsT;
struct CDemoStringTablesTableT;
}  // namespace tessel::proto

namespace tessel::parser::demo::writer {

// Failures: every error of the reader, the decoders, the parser's steps, the rewriters and
// the sink ends run() at once and is returned unchanged; what was written stays in the sink,
// and the header offsets are then not patched. The writer never reports success for a demo
// it could not read to the end.
class DemoWriter {
 public:
  // Builds the embedded parser over `source` (magic check, file info) and takes the sink.
  static Result<DemoWriter> from_reader(std::unique_ptr<stream::ByteSource> source,
                                        std::unique_ptr<stream::ByteSink> sink);
  // Over a parser just opened (its reader at byte 16, no frame handled yet).
  DemoWriter(Parser parser, std::unique_ptr<stream::ByteSink> sink);

  DemoWriter(DemoWriter&&) noexcept = default;
  DemoWriter& operator=(DemoWriter&&) noexcept = default;

  // Moves the rewriter into a shared cell, adds its interests to the writer's and returns the
  // caller's handle to the cell; read the rewriter's results through it after run().
  template <typename T>
  Shared<T> add_rewriter(T rewriter) {
    static_assert(std::is_base_of_v<DemoRewriter, T>, "rewriters implement DemoRewriter");
    auto cell = std::make_shared<SharedCell<T>>(std::move(rewriter));
    auto forwarder = std::make_unique<RewriterCell<T>>(cell);
    const RewriteInterests wanted = forwarder->interests();
    interests_.insert(wanted);
    rewriters_.push_back({std::move(forwarder), wanted});
    return cell;
  }

  // The whole rewrite; call once.
  Status run();
  // Dismantles the writer: the parser (its model as the run left it) and the sink.
  std::pair<Parser, std::unique_ptr<stream::ByteSink>> into_parts() &&;

  // One frame exactly as read: command without the 0x40 flag, payload as stored, the input's
  // compression flag. Records the first DEM_FileInfo / DEM_SpawnGroups output offset.
  Status write_raw_demo_message(uint32_t command, uint32_t tick, std::span<const uint8_t> payload, bool compressed);
  // A string-tables frame (command 6) from an uncompressed payload, compressed when asked.
  Status write_demo_message_with_compression(uint32_t tick, std::span<const uint8_t> payload, bool compress);

  RewriteInterests interests() const { return interests_; }
  uint64_t output_position() const { return output_position_; }
  std::optional<uint64_t> file_info_offset() const { return file_info_offset_; }
  std::optional<uint64_t> spawn_groups_offset() const { return spawn_groups_offset_; }
  Parser& parser() { return parser_; }
  Context& context() { return parser_.context(); }
  string_table::StringTableRewriteState& string_table_states() { return string_table_states_; }
  EntityRewriteState& entity_state() { return *entity_state_; }

  // --- packet rewriting (packet_state.cpp) ---
  // Splits one packet into its inner messages, offers them, keeps the model in step and
  // returns the rebuilt packet, or none when nothing in it changed. A message whose size
  // runs past the end of the packet is IoError.
  Result<std::optional<std::vector<uint8_t>>> rewrite_packet_data_if_changed(uint32_t tick,
                                                                             std::span<const uint8_t> data,
                                                                             bool update_state);

  // --- string tables (string_table.cpp) ---
  // The entry hooks on every item of every table of a string-tables message.
  Result<bool> rewrite_demo_string_table_entries(uint32_t tick, proto::CDemoStringTables& message);
  // Applies a create message to the embedded parser's tables.
  Status process_create_string_table(const proto::CSvcMsgCreateStringTable& message);
  // Offers one update to every STRING_TABLE_ENTRIES rewriter.
  Status rewrite_string_table_entry_with_rewriters(uint32_t tick, std::string_view table_name,
                                                   StringTableEntryUpdate& update);

  // --- instance baselines (baseline.cpp) ---
  Result<bool> rewrite_instance_baselines(std::vector<proto::CDemoStringTablesTableT>& tables);
  // `fallback_key`: the parser row's key for an update entry that carries none.
  Status rewrite_instance_baseline_entry_update(StringTableEntryUpdate& update,
                                                std::optional<std::string_view> fallback_key);
  Result<std::optional<std::vector<uint8_t>>> rewrite_instance_baseline_data(int32_t class_id,
                                                                             std::span<const uint8_t> blob);

  // --- packet entities (packet_entities.cpp) ---
  Result<std::optional<std::vector<uint8_t>>> process_packet_entities(std::span<const uint8_t> message,
                                                                      uint32_t tick);

 private:
  struct EntryContext;  // per-entry context of the two packet string-table drivers
  // The inner message being processed: its current bytes (a view into the input packet, the
  // scratch buffer or bytes kept for the frame), whether they differ from the input's, and
  // whether a hook dropped it.
  struct MessageSlot {
    std::span<const uint8_t> current;
    bool replaced = false;
    bool dropped = false;
  };

  // Inner-message steps (packet_state.cpp).
  Status handle_create_string_table(uint32_t tick, bool tables_in_step, MessageSlot& slot);
  Status handle_update_string_table(uint32_t tick, bool tables_in_step, MessageSlot& slot);
  // Offers a create/update string-table message to the rewriters whose interests hold
  // `interest`, in order, through `hook`; keeps the slot's bytes in step with their answers.
  // Returns whether a rewriter modified or replaced the message; a drop sets `slot.dropped`
  // and ends the asking.
  template <typename Message, typename Hook>
  Result<bool> offer_string_table_message(uint32_t tick, bool tables_in_step, MessageSlot& slot, Message& message,
                                          RewriteInterests interest, Hook hook);
  // Keeps `bytes` alive until the frame is written and returns a view of them.
  std::span<const uint8_t> keep_bytes(std::vector<uint8_t> bytes);

  // Frame loop pieces (demo_writer.cpp).
  Status copy_header();
  Status handle_frame(uint32_t command, uint32_t tick, bool compressed);
  Status write_copy(uint32_t command, uint32_t tick, bool compressed);
  Status write_encoded(uint32_t command, uint32_t tick, std::span<const uint8_t> payload, bool compressed);
  void note_offset(uint32_t command);
  Result<std::span<const uint8_t>> frame_message_bytes(bool compressed);
  Status handle_string_tables_frame(uint32_t tick, bool compressed);
  Status handle_packet_frame(uint32_t command, uint32_t tick, bool compressed);
  Status handle_full_packet_frame(uint32_t tick, bool compressed);
  // Steps 2 to 4 of the string-table path; `dropped` when a hook dropped the tables.
  Result<bool> rewrite_string_tables_message(uint32_t tick, proto::CDemoStringTables& message, bool& dropped,
                                             std::optional<std::vector<uint8_t>>& new_payload);
  Status patch_header();
  // The send tables and class info of the prologue, applied before the frame loop when
  // entity fields are rewritten and no demo-message hook could change those frames
  // (schema_ahead.cpp); errors are left to the loop.
  Status read_schema_ahead();
  // Whether the frame just read is one whose model step the look-ahead already ran.
  bool applied_ahead(uint32_t command);

  // String-table drivers (string_table.cpp).
  Result<bool> rewrite_create_string_table(proto::CSvcMsgCreateStringTable& message,
                                           string_table::PackedStringTableState& state, const EntryContext& ctx);
  Result<bool> rewrite_update_string_table(proto::CSvcMsgUpdateStringTable& message,
                                           string_table::PackedStringTableState& state, const EntryContext& ctx);
  Result<bool> rewrite_entries(std::span<const uint8_t> data, int32_t count,
                               string_table::PackedStringTableState& state, const EntryContext& ctx,
                               std::vector<uint8_t>& encoded);
  Result<bool> rewrite_demo_string_table_items(std::vector<proto::CDemoStringTablesItemsT>& items, uint32_t tick,
                                               std::string_view table_name);

  Parser parser_;
  std::unique_ptr<stream::ByteSink> sink_;
  stream::MessageWriter frame_writer_;
  std::vector<RegisteredRewriter> rewriters_;
  string_table::StringTableRewriteState string_table_states_;
  std::unique_ptr<EntityRewriteState> entity_state_;
  RewriteInterests interests_;
  uint64_t output_position_ = 0;
  std::optional<uint64_t> file_info_offset_;
  std::optional<uint64_t> spawn_groups_offset_;
  uint32_t input_file_info_offset_ = 0;     // the input header's values
  uint32_t input_spawn_groups_offset_ = 0;
  struct SchemaAhead {
    std::optional<uint64_t> send_tables;  // input offsets of the frames applied ahead
    std::optional<uint64_t> class_info;
  };
  SchemaAhead schema_ahead_;

  // Per-frame buffers, reused from frame to frame.
  stream::DemoFrame frame_;
  std::vector<uint8_t> owned_;          // the frame's uncompressed payload once a hook took it
  bool owned_valid_ = false;
  std::vector<uint8_t> decompressed_;   // decompressed payload for decoding an unowned frame
  std::span<const uint8_t> input_message_;  // the unowned frame's message as decoded
  std::vector<uint8_t> encoded_;        // re-encoded frame message
  std::vector<std::vector<uint8_t>> kept_;  // replacement bytes that decoded messages borrow
  std::vector<uint8_t> message_scratch_;    // bytes of an unaligned inner message
  bool ran_ = false;
};

}  // namespace tessel::parser::demo::writer
