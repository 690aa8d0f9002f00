/*
 * Turns a DemoScript into the bytes of a demo file and reports what a reader should find in it.
 * The builder first encodes the schema, class baselines and string tables, then writes the
 * prologue frames, one packet per scripted or generated tick, and an epilogue that goes back to
 * fill in the header. Every frame goes through one function that keeps the byte and frame counts,
 * and those counts later serve as file offsets. The entity encoder, string tables and class
 * baselines hold state that moves forward with each tick, so ticks must be written in order. The
 * free functions at the end send the result to a given sink, to memory or to a file, or encode a
 * single class delta.
 */
#include "tests/support/demo_builder/demo_builder.h"

#include <algorithm>
#include <cmath>
#include <charconv>
#include <cstdint>

#include "tessel/entity/field/field_reader.h"
#include "tessel/proto/messages/demo_messages.h"
#include "tessel/proto/messages/game_event_messages.h"
#include "tessel/proto/messages/network_base_messages.h"
#include "tessel/proto/messages/server_messages.h"
#include "tessel/proto/wire/encoder.h"
#include "tessel/stream/reader/demo_frame.h"
#include "tessel/stream/snappy_block.h"
#include "tessel/stream/writer/buffered_sink.h"
#include "tessel/stream/writer/file_sink.h"
#include "tessel/stream/writer/memory_sinks.h"
#include "tessel/stream/writer/message_writer.h"
#include "tests/support/demo_builder/entity_encoder.h"
#include "tests/support/demo_builder/event_encoder.h"
#include "tests/support/demo_builder/packet_writer.h"
#include "tests/support/demo_builder/schema_encoder.h"

namespace vantora::testing {
namespace {

namespace proto = tessel::proto;
namespace stream = tessel::stream;
using tessel::ParserError;
using tessel::Status;

// All bits set; the frames written before the first tick, from the file header to the sync tick,
// carry this value.
constexpr uint32_t kPrologueTick = 0xFFFFFFFFu;
// The builder fills this table from the class baselines. Scripts may update it but not define it.
constexpr char kBaselineTable[] = "instancebaseline";

// Writes one demo and is then used up, since run() moves the truth out. It keeps references to the
// script, options and sink, so these must outlive it.
class Builder {
 public:
  Builder(const DemoScript& script, const BuildOptions& options, stream::ByteSink& sink)
      : script_(script), options_(options), sink_(sink), frames_(sink) {}

  // The order is fixed: prepare() sets up the encoders that the later steps use, the epilogue
  // needs the last tick, and collect_truth() reads the state left after all ticks.
  tessel::Result<DemoTruth> run() {
    VANTORA_TRY(prepare());
    // The eight bytes after the signature are zero for now; the frame offsets they are meant for
    // are known only once write_epilogue has run.
    uint8_t header[16] = {'P', 'B', 'D', 'E', 'M', 'S', '2', 0};
    VANTORA_TRY(sink_.write_all(header));
    // The header is not a frame, so frame() does not count it. Without this line each recorded
    // offset would be 16 too small.
    truth_.bytes = sizeof header;

    VANTORA_TRY(write_file_header());
    VANTORA_TRY(write_signon());
    uint32_t last_tick = 0;
    bool first = true;
    for (const TickScript& tick : script_.ticks) {
      VANTORA_TRY(write_tick(tick, first));
      first = false;
      last_tick = tick.tick;
    }
    // Generated ticks follow the listed ones. They share the first flag, so with an empty tick
    // list the first generated tick counts as the first.
    if (script_.tick_generator) {
      TickScript tick;
      while (true) {
        // Starts each round from an empty tick, so entities and events of the previous one do not
        // carry over.
        tick = TickScript{};
        BuildProgress progress{truth_.bytes, truth_.packets};
        // The generator sees the bytes and packets written so far and can stop at a target size.
        // When it returns false, whatever it put into the tick is dropped.
        if (!script_.tick_generator(progress, tick)) break;
        VANTORA_TRY(write_tick(tick, first));
        first = false;
        last_tick = tick.tick;
      }
    }
    // Stays 0 for a demo without ticks, and the epilogue then uses 0 as well.
    truth_.last_tick = last_tick;
    VANTORA_TRY(write_epilogue(last_tick));
    collect_truth();
    return std::move(truth_);
  }

