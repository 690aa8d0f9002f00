// Writes entity field deltas (Huffman-coded field paths, then the values through the field
// encoders) and packet-entities entry streams, keeping the written state of every slot.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "tessel/entity/field/field_state.h"
#include "tessel/entity/field/serializer.h"
#include "tessel/error.h"
#include "tessel/stream/field_path/field_path_codec.h"
#include "tessel/stream/writer/bitstream_writer.h"
#include "tests/support/demo_builder/demo_script.h"
#include "tests/support/demo_builder/path_encoder.h"

namespace vantora::testing {

// Encodes field deltas against one serializer. `state` is the value tree the reader holds
// before the delta; it is updated to what the reader holds after it (each value as it reads
// back, so quantised floats carry their on-wire value).
class DeltaEncoder {
 public:
  // Paths are written in ascending order whatever the order of `fields`; a later assignment
  // of the same path wins. Fails for a name the serializer does not resolve and for a value
  // of a kind the field does not take; nothing useful is written then.
  tessel::Status write_delta(const tessel::entity::Serializer& serializer, std::span<const FieldAssign> fields,
                             tessel::entity::FieldState& state, tessel::stream::BitstreamWriter& writer);
  // Every value `state` holds (counts and presence flags included), as a create from an
  // empty state would need them.
  tessel::Status write_snapshot(const tessel::entity::Serializer& serializer, const tessel::entity::FieldState& state,
                                tessel::stream::BitstreamWriter& writer);
  // Skips reading values back into the state (benchmark demos that keep no truth).
  void set_track_values(bool track) { track_values_ = track; }
  void set_path_encoding(PathEncoding encoding) { path_encoding_ = encoding; }

 private:
  struct Pending {
    tessel::stream::FieldPath path;
    const FieldValue* value;
  };
  // Writes the pending paths and values; with `read_back` each value is also stored there as
  // it decodes. `root` decides the types of polymorphic pointers.
  tessel::Status write_paths_and_values(const tessel::entity::Serializer& serializer,
                                        const tessel::entity::FieldState& root, tessel::entity::FieldState* read_back,
                                        tessel::stream::BitstreamWriter& writer);

  tessel::stream::FieldPathCodec codec_;
  std::vector<Pending> pending_;
  std::vector<uint8_t> scratch_;
  bool track_values_ = true;
  PathEncoding path_encoding_ = PathEncoding::GameOps;
};

// Dotted name -> value of every value `state` holds (counts and presence flags included).
std::map<std::string, FieldValue> named_values(const tessel::entity::Serializer& serializer,
                                               const tessel::entity::FieldState& state);

struct EntityClass {
  int32_t id = 0;
  std::string name;
  std::shared_ptr<const tessel::entity::Serializer> serializer;
  tessel::entity::FieldState baseline;  // state a create starts from
};

struct EntitySlot {
  bool occupied = false;
  const EntityClass* cls = nullptr;
  uint32_t serial = 0;
  tessel::entity::FieldState state;
};

// The packet-entities side of the writer: 8192 slots and the entry stream of one message.
class PacketEntitiesEncoder {
 public:
  static constexpr size_t kSlotCount = 8192;

  PacketEntitiesEncoder(std::span<const EntityClass> classes, uint32_t class_id_width, bool pvs_vis_bits);

  // Entry stream of `ops` (sorted by index here; two ops on one index in a message fail).
  // With visibility bits, an update without fields is written as a visibility-only entry.
  // Returns the number of entries written into `entity_data` (replaced).
  tessel::Result<int32_t> encode(std::span<const EntityOp> ops, std::vector<uint8_t>& entity_data);
  // Every occupied slot as a create carrying its whole state (the entities of a full packet).
  tessel::Result<int32_t> encode_snapshot(std::vector<uint8_t>& entity_data);

  const EntitySlot& slot(size_t index) const { return slots_[index]; }
  const EntityClass* class_by_name(std::string_view name) const;
  bool pvs_vis_bits() const { return pvs_vis_bits_; }
  DeltaEncoder& delta_encoder() { return delta_; }

 private:
  std::span<const EntityClass> classes_;
  uint32_t class_id_width_;
  bool pvs_vis_bits_;
  std::vector<EntitySlot> slots_;
  std::vector<const EntityOp*> sorted_;
  DeltaEncoder delta_;
};

}  // namespace vantora::testing
