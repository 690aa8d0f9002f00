/*
 * Copies the input's header, then pulls frames one at a time, lets demo-message hooks replace or
 * drop them, and decodes those an interest mask selects, so that further hooks can edit them and
 * the embedded parser's model stays in step. A frame's bytes live in members reset for each frame:
 * owned_ carries a hook's replacement, input_message_ the input's own uncompressed message, and
 * the write path chooses between raw copy and re-encoding from them. output_position_ has to grow
 * with the bytes written, because patch_header() finally stores frame offsets taken from it. run()
 * works once; into_parts() comes after it.
 */
#include "tessel/parser/demo/writer/demo_writer.h"

#include <algorithm>
#include <array>

#include "tessel/proto/messages/demo_messages.h"
#include "tessel/proto/wire/decoder.h"
#include "tessel/proto/wire/encoder.h"
#include "tessel/stream/snappy_block.h"
#include "tessel/stream/writer/var_int.h"

namespace tessel::parser::demo::writer {
namespace {

// Interest masks of the per-command handling.
constexpr RewriteInterests kModelMask{0x180};         // send tables, class info
// kUpdateStateMask plus 0x8. With that bit alone the tables are still offered to hooks, but the
// model is not fed from them.
constexpr RewriteInterests kStringTablesMask{0x198};  // string-tables frame
constexpr RewriteInterests kPacketMask{0x1F6};        // packet, signon packet
// The union of the two masks above (0x198 | 0x1F6 = 0x1FE), since a full packet holds both string
// tables and a packet; a bit added to either belongs here too.
constexpr RewriteInterests kFullPacketMask{0x1FE};    // full packet
constexpr RewriteInterests kUpdateStateMask{0x190};   // STRING_TABLE_ENTRIES, ENTITY_FIELDS, POST_STATE

// Needs four readable bytes at p. Each byte is widened to unsigned before its shift, so a top byte
// of 0x80 or more does not land in a signed sign bit. Bytes 10 01 00 00 (hex) give 0x110.
uint32_t read_u32_le(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
         static_cast<uint32_t>(p[3]) << 24;
}

}  // namespace

Result<DemoWriter> DemoWriter::from_reader(std::unique_ptr<stream::ByteSource> source,
                                           std::unique_ptr<stream::ByteSink> sink) {
  VANTORA_ASSIGN_OR_RETURN(Parser parser, Parser::from_reader(std::move(source)));
  return DemoWriter(std::move(parser), std::move(sink));
}

// frame_writer_ is bound to the object sink_ points at, so sink_ must not be null and must stay
// declared before frame_writer_. Moving the DemoWriter moves the pointer but not the sink itself,
// which keeps that binding good.
DemoWriter::DemoWriter(Parser parser, std::unique_ptr<stream::ByteSink> sink)
    : parser_(std::move(parser)),
      sink_(std::move(sink)),
      frame_writer_(*sink_),
      entity_state_(std::make_unique<EntityRewriteState>()) {}

// Leaves the writer without its sink and entity state, so entity_state() and the write methods
// must not be used afterwards. Results of a rewriter remain reachable through the handle
// add_rewriter() returned.
std::pair<Parser, std::unique_ptr<stream::ByteSink>> DemoWriter::into_parts() && {
  rewriters_.clear();
  entity_state_.reset();
  string_table_states_ = {};
  return {std::move(parser_), std::move(sink_)};
}

Status DemoWriter::write_raw_demo_message(uint32_t command, uint32_t tick, std::span<const uint8_t> payload,
                                          bool compressed) {
  note_offset(command);
  // Room for the longest header: two 32-bit varints of up to 5 bytes each and a 64-bit size of up
  // to 10.
  std::array<uint8_t, 20> header{};
  // The compression flag is part of the command varint: command 6 goes out as 0x06 plain and as
  // 0x46 compressed.
  size_t n = stream::encode_var_u64(compressed ? (command | stream::kCompressedFlag) : command, header.data());
  n += stream::encode_var_u64(tick, header.data() + n);
  n += stream::encode_var_u64(payload.size(), header.data() + n);
  VANTORA_TRY(sink_->write_all(std::span<const uint8_t>(header.data(), n)));
  VANTORA_TRY(sink_->write_all(payload));
  output_position_ += n + payload.size();
  return ok();
}

Status DemoWriter::write_demo_message_with_compression(uint32_t tick, std::span<const uint8_t> payload,
                                                       bool compress) {
  VANTORA_ASSIGN_OR_RETURN(const uint64_t written, frame_writer_.write_message_with_compression(
                                                      static_cast<int32_t>(stream::kDemStringTables), tick,
                                                      payload, compress));
  output_position_ += written;
  return ok();
}

// Must run before the frame's bytes are counted, so that the offset names the frame's first byte.
// Positions include the header: a file-info frame written first gets offset 16. Later frames of
// the same command leave the recorded offset alone.
void DemoWriter::note_offset(uint32_t command) {
  if (command == stream::kDemFileInfo && !file_info_offset_) file_info_offset_ = output_position_;
  if (command == stream::kDemSpawnGroups && !spawn_groups_offset_) spawn_groups_offset_ = output_position_;
}

// Takes an uncompressed payload and compresses it when asked. The comparison is valid only while
// owned_valid_ is false: after a replacement input_message_ is empty, and an empty payload would
// otherwise match it and bring back the input frame.
Status DemoWriter::write_encoded(uint32_t command, uint32_t tick, std::span<const uint8_t> payload, bool compressed) {
  // An encoding equal to the input's message is the input frame: copy it as read.
  if (!owned_valid_ && input_message_.size() == payload.size() &&
      std::equal(payload.begin(), payload.end(), input_message_.begin()))
    return write_raw_demo_message(command, tick, frame_.payload, compressed);
  // The raw path above notes the offset itself, so it is noted here just for frames that are
  // really re-encoded.
  note_offset(command);
  VANTORA_ASSIGN_OR_RETURN(const uint64_t written, frame_writer_.write_message_with_compression(
                                                      static_cast<int32_t>(command), tick, payload, compressed));
  output_position_ += written;
  return ok();
}

Status DemoWriter::write_copy(uint32_t command, uint32_t tick, bool compressed) {
  // owned_ is uncompressed even when the input frame was compressed, so it cannot go out through
  // the raw path under the compressed flag.
  if (owned_valid_) return write_encoded(command, tick, owned_, compressed);
  return write_raw_demo_message(command, tick, frame_.payload, compressed);
}

// Gives the uncompressed message the decoders work on, preferring a hook's replacement so that the
// model follows the output rather than the input. The view borrows from a per-frame buffer, and
// decoded messages may borrow from it in turn, so neither may outlive the frame.
Result<std::span<const uint8_t>> DemoWriter::frame_message_bytes(bool compressed) {
  if (owned_valid_) return std::span<const uint8_t>(owned_);
  // An empty span also means "not fetched yet"; a message that really is empty is simply fetched
  // again.
  if (!input_message_.empty()) return input_message_;
  if (!compressed) {
    input_message_ = frame_.payload;
  } else {
    VANTORA_TRY(stream::decompress_block(frame_.payload, decompressed_));
    input_message_ = decompressed_;
  }
  return input_message_;
}

Status DemoWriter::copy_header() {
  stream::SeekableReader& reader = parser_.reader();
  // The header is re-read from the start of the input; a reader that cannot go back fails
  // the run rather than producing a demo with an invented header.
  VANTORA_TRY(reader.seek(0));
  std::array<uint8_t, stream::kDemoHeaderSize> header{};
  VANTORA_ASSIGN_OR_RETURN(const size_t got, reader.read_up_to(header));
  if (got != header.size()) return ParserError::io("demo header is shorter than 16 bytes");
  // Kept so that patch_header() can tell a slot the input used from one that was zero. The header
  // is first written with these old values and corrected at the end.
  input_file_info_offset_ = read_u32_le(header.data() + stream::kFileInfoOffsetPos);
  input_spawn_groups_offset_ = read_u32_le(header.data() + stream::kSpawnGroupsOffsetPos);
  VANTORA_TRY(sink_->write_all(header));
  output_position_ = header.size();
  return ok();
}

Status DemoWriter::run() {
  if (ran_) return ParserError::io("DemoWriter::run called twice");
  // Set before any work, so a run that failed partway cannot be started again on a half-written
  // sink.
  ran_ = true;
  VANTORA_TRY(copy_header());
  // Baselines are offered like entity fields; those created before the class info need it.
  // A demo-message hook may replace or drop the schema frames, so with one the schema is
  // taken where the loop meets it.
  if (interests_.contains(RewriteInterests::ENTITY_FIELDS) && !interests_.contains(RewriteInterests::DEMO_MESSAGE))
    VANTORA_TRY(read_schema_ahead());
  stream::SeekableReader& reader = parser_.reader();
  Context& ctx = parser_.context();
  while (true) {
    VANTORA_ASSIGN_OR_RETURN(const bool got, reader.read_next_raw_frame(frame_));
    if (!got) break;
    ctx.previous_tick = ctx.tick;
    ctx.tick = frame_.tick;
    // From here to the next frame owned_valid_ tells whether a hook's bytes stand in for the
    // payload. Without this reset one frame's replacement would be written for the next.
    owned_valid_ = false;
    input_message_ = {};
    kept_.clear();
    VANTORA_TRY(handle_frame(frame_.command, frame_.tick, frame_.compressed));
  }
  return patch_header();
}

Status DemoWriter::handle_frame(uint32_t command, uint32_t tick, bool compressed) {
  if (interests_.contains(RewriteInterests::DEMO_MESSAGE)) {
    if (compressed) {
      VANTORA_TRY(stream::decompress_block(frame_.payload, owned_));
    } else {
      owned_.assign(frame_.payload.begin(), frame_.payload.end());
    }
    // Hooks form a chain in registration order: each is given owned_ as the previous replacement
    // left it, and a drop ends the chain at once.
    for (RegisteredRewriter& r : rewriters_) {
      if (!r.interests.contains(RewriteInterests::DEMO_MESSAGE)) continue;
      VANTORA_ASSIGN_OR_RETURN(RewriteAction action,
                              r.rewriter->rewrite_demo_message(parser_.context(), tick, command, owned_));
      if (action.is_drop()) return ok();  // nothing written, the model sees nothing of it
      if (action.is_replace()) {
        owned_ = action.take_bytes();
        owned_valid_ = true;
      }
    }
    // A payload no hook replaced stays the input's frame: it is copied as read rather than
    // compressed anew, so keeping everything leaves the demo byte-identical. Its
    // uncompressed bytes serve the decoding below.
    if (!owned_valid_) input_message_ = owned_;
  }

  switch (command) {
    case stream::kDemSendTables:
    case stream::kDemClassInfo: {
      // Send tables and class info are never edited here, only fed to the model. Leaving the
      // switch still writes the frame, so one already applied ahead is copied without running its
      // model step twice.
      if (!interests_.intersects(kModelMask) || applied_ahead(command)) break;
      VANTORA_ASSIGN_OR_RETURN(const std::span<const uint8_t> bytes, frame_message_bytes(compressed));
      if (command == stream::kDemSendTables) {
        proto::CDemoSendTables message;
        VANTORA_TRY(proto::decode(bytes, message));
        VANTORA_TRY(parser_.dem_send_tables(message));
      } else {
        proto::CDemoClassInfo message;
        VANTORA_TRY(proto::decode(bytes, message));
        VANTORA_TRY(parser_.dem_class_info(message));
      }
      break;
    }
    case stream::kDemStringTables:
      if (!interests_.intersects(kStringTablesMask)) break;
      return handle_string_tables_frame(tick, compressed);
    case stream::kDemPacket:
    case stream::kDemSignonPacket:
      if (!interests_.intersects(kPacketMask)) break;
      return handle_packet_frame(command, tick, compressed);
    case stream::kDemFullPacket:
      if (!interests_.intersects(kFullPacketMask)) break;
      return handle_full_packet_frame(tick, compressed);
    default:
      break;
  }
  return write_copy(command, tick, compressed);
}

// Runs baselines, then entries, then whole-message hooks, so the last see the earlier edits. The
// return value covers the first two steps only; whole-message edits show in new_payload. Callers
// must test dropped first, since new_payload may already be set by an earlier rewriter when a
// later one drops.
Result<bool> DemoWriter::rewrite_string_tables_message(uint32_t tick, proto::CDemoStringTables& message,
                                                       bool& dropped,
                                                       std::optional<std::vector<uint8_t>>& new_payload) {
  dropped = false;
  bool changed = false;
  if (interests_.contains(RewriteInterests::ENTITY_FIELDS)) {
    VANTORA_ASSIGN_OR_RETURN(const bool baselines_changed, rewrite_instance_baselines(message.tables));
    changed |= baselines_changed;
  }
  VANTORA_ASSIGN_OR_RETURN(const bool entries_changed, rewrite_demo_string_table_entries(tick, message));
  changed |= entries_changed;
  for (RegisteredRewriter& r : rewriters_) {
    if (!r.interests.contains(RewriteInterests::DEMO_STRING_TABLES)) continue;
    VANTORA_ASSIGN_OR_RETURN(RewriteAction action,
                            r.rewriter->rewrite_demo_string_tables(parser_.context(), tick, message));
    if (action.is_drop()) {
      dropped = true;
      return changed;
    }
    if (action.is_modified()) {
      // Encoded at once, which takes in the baseline and entry edits as well. If several rewriters
      // answer, the last modification or replacement is what stays in new_payload.
      new_payload = proto::encode(message);
    } else if (action.is_replace()) {
      // The decoded message borrows from the replacement, so the bytes are kept for the frame.
      std::vector<uint8_t>& bytes = kept_.emplace_back(action.take_bytes());
      // Growing kept_ moves the inner vectors but not their heap blocks, so views taken by this
      // decode survive later replacements.
      VANTORA_TRY(proto::decode(bytes, message));
      new_payload = bytes;
    }
  }
  return changed;
}

Status DemoWriter::handle_string_tables_frame(uint32_t tick, bool compressed) {
  VANTORA_ASSIGN_OR_RETURN(const std::span<const uint8_t> bytes, frame_message_bytes(compressed));
  proto::CDemoStringTables message;
  VANTORA_TRY(proto::decode(bytes, message));
  bool dropped = false;
  std::optional<std::vector<uint8_t>> new_payload;
  VANTORA_ASSIGN_OR_RETURN(const bool changed, rewrite_string_tables_message(tick, message, dropped, new_payload));
  if (dropped) return ok();
  // The model takes the tables whenever entities are decoded too: the frame carries the
  // instance baselines that entities created later start from.
  if (interests_.intersects(kUpdateStateMask)) VANTORA_TRY(parser_.dem_string_tables(message));
  // Goes before the changed test because it is the later result; for a replacement it also
  // preserves the hook's exact bytes instead of a re-encoding.
  if (new_payload) return write_demo_message_with_compression(tick, *new_payload, compressed);
  if (changed) {
    encoded_.clear();
    proto::encode(message, encoded_);
    return write_demo_message_with_compression(tick, encoded_, compressed);
  }
  return write_copy(stream::kDemStringTables, tick, compressed);
}

Status DemoWriter::handle_packet_frame(uint32_t command, uint32_t tick, bool compressed) {
  VANTORA_ASSIGN_OR_RETURN(const std::span<const uint8_t> bytes, frame_message_bytes(compressed));
  proto::CDemoPacket message;
  VANTORA_TRY(proto::decode(bytes, message));
  // A packet without data is treated as an empty one.
  const std::span<const uint8_t> data = message.data ? message.data->bytes() : std::span<const uint8_t>();
  VANTORA_ASSIGN_OR_RETURN(std::optional<std::vector<uint8_t>> rebuilt,
                          rewrite_packet_data_if_changed(tick, data, interests_.intersects(kUpdateStateMask)));
  if (!rebuilt) return write_copy(command, tick, compressed);
  // Borrows from rebuilt, which therefore has to live until the encode below has copied the bytes.
  message.data = proto::wire::ProtoBytes::borrow(std::span<const uint8_t>(*rebuilt));
  encoded_.clear();
  proto::encode(message, encoded_);
  return write_encoded(command, tick, encoded_, compressed);
}

// Handles the two parts in turn, tables before packet, and re-encodes the whole message if either
// changed. Unlike a string-tables frame, dropped tables do not remove the frame: it is written
// without them.
Status DemoWriter::handle_full_packet_frame(uint32_t tick, bool compressed) {
  VANTORA_ASSIGN_OR_RETURN(const std::span<const uint8_t> bytes, frame_message_bytes(compressed));
  proto::CDemoFullPacket message;
  VANTORA_TRY(proto::decode(bytes, message));
  Context& ctx = parser_.context();
  // Only while no full packet is recorded in the context does one feed the model. Later ones are
  // still offered and rewritten, but applied to nothing. The value is taken once so both parts get
  // the same answer.
  const bool apply = ctx.full_packet_tick == kNoTick;
  bool changed = false;

  if (message.string_table && interests_.intersects(kStringTablesMask)) {
    bool dropped = false;
    std::optional<std::vector<uint8_t>> new_payload;
    VANTORA_ASSIGN_OR_RETURN(const bool tables_changed,
                            rewrite_string_tables_message(tick, *message.string_table, dropped, new_payload));
    // new_payload serves only as a sign of change here; the content is encoded from message, which
    // already holds the modified or replaced tables.
    changed |= tables_changed || new_payload.has_value();
    if (dropped) {
      message.string_table.reset();
      changed = true;
    } else if (apply && interests_.intersects(kUpdateStateMask)) {
      VANTORA_TRY(parser_.dem_string_tables(*message.string_table));
    }
  }

  // Declared outside the block because message.packet->data borrows from it until the encode at
  // the end.
  std::optional<std::vector<uint8_t>> rebuilt;
  if (message.packet && interests_.intersects(kPacketMask)) {
    const auto& data = message.packet->data;
    const std::span<const uint8_t> packet = data ? data->bytes() : std::span<const uint8_t>();
    VANTORA_ASSIGN_OR_RETURN(rebuilt, rewrite_packet_data_if_changed(
                                         tick, packet, interests_.intersects(kUpdateStateMask) && apply));
    if (rebuilt) {
      message.packet->data = proto::wire::ProtoBytes::borrow(std::span<const uint8_t>(*rebuilt));
      changed = true;
    }
  }
  // Recorded even when nothing changed, so that the next full packet is not applied.
  ctx.full_packet_tick = tick;

  if (!changed) return write_copy(stream::kDemFullPacket, tick, compressed);
  encoded_.clear();
  proto::encode(message, encoded_);
  return write_encoded(stream::kDemFullPacket, tick, encoded_, compressed);
}

// Needs a sink that can seek. The first loop checks both slots before the second writes, so a
// failed check leaves the header untouched.
Status DemoWriter::patch_header() {
  struct Slot {
    std::optional<uint64_t> offset;
    uint32_t input_value;
    int64_t position;
    const char* frame;
  };
  const Slot slots[] = {
      {file_info_offset_, input_file_info_offset_, static_cast<int64_t>(stream::kFileInfoOffsetPos), "DEM_FileInfo"},
      {spawn_groups_offset_, input_spawn_groups_offset_, static_cast<int64_t>(stream::kSpawnGroupsOffsetPos),
       "DEM_SpawnGroups"},
  };
  for (const Slot& slot : slots) {
    // A slot that was zero in the input stays zero when the output has no such frame; a frame that
    // was written fills its slot even if the input's was zero.
    if (!slot.offset) {
      // Keeping the input's value would point into whatever bytes now lie there.
      if (slot.input_value != 0)
        return ParserError::io(std::string("the output holds no ") + slot.frame +
                               " frame for the header offset of the input");
      continue;
    }
    // The header slot holds 32 bits, so a frame starting at 4 GiB or beyond cannot be named.
    if (*slot.offset > UINT32_MAX) return ParserError::replay_encoding();
  }
  for (const Slot& slot : slots) {
    if (!slot.offset) continue;
    const uint32_t v = static_cast<uint32_t>(*slot.offset);
    // Low byte first, matching read_u32_le(): offset 0x110 is stored as 10 01 00 00.
    const uint8_t bytes[4] = {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v >> 16),
                              static_cast<uint8_t>(v >> 24)};
    VANTORA_TRY(sink_->seek(stream::SeekOrigin::Start, slot.position));
    VANTORA_TRY(sink_->write_all(bytes));
  }
  // Puts the sink back at its end, so whoever takes it from into_parts() does not continue inside
  // the header.
  VANTORA_TRY(sink_->seek(stream::SeekOrigin::End, 0));
  return ok();
}

}  // namespace tessel::parser::demo::writer