 private:
  // In Large mode the limit is inclusive: with compress_min_bytes at 100, a payload of 100 bytes
  // is compressed and one of 99 is not.
  bool compress(size_t size) const {
    switch (options_.compression) {
      case FrameCompression::None: return false;
      case FrameCompression::All: return true;
      case FrameCompression::Large: return size >= options_.compress_min_bytes;
    }
    return false;
  }

  // The single way to write a frame. Writing to frames_ directly would leave truth_.bytes behind,
  // and the offsets in the epilogue would point to the wrong place.
  Status frame(uint32_t command, uint32_t tick, std::span<const uint8_t> payload) {
    VANTORA_ASSIGN_OR_RETURN(uint64_t written,
                            frames_.write_message_with_compression(static_cast<int32_t>(command), tick, payload,
                                                                   compress(payload.size())));
    // Counts what the writer reports as written, not the payload size, since compression and the
    // frame's own header change the length.
    truth_.bytes += written;
    ++truth_.frames;
    return tessel::ok();
  }
  // Encodes into scratch_, whose storage is reused from frame to frame and so must be cleared
  // first.
  template <class M>
  Status message_frame(uint32_t command, uint32_t tick, const M& message) {
    scratch_.clear();
    proto::encode(message, scratch_);
    return frame(command, tick, scratch_);
  }
  // Collects the messages queued in packet_ into one frame. Callers queue with add_message first;
  // whatever is queued at this point goes out together.
  Status packet_frame(uint32_t command, uint32_t tick) {
    proto::CDemoPacket packet;
    const std::vector<uint8_t> data = packet_.take();
    packet.data = std::string(data.begin(), data.end());
    return message_frame(command, tick, packet);
  }

  // Checks the script and builds all encoding state before a byte is written, so an error found
  // here leaves the sink untouched.
  Status prepare() {
    VANTORA_ASSIGN_OR_RETURN(schema_, encode_schema(script_.serializers, script_.server.tick_interval));
    const int32_t max_classes =
        script_.server.max_classes > 0 ? script_.server.max_classes : static_cast<int32_t>(script_.classes.size());
    // The cast cuts off the fraction: 5 classes give 2.32 + 1, so 3 bits, and 8 classes give 3 +
    // 1, so 4 bits. Zero is handled apart because its logarithm is not finite.
    truth_.class_id_width = max_classes > 0 ? static_cast<uint32_t>(std::log2(static_cast<double>(max_classes)) + 1.0) : 0;
    classes_.reserve(script_.classes.size());
    for (size_t i = 0; i < script_.classes.size(); ++i) {
      const ClassSpec& c = script_.classes[i];
      // classes_ is indexed by class id later on, so id and position must be the same.
      if (c.id != static_cast<int32_t>(i))
        return ParserError::io("demo script: class " + c.name + " must have id " + std::to_string(i));
      auto it = schema_.serializers.find(c.name);
      if (it == schema_.serializers.end()) return ParserError::io("demo script: no serializer for class " + c.name);
      classes_.push_back(EntityClass{c.id, c.name, it->second, {}});
    }
    // Built only now that classes_ is complete; nothing is added to that vector afterwards, so its
    // elements keep their addresses.
    entities_ = std::make_unique<PacketEntitiesEncoder>(classes_, truth_.class_id_width, options_.pvs_vis_bits);
    entities_->delta_encoder().set_track_values(options_.track_values);
    entities_->delta_encoder().set_path_encoding(options_.path_encoding);

    // The baseline table first, one entry per class with a baseline; then the script's tables.
    // Recordings give it flags 1: every value carries a compression bit.
    StringTableSpec baseline{kBaselineTable, false, 0, 1, true, {}};
    for (size_t i = 0; i < script_.classes.size(); ++i) {
      const ClassSpec& c = script_.classes[i];
      // A class without a baseline gets no row, so row numbers and class ids can differ; the key
      // tells which class a row belongs to.
      if (!c.baseline) continue;
      std::vector<uint8_t> bytes;
      {
        // The inner block ends the bit writer's life before its bytes are moved into the table
        // entry.
        stream::BitstreamWriter w(bytes);
        VANTORA_TRY(entities_->delta_encoder().write_delta(*classes_[i].serializer, *c.baseline, classes_[i].baseline, w));
      }
      // The key is the class id in decimal, the form that apply_baselines parses back.
      baseline.entries.push_back({std::to_string(c.id), std::move(bytes), -1});
    }
    VANTORA_TRY(add_table(baseline));
    for (const StringTableSpec& t : script_.string_tables) {
      // Tables are looked up by name and the first match wins, so a second table of this name
      // would not be reached by updates.
      if (t.name == kBaselineTable) return ParserError::io("demo script: the builder writes instancebaseline itself");
      VANTORA_TRY(add_table(t));
    }
    for (const EventDescriptorSpec& e : script_.events) events_.add(e);
    return tessel::ok();
  }

