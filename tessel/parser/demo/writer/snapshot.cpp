/*
 * Walks the entity slots in ascending order and writes a create entry for each occupied one: the
 * header, then the list of field paths, then one value per path in that same order. The paths come
 * from a helper that adds the pointer nodes above the leaves, so path list and values have to be
 * driven by the same vector. The bytes gather in a local buffer and replace the message's entity
 * data at the end. Path codec and value encoder failures leave through one conversion to IoError.
 */
#include "tessel/entity/entity_entries.h"
#include "tessel/parser/demo/writer/snapshot.h"

#include <algorithm>
#include <string>
#include <vector>

#include "tessel/entity/class.h"
#include "tessel/entity/container.h"
#include "tessel/parser/context.h"
#include "tessel/proto/messages/server_messages.h"
#include "tessel/stream/field_path/field_path_codec.h"
#include "tessel/stream/writer/bitstream_writer.h"

namespace tessel::parser::demo::writer {
namespace {

// An error of another kind keeps only its display text; one that is already an IoError passes
// through whole.
ParserError as_io(ParserError error) {
  if (error.kind() == ErrorKind::IoError) return error;
  return ParserError::io(error.display());
}

// The paths whose node holds a value, in serializer order. A pointer's own node (its
// presence and chosen type) comes before the paths below it, which a reader can only
// resolve once it knows the type; the serializer's path listing names only the leaves.
void collect_valued_paths(const entity::Serializer& serializer, const entity::FieldState& state,
                          std::vector<stream::FieldPath>& out) {
  out.clear();
  std::vector<stream::FieldPath> emitted_prefixes;
  for (const stream::FieldPath& path : serializer.get_paths(state)) {
    // `last` is the index of the final component, so these are the proper ancestors: for 4/2/7
    // `last` is 2 and the prefixes tried are 4 and 4/2.
    for (uint8_t depth = 0; depth < path.last; ++depth) {
      stream::FieldPath prefix = stream::FieldPath::start();
      for (uint8_t k = 0; k <= depth; ++k) prefix[k] = path[k];
      prefix.last = depth;
      const entity::FieldState* node = state.get_state(prefix);
      if (node == nullptr || node->value() == nullptr) continue;
      // Leaves under one pointer share their ancestors; without this check the pointer would be
      // listed once for each of them.
      if (std::find(emitted_prefixes.begin(), emitted_prefixes.end(), prefix) != emitted_prefixes.end()) continue;
      emitted_prefixes.push_back(prefix);
      out.push_back(prefix);
    }
    const entity::FieldState* node = state.get_state(path);
    if (node != nullptr && node->value() != nullptr) out.push_back(path);
  }
}

}  // namespace

Result<size_t> materialize_full_packet_entities(const Context& ctx, proto::CSvcMsgPacketEntities& message) {
  std::vector<uint8_t> data;
  size_t count = 0;
  {
    stream::BitstreamWriter writer(data);
    const stream::FieldPathCodec codec;
    // All ones makes the first gap wrap to the index itself: slot 5 gives 5 - 0xFFFFFFFF - 1 = 5.
    // If slot 8 follows, it is written as 8 - 5 - 1 = 2.
    uint32_t previous = 0xFFFFFFFFu;
    std::vector<stream::FieldPath> paths;
    for (size_t i = 0; i < entity::Entities::kSlotCount; ++i) {
      const entity::Entity& e = ctx.entities.slot(i);
      if (!e.occupied()) continue;
      writer.write_ubit_var(e.index - previous - 1);
      writer.write_bits(static_cast<uint32_t>(entity::EntryCommand::Create), 2);
      writer.write_bits(static_cast<uint64_t>(static_cast<uint32_t>(e.entity_class->id)), ctx.class_id_width);
      writer.write_bits(e.serial, entity::kEntitySerialBits);
      // Eight zero bits read back as a one-byte varint of value 0.
      writer.write_bits(0, 8);
      previous = e.index;

      const entity::Serializer& serializer = e.serializer();
      collect_valued_paths(serializer, e.state, paths);
      stream::FieldPath from = stream::FieldPath::start();
      for (const stream::FieldPath& path : paths) {
        Status s = stream::write_transition(codec, writer, from, path);
        if (!s.has_value()) return as_io(std::move(s).error());
        from = path;
      }
      Status eop = stream::write_op(codec, writer, stream::FieldOp::EndOfPaths);
      if (!eop.has_value()) return as_io(std::move(eop).error());
      for (const stream::FieldPath& path : paths) {
        // The node and its value can be dereferenced unchecked because collect_valued_paths keeps
        // only paths that have both.
        Status s = serializer.encode_value(path, *e.state.get_state(path)->value(), &e.state, writer);
        if (!s.has_value()) return as_io(std::move(s).error());
      }
      ++count;
    }
    writer.finish();
  }
  // Only now, with every entity encoded, is the message touched.
  message.entity_data = proto::wire::ProtoBytes(std::string(data.begin(), data.end()));
  message.updated_entries = static_cast<int32_t>(count);
  message.legacy_is_delta = false;
  message.update_baseline = false;
  message.delta_from.reset();
  message.pending_full_frame.reset();
  message.serialized_entities.reset();
  message.non_transmitted_entities.reset();
  message.outofpvs_entity_updates.reset();
  message.alternate_baselines.clear();
  return count;
}

}  // namespace tessel::parser::demo::writer