  // The position in tables_ becomes the table id in update messages, so the order of calls
  // matters. Each state has its own allocation and keeps its address while the vector grows.
  Status add_table(const StringTableSpec& spec) {
    auto state = std::make_unique<StringTableState>();
    state->spec = spec;
    // Sets the flag before the encoder is made from the spec, so the encoded data and the flags
    // announced in the create message agree. Tables with fixed-size values are left as they are.
    if (options_.string_tables.compress_values && !spec.user_data_fixed_size) state->spec.flags |= 1;
    state->encoder = std::make_unique<StringTableEncoder>(state->spec, options_.string_tables);
    tables_.push_back(std::move(state));
    return tessel::ok();
  }

  Status write_file_header() {
    const DemoHeaderSpec& h = script_.header;
    proto::CDemoFileHeader header;
    // The explicit length keeps the terminating zero in the string: seven characters and one zero
    // byte make eight.
    header.demo_file_stamp = std::string("PBDEMS2\0", 8);
    header.server_name = h.server_name;
    header.client_name = h.client_name;
    header.map_name = h.map_name;
    header.game_directory = h.game_directory;
    header.fullpackets_version = 2;
    header.allow_clientside_entities = true;
    header.allow_clientside_particles = true;
    header.demo_version_name = h.demo_version_name;
    header.build_num = h.build_num;
    header.game = std::string("");
    header.server_start_tick = 0;
    return message_frame(stream::kDemFileHeader, kPrologueTick, header);
  }

  // Sends what a reader needs before the first tick: server info, string tables, serializers,
  // class list, event list, optionally a table snapshot, and last the sync tick.
  Status write_signon() {
    proto::CSvcMsgServerInfo info;
    info.protocol = 14000;
    info.is_hltv = true;
    info.max_clients = script_.server.max_clients;
    // Must pick the same number as prepare() does, because the width of class ids in the entity
    // data was derived from it.
    info.max_classes = script_.server.max_classes > 0 ? script_.server.max_classes
                                                      : static_cast<int32_t>(script_.classes.size());
    info.tick_interval = script_.server.tick_interval;
    info.game_dir = "/srv/cs2/game/csgo/unknown" + std::to_string(script_.server.game_build) + "/";
    info.map_name = script_.header.map_name;
    info.host_name = script_.header.server_name;
    packet_.add_message(proto::svc_ServerInfo, info);
    VANTORA_TRY(packet_frame(stream::kDemSignonPacket, kPrologueTick));

    for (auto& table : tables_) {
      const StringTableSpec& spec = table->spec;
      const std::vector<StringEntry>& entries = spec.entries;
      std::vector<uint8_t> data;
      VANTORA_TRY(table->encoder->encode(entries, data));
      // Records the entries as rows, so that snapshots and later updates start from the same
      // content that was just encoded.
      table->apply(entries);
      truth_.string_entries += entries.size();
      proto::CSvcMsgCreateStringTable create;
      create.name = spec.name;
      create.num_entries = static_cast<int32_t>(entries.size());
      create.user_data_fixed_size = spec.user_data_fixed_size;
      create.user_data_size = spec.user_data_size;
      create.user_data_size_bits = spec.user_data_fixed_size ? spec.user_data_size : 0;
      create.flags = spec.flags;
      create.using_varint_bitcounts = spec.using_varint_bitcounts;
      // Taken before the optional compression below replaces data, so it gives the size after
      // unpacking in both cases.
      create.uncompressed_size = static_cast<int32_t>(data.size());
      if (options_.compress_create_data) {
        std::vector<uint8_t> packed;
        stream::compress_block(data, packed);
        data = std::move(packed);
      }
      create.data_compressed = options_.compress_create_data;
      create.string_data = std::string(data.begin(), data.end());
      // All tables go into one packet in the order of tables_, which matches the ids that
      // write_table_update uses.
      packet_.add_message(proto::svc_CreateStringTable, create);
    }
    VANTORA_TRY(packet_frame(stream::kDemSignonPacket, kPrologueTick));

    VANTORA_TRY(frame(stream::kDemSendTables, kPrologueTick, schema_.send_tables));
    proto::CDemoClassInfo class_info;
    for (const EntityClass& c : classes_) {
      proto::CDemoClassInfoClassT entry;
      entry.class_id = c.id;
      entry.network_name = c.name;
      entry.table_name = c.name;
      class_info.classes.push_back(std::move(entry));
    }
    VANTORA_TRY(message_frame(stream::kDemClassInfo, kPrologueTick, class_info));

    // The descriptor list goes out before any tick, since events in the ticks are encoded by the
    // same events_ object.
    packet_.add_message(proto::GE_Source1LegacyGameEventList, events_.list());
    VANTORA_TRY(packet_frame(stream::kDemSignonPacket, kPrologueTick));
    if (options_.string_tables_frame) VANTORA_TRY(message_frame(stream::kDemStringTables, kPrologueTick, tables_snapshot()));
    return message_frame(stream::kDemSyncTick, kPrologueTick, proto::CDemoSyncTick{});
  }

  // Copies the current rows of each table, so a snapshot taken mid-demo includes all updates so
  // far. A row without a value leaves the item's data unset instead of empty.
  proto::CDemoStringTables tables_snapshot() const {
    proto::CDemoStringTables snapshot;
    for (const auto& table : tables_) {
      proto::CDemoStringTablesTableT t;
      t.table_name = table->spec.name;
      t.table_flags = table->spec.flags;
      for (const auto& [key, value] : table->rows) {
        proto::CDemoStringTablesItemsT item;
        item.str = key;
        if (value) item.data = std::string(value->begin(), value->end());
        t.items.push_back(std::move(item));
      }
      snapshot.tables.push_back(std::move(t));
    }
    return snapshot;
  }

  // Describes the entity now in a slot. For a free slot only the index is filled in, and the class
  // name stays empty.
  DemoTruth::Entity slot_truth(uint32_t index) const {
    const EntitySlot& slot = entities_->slot(index);
    DemoTruth::Entity e;
    e.index = index;
    if (!slot.occupied) return e;
    e.class_name = slot.cls->name;
    e.class_id = slot.cls->id;
    e.serial = slot.serial;
    e.fields = named_values(*slot.cls->serializer, slot.state);
    return e;
  }

  // The per-tick truth: deleted entities are captured before the encoder clears their slot.
  void record_tick(const TickScript& tick, const std::vector<DemoTruth::Entity>& before_delete) {
    DemoTruth::Tick t;
    t.tick = tick.tick;
    for (const StringTableUpdate& update : tick.string_updates) {
      for (const auto& table : tables_) {
        if (table->spec.name != update.table) continue;
        for (size_t row : last_touched_[update.table]) {
          const auto& [key, value] = table->rows[row];
          t.string_rows.push_back({update.table, static_cast<int32_t>(row), key, value});
        }
      }
    }
    std::vector<const EntityOp*> ops;
    for (const EntityOp& op : tick.entities) {
      if (op.kind == EntityOpKind::Leave) continue;
      // With visibility bits a field-less update is written as a visibility change only.
      if (op.kind == EntityOpKind::Update && op.fields.empty() && options_.pvs_vis_bits) continue;
      ops.push_back(&op);
    }
    // Changes are listed by entity index. The sort is stable, so a delete and a create at the same
    // index in one tick stay in script order.
    std::stable_sort(ops.begin(), ops.end(), [](const EntityOp* a, const EntityOp* b) { return a->index < b->index; });
    for (const EntityOp* op : ops) {
      DemoTruth::EntityChange change;
      change.kind = op->kind;
      if (op->kind == EntityOpKind::Delete) {
        for (const DemoTruth::Entity& e : before_delete)
          if (e.index == op->index) change.entity = e;
      } else {
        // Read after the whole tick was encoded, so two updates of one entity in a tick both
        // report its final state.
        change.entity = slot_truth(op->index);
      }
      t.entity_changes.push_back(std::move(change));
    }
    truth_.ticks.push_back(std::move(t));
  }

  // Wraps the frame writing with truth recording. Deleted entities are captured first, with their
  // state from before the tick, because their slots are cleared during encoding.
  Status write_tick(const TickScript& tick, bool first) {
    std::vector<DemoTruth::Entity> before_delete;
    if (options_.tick_truth) {
      // Touched rows belong to one tick only; rows of the previous tick would otherwise be
      // reported again.
      last_touched_.clear();
      for (const EntityOp& op : tick.entities)
        if (op.kind == EntityOpKind::Delete) before_delete.push_back(slot_truth(op.index));
    }
    VANTORA_TRY(write_tick_frames(tick, first));
    if (options_.tick_truth) record_tick(tick, before_delete);
    return tessel::ok();
  }

  // Within the packet the order is tick message, string table updates, entities, events, raw
  // messages. Table updates come before entities so that a baseline changed in this tick already
  // applies to its creates.
  Status write_tick_frames(const TickScript& tick, bool first) {
    if (options_.net_tick_messages) {
      proto::CNetMsgTick net;
      net.tick = tick.tick;
      packet_.add_message(proto::net_Tick, net);
    }
    for (const StringTableUpdate& update : tick.string_updates) VANTORA_TRY(write_table_update(update));
    // A tick without entity operations sends no entity message at all; the packet frame itself is
    // still written.
    if (!tick.entities.empty()) {
      std::vector<uint8_t> data;
      VANTORA_ASSIGN_OR_RETURN(int32_t count, entities_->encode(tick.entities, data));
      truth_.entity_entries += static_cast<uint64_t>(count);
      packet_.add_message(proto::svc_PacketEntities, packet_entities(count, data, tick.tick));
    }
    for (const GameEventSpec& e : tick.events) {
      VANTORA_ASSIGN_OR_RETURN(proto::CSvcMsgGameEvent message, events_.encode(e));
      packet_.add_message(proto::GE_Source1LegacyGameEvent, message);
      ++truth_.game_events;
    }
    for (const RawMessage& m : tick.messages) packet_.add(m.type, m.payload);
    ++truth_.packets;
    VANTORA_TRY(packet_frame(stream::kDemPacket, tick.tick));
    // Comes after the tick's own packet, so the snapshot includes this tick. Both conditions share
    // one branch, so a first tick that also asks for a full packet gets one, not two.
    if ((first && options_.full_packet_after_first_tick) || tick.full_packet) VANTORA_TRY(write_full_packet(tick.tick));
    // Raw frames from the script come last and carry the tick's number.
    for (const RawFrame& f : tick.frames) VANTORA_TRY(frame(f.command, tick.tick, f.payload));
    return tessel::ok();
  }

  // Fills the message for a delta against the previous tick, so tick 10 refers to tick 9.
  // write_full_packet overrides the two delta fields afterwards.
  proto::CSvcMsgPacketEntities packet_entities(int32_t count, const std::vector<uint8_t>& data, uint32_t tick) const {
    proto::CSvcMsgPacketEntities message;
    message.max_entries = static_cast<int32_t>(PacketEntitiesEncoder::kSlotCount);
    message.updated_entries = count;
    message.legacy_is_delta = true;
    message.update_baseline = false;
    message.delta_from = static_cast<int32_t>(tick) - 1;
    message.entity_data = std::string(data.begin(), data.end());
    message.server_tick = tick;
    if (options_.pvs_vis_bits) message.has_pvs_vis_bits_deprecated = 1;
    return message;
  }

  // Finds the table by name and sends its position as the id. An unknown name is an error, so a
  // misspelled script does not pass unnoticed.
  Status write_table_update(const StringTableUpdate& update) {
    for (size_t id = 0; id < tables_.size(); ++id) {
      StringTableState& table = *tables_[id];
      if (table.spec.name != update.table) continue;
      std::vector<uint8_t> data;
      VANTORA_TRY(table.encoder->encode(update.entries, data));
      const std::vector<size_t> touched = table.apply(update.entries);
      if (options_.tick_truth) {
        // Appends because one tick may update the same table more than once.
        auto& rows = last_touched_[update.table];
        rows.insert(rows.end(), touched.begin(), touched.end());
      }
      // Baseline rows also change how later entities are encoded, so the encoder's side must
      // follow before the tick's entities are written.
      if (table.spec.name == kBaselineTable) VANTORA_TRY(apply_baselines(touched, table));
      truth_.string_entries += update.entries.size();
      proto::CSvcMsgUpdateStringTable message;
      message.table_id = static_cast<int32_t>(id);
      message.num_changed_entries = static_cast<int32_t>(update.entries.size());
      message.string_data = std::string(data.begin(), data.end());
      packet_.add_message(proto::svc_UpdateStringTable, message);
      return tessel::ok();
    }
    return ParserError::io("demo script: update of unknown string table " + update.table);
  }

  // A new baseline replaces the class's start state for later creates, decoded as a reader does.
  Status apply_baselines(const std::vector<size_t>& touched, const StringTableState& table) {
    for (size_t row : touched) {
      const auto& [key, value] = table.rows[row];
      // A row without a value carries no new baseline, and the class keeps the one it has.
      if (!value) continue;
      int32_t id = -1;
      // The whole key must be a number within the class list: 12 selects class 12 if it exists,
      // while 12x and -1 are passed over.
      const auto [end, ec] = std::from_chars(key.data(), key.data() + key.size(), id);
      if (ec != std::errc() || end != key.data() + key.size() || id < 0 || static_cast<size_t>(id) >= classes_.size())
        continue;  // a reader files it under no class either
      // Decoding starts from an empty state, so fields of the old baseline that the new one omits
      // do not survive.
      tessel::entity::FieldState state;
      stream::SliceReader reader(*value);
      VANTORA_TRY(field_reader_.read_fields(reader, *classes_[static_cast<size_t>(id)].serializer, state));
      classes_[static_cast<size_t>(id)].baseline = std::move(state);
    }
    return tessel::ok();
  }

  // Writes the complete current state: all string tables and a snapshot of the entities. It must
  // run when packet_ has nothing queued, as after packet_frame, or those messages would end up
  // inside the full packet.
  Status write_full_packet(uint32_t tick) {
    std::vector<uint8_t> data;
    VANTORA_ASSIGN_OR_RETURN(int32_t count, entities_->encode_snapshot(data));
    proto::CSvcMsgPacketEntities entities = packet_entities(count, data, tick);
    // A snapshot refers to no earlier tick, so the delta flag is cleared and the reference tick
    // becomes -1.
    entities.legacy_is_delta = false;
    entities.delta_from = -1;
    packet_.add_message(proto::svc_PacketEntities, entities);
    const std::vector<uint8_t> bits = packet_.take();
    proto::CDemoFullPacket full;
    full.string_table = tables_snapshot();
    full.packet.emplace();
    full.packet->data = std::string(bits.begin(), bits.end());
    ++truth_.full_packets;
    return message_frame(stream::kDemFullPacket, tick, full);
  }

  // Writes the closing frames and then patches the header. Each offset is taken from truth_.bytes
  // just before its frame is written, which is where that frame starts.
  Status write_epilogue(uint32_t last_tick) {
    VANTORA_TRY(message_frame(stream::kDemStop, last_tick, proto::CDemoStop{}));
    truth_.spawn_groups_offset = truth_.bytes;
    VANTORA_TRY(message_frame(stream::kDemSpawnGroups, last_tick, proto::CDemoSpawnGroups{}));
    truth_.file_info_offset = truth_.bytes;
    proto::CDemoFileInfo info;
    info.playback_time = static_cast<float>(last_tick) * script_.server.tick_interval;
    info.playback_ticks = static_cast<int32_t>(last_tick);
    // The extra one counts the file-info frame itself, which is written only after this value is
    // set.
    info.playback_frames = static_cast<int32_t>(truth_.frames + 1);
    info.game_info.emplace();
    info.game_info->cs.emplace();
    if (script_.header.round_start_ticks) info.game_info->cs->round_start_ticks = *script_.header.round_start_ticks;
    VANTORA_TRY(message_frame(stream::kDemFileInfo, last_tick, info));

    // The header holds 32-bit offsets; a demo whose last frames start past 4 GiB cannot say
    // where they are.
    if (truth_.file_info_offset > UINT32_MAX)
      return ParserError::io("demo script: file-info frame at byte " + std::to_string(truth_.file_info_offset) +
                             " is past what the 32-bit header offset can hold");
    uint8_t offsets[8];
    const uint32_t file_info = static_cast<uint32_t>(truth_.file_info_offset);
    // The spawn groups frame lies before the file-info frame, so the limit check on the later
    // offset covers this one too.
    const uint32_t spawn_groups = static_cast<uint32_t>(truth_.spawn_groups_offset);
    // Stores both offsets with the low byte first, file info before spawn groups: 0x00012345
    // becomes 45 23 01 00.
    for (int i = 0; i < 4; ++i) {
      offsets[i] = static_cast<uint8_t>(file_info >> (8 * i));
      offsets[4 + i] = static_cast<uint8_t>(spawn_groups >> (8 * i));
    }
    // Overwrites header bytes in place, so the sink must support seeking. The count in
    // truth_.bytes stays right because nothing is added.
    VANTORA_TRY(sink_.seek(stream::SeekOrigin::Start, static_cast<int64_t>(stream::kFileInfoOffsetPos)));
    VANTORA_TRY(sink_.write_all(offsets));
    // Returns to the end, so the sink is left positioned behind the whole demo and not inside its
    // header.
    VANTORA_TRY(sink_.seek(stream::SeekOrigin::End, 0));
    return sink_.flush();
  }

  // Records the entities still alive after the last tick, in index order, and sums up how often
  // the table encoders used key references and compressed values.
  void collect_truth() {
    for (size_t i = 0; i < PacketEntitiesEncoder::kSlotCount; ++i) {
      const EntitySlot& slot = entities_->slot(i);
      if (!slot.occupied) continue;
      DemoTruth::Entity e;
      e.index = static_cast<uint32_t>(i);
      e.class_name = slot.cls->name;
      e.class_id = slot.cls->id;
      e.serial = slot.serial;
      e.fields = named_values(*slot.cls->serializer, slot.state);
      truth_.entities.push_back(std::move(e));
    }
    for (const auto& table : tables_) {
      truth_.key_back_references += table->encoder->back_references();
      truth_.compressed_values += table->encoder->compressed_values();
    }
  }

  const DemoScript& script_;
  const BuildOptions& options_;
  stream::ByteSink& sink_;
  stream::MessageWriter frames_;
  EncodedSchema schema_;
  // Indexed by class id. The start states inside change when a tick updates the baseline table.
  std::vector<EntityClass> classes_;
  std::unique_ptr<PacketEntitiesEncoder> entities_;
  // The index is the table id on the wire; entry 0 is the baseline table.
  std::vector<std::unique_ptr<StringTableState>> tables_;
  EventEncoder events_;
  PacketWriter packet_;
  tessel::entity::FieldReader field_reader_;
  std::vector<uint8_t> scratch_;
  // Its byte count doubles as the current file position, so it is needed for writing and not only
  // for the report.
  DemoTruth truth_;
  std::map<std::string, std::vector<size_t>> last_touched_;  // rows each table update of the tick wrote
};

}  // namespace

// On an error the sink keeps what was written up to then, so its content is usable only when the
// result is a success.
tessel::Result<DemoTruth> write_demo(const DemoScript& script, stream::ByteSink& sink, const BuildOptions& options) {
  Builder builder(script, options, sink);
  return builder.run();
}

// Encodes the fields of one class against an empty state, with the script's schema but without
// frames or file header. An unknown class name gives an error.
tessel::Result<std::vector<uint8_t>> encode_class_delta(const DemoScript& script, std::string_view class_name,
                                                        std::span<const FieldAssign> fields, PathEncoding paths) {
  VANTORA_ASSIGN_OR_RETURN(EncodedSchema schema, encode_schema(script.serializers, script.server.tick_interval));
  auto it = schema.serializers.find(class_name);
  if (it == schema.serializers.end())
    return ParserError::io("demo script: no serializer for class " + std::string(class_name));
  DeltaEncoder encoder;
  encoder.set_path_encoding(paths);
  tessel::entity::FieldState state;
  std::vector<uint8_t> bytes;
  {
    // The writer ends with the inner block, before the bytes are returned.
    stream::BitstreamWriter w(bytes);
    VANTORA_TRY(encoder.write_delta(*it->second, fields, state, w));
  }
  return bytes;
}

// Keeps the whole demo in memory; write_demo_file suits large generated ones better.
tessel::Result<BuiltDemo> build_demo(const DemoScript& script, const BuildOptions& options) {
  stream::VectorSink sink;
  VANTORA_ASSIGN_OR_RETURN(DemoTruth truth, write_demo(script, sink, options));
  return BuiltDemo{sink.take(), std::move(truth)};
}

tessel::Result<DemoTruth> write_demo_file(const DemoScript& script, const std::string& path, const BuildOptions& options) {
  VANTORA_ASSIGN_OR_RETURN(std::unique_ptr<stream::FileSink> file, stream::FileSink::create(path));
  // The buffered sink takes ownership of the file. write_demo flushes it as its last step, so a
  // failure to write the remaining bytes shows up in the result.
  stream::BufferedSink sink(std::move(file));
  return write_demo(script, sink, options);
}

}  // namespace vantora::testing
