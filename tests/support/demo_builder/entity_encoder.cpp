/*
 * Turns scripted entity changes into packet-entities bit streams and keeps the resulting field
 * state of each slot. PacketEntitiesEncoder sorts the ops, writes an index gap and a command for
 * each, and passes the fields to DeltaEncoder, which writes all paths first and then the values in
 * the same order. A create starts from the class baseline and updates build on the slot's state,
 * so messages must be encoded in the order a reader will see them. Snapshots write the same slots
 * as creates and leave them unchanged.
 */
#include "tests/support/demo_builder/entity_encoder.h"

#include <algorithm>

#include "tessel/entity/field/field.h"
#include "tessel/stream/copy.h"
#include "tessel/stream/reader/slice_reader.h"

namespace vantora::testing {
namespace {

using tessel::ParserError;
using tessel::entity::FieldState;
using tessel::entity::Serializer;
using tessel::stream::FieldPath;

constexpr uint32_t kSerialBits = 17;
// These numbers go into the stream as two-bit commands, so their values are part of the format.
enum EntityCommand : uint32_t { kUpdate = 0, kLeave = 1, kCreate = 2, kDelete = 3 };

// When one path is the start of the other, the shorter comes first: 5, then 5.0, then 5.1, then 6.
bool path_less(const FieldPath& a, const FieldPath& b) {
  const size_t n = std::min(a.size(), b.size());
  for (size_t i = 0; i < n; ++i)
    if (a.components[i] != b.components[i]) return a.components[i] < b.components[i];
  return a.last < b.last;
}

// Depth first, parents before children: the ascending path order a delta is written in.
template <typename Out>
void collect_values(const FieldState& node, FieldPath& path, size_t depth, Out&& emit) {
  const auto children = node.children();
  for (size_t j = 0; j < children.size(); ++j) {
    // One path buffer serves the whole recursion. `last` is set again for each child because
    // visiting the previous child's subtree moved it.
    path.components[depth] = static_cast<uint16_t>(j);
    path.last = static_cast<uint8_t>(depth);
    const FieldState& child = children[j];
    // The buffer may still hold components from deeper branches visited earlier, so a trimmed copy
    // is passed on.
    if (child.value() != nullptr) emit(tessel::entity::trimmed(path), child.value());
    // The depth check keeps the next level's index inside the path's component array.
    if (child.has_children() && depth + 1 < FieldPath::kMaxComponents) collect_values(child, path, depth + 1, emit);
  }
}

}  // namespace

tessel::Status DeltaEncoder::write_delta(const Serializer& serializer, std::span<const FieldAssign> fields,
                                         FieldState& state, tessel::stream::BitstreamWriter& writer) {
  pending_.clear();
  for (const FieldAssign& a : fields) {
    // Names resolve against the state as changed by earlier assignments, so a polymorphic pointer
    // must be assigned before the fields below it.
    VANTORA_ASSIGN_OR_RETURN(FieldPath path, serializer.get_path(a.name, &state));
    path = tessel::entity::trimmed(path);
    tessel::entity::FieldLookup lookup;
    if (!serializer.lookup(path, &state, lookup))
      return ParserError::io("demo script: field " + a.name + " leads to no field");
    // The state takes the value now so that names below a polymorphic pointer resolve
    // against the type this delta selects.
    if (lookup.pointer_with_types) {
      state.set_pointer(path, a.value, a.type_index);
    } else {
      state.set(path, a.value);
    }
    // Points into `fields`, not into the state, so reading values back into the state later can't
    // change a value still waiting to be encoded.
    pending_.push_back({path, &a.value});
  }
  // The sort must be stable: equal paths stay in assignment order, which lets the next step find
  // the last one.
  std::stable_sort(pending_.begin(), pending_.end(),
                   [](const Pending& x, const Pending& y) { return path_less(x.path, y.path); });
  // Keep the last assignment of each path.
  size_t kept = 0;
  // With 100 and then 90 assigned to one path, the first is skipped and only 90 is written. `kept`
  // never passes `i`, so compacting in place overwrites no entry still to be looked at.
  for (size_t i = 0; i < pending_.size(); ++i) {
    if (i + 1 < pending_.size() && pending_[i + 1].path == pending_[i].path) continue;
    pending_[kept++] = pending_[i];
  }
  pending_.resize(kept);
  // Without tracking, the state keeps the values as the script gave them instead of as they
  // decode.
  return write_paths_and_values(serializer, state, track_values_ ? &state : nullptr, writer);
}

tessel::Status DeltaEncoder::write_snapshot(const Serializer& serializer, const FieldState& state,
                                            tessel::stream::BitstreamWriter& writer) {
  pending_.clear();
  FieldPath path;
  // The walk already yields ascending paths, so no sort is needed. The pending pointers lead into
  // `state`, which must not change until the write ends.
  collect_values(state, path, 0,
                 [this](const FieldPath& p, const FieldValue* v) { pending_.push_back({p, v}); });
  return write_paths_and_values(serializer, state, nullptr, writer);
}

tessel::Status DeltaEncoder::write_paths_and_values(const Serializer& serializer, const FieldState& root,
                                                    FieldState* read_back, tessel::stream::BitstreamWriter& writer) {
  // Each path is coded as a step from the one before it, which is why the order must be settled
  // before this point.
  FieldPath from = FieldPath::start();
  for (const Pending& p : pending_) {
    VANTORA_TRY(write_path_step(codec_, writer, from, p.path, path_encoding_));
    from = p.path;
  }
  // Written even when there are no paths, since this marker is what ends the path list.
  VANTORA_TRY(tessel::stream::write_op(codec_, writer, tessel::stream::FieldOp::EndOfPaths));
  for (const Pending& p : pending_) {
    if (read_back == nullptr) {
      VANTORA_TRY(serializer.encode_value(p.path, *p.value, &root, writer));
      continue;
    }
    // Encode apart, read the bits back into the state (the value as a reader gets it), then
    // copy the bits into the delta.
    scratch_.clear();
    uint64_t bits = 0;
    {
      tessel::stream::BitstreamWriter value_writer(scratch_);
      VANTORA_TRY(serializer.encode_value(p.path, *p.value, &root, value_writer));
      // The exact bit count, so padding in the last scratch byte stays out of the delta: a 13-bit
      // value fills two bytes there, but only 13 bits are copied.
      bits = value_writer.bit_count();
    }
    tessel::stream::SliceReader reader(scratch_);
    VANTORA_TRY(serializer.decode_into(p.path, reader, *read_back));
    VANTORA_TRY(tessel::stream::copy_original_bits(scratch_, 0, bits, writer));
  }
  return tessel::ok();
}

std::map<std::string, FieldValue> named_values(const Serializer& serializer, const FieldState& state) {
  std::map<std::string, FieldValue> out;
  FieldPath path;
  collect_values(state, path, 0, [&](const FieldPath& p, const FieldValue* v) {
    // The state is needed to name fields below polymorphic pointers.
    out.insert_or_assign(*serializer.get_name(p, &state), *v);
  });
  return out;
}

// The span and the slots' class pointers refer to the caller's array, which must outlive the
// encoder and stay in place.
PacketEntitiesEncoder::PacketEntitiesEncoder(std::span<const EntityClass> classes, uint32_t class_id_width,
                                             bool pvs_vis_bits)
    : classes_(classes), class_id_width_(class_id_width), pvs_vis_bits_(pvs_vis_bits), slots_(kSlotCount) {}

const EntityClass* PacketEntitiesEncoder::class_by_name(std::string_view name) const {
  for (const EntityClass& c : classes_)
    if (c.name == name) return &c;
  return nullptr;
}

tessel::Result<int32_t> PacketEntitiesEncoder::encode(std::span<const EntityOp> ops, std::vector<uint8_t>& entity_data) {
  sorted_.clear();
  for (const EntityOp& op : ops) sorted_.push_back(&op);
  std::stable_sort(sorted_.begin(), sorted_.end(), [](const EntityOp* a, const EntityOp* b) { return a->index < b->index; });
  entity_data.clear();
  tessel::stream::BitstreamWriter w(entity_data);
  // Starting at -1 makes the first gap equal the first index. Indexes 0, 3 and 4 are written as 0,
  // 2 and 0.
  int64_t previous = -1;
  for (const EntityOp* op : sorted_) {
    if (op->index >= kSlotCount) return ParserError::io("demo script: entity index " + std::to_string(op->index) + " out of range");
    // Comparing with the previous entry is enough because the ops are sorted by index.
    if (static_cast<int64_t>(op->index) == previous)
      return ParserError::io("demo script: two changes of entity " + std::to_string(op->index) + " in one message");
    w.write_ubit_var(static_cast<uint32_t>(op->index - previous - 1));
    previous = op->index;
    EntitySlot& slot = slots_[op->index];
    switch (op->kind) {
      case EntityOpKind::Create: {
        const EntityClass* cls = class_by_name(op->class_name);
        if (cls == nullptr) return ParserError::io("demo script: no class named " + op->class_name);
        // A width of 5 takes ids up to 31; 32 >> 5 is 1 and is refused.
        if (class_id_width_ < 32 && static_cast<uint64_t>(cls->id) >> class_id_width_ != 0)
          return ParserError::io("demo script: class id " + std::to_string(cls->id) + " does not fit the class-id width");
        w.write_bits(kCreate, 2);
        w.write_bits(static_cast<uint32_t>(cls->id), class_id_width_);
        w.write_bits(op->serial, kSerialBits);
        w.write_var_u32(0);  // not used by readers
        slot.occupied = true;
        slot.cls = cls;
        // Cut to 17 bits to match the width in the stream, so a later snapshot repeats the same
        // serial.
        slot.serial = op->serial & ((1u << kSerialBits) - 1);
        // Replaces whatever the slot held before. The fields that follow need to carry only what
        // differs from the baseline.
        slot.state = cls->baseline;
        VANTORA_TRY(delta_.write_delta(*cls->serializer, op->fields, slot.state, w));
        break;
      }
      case EntityOpKind::Update:
        if (!slot.occupied)
          return ParserError::io("demo script: update of empty entity slot " + std::to_string(op->index));
        w.write_bits(kUpdate, 2);
        if (pvs_vis_bits_) {
          // An update without fields is what recordings send for a change of visibility only:
          // bit 0 set, no delta.
          if (op->fields.empty()) {
            w.write_bits(1, 2);
            break;
          }
          // Zero here announces that a delta follows.
          w.write_bits(0, 2);
        }
        VANTORA_TRY(delta_.write_delta(*slot.cls->serializer, op->fields, slot.state, w));
        break;
      case EntityOpKind::Delete:
        w.write_bits(kDelete, 2);
        // Emptying the slot makes later updates fail until another create, and keeps it out of
        // snapshots.
        slot = EntitySlot{};
        break;
      case EntityOpKind::Leave:
        // Unlike a delete, this keeps the slot occupied with its state, so updates and snapshots
        // still include the entity.
        w.write_bits(kLeave, 2);
        break;
    }
  }
  w.finish();
  return static_cast<int32_t>(sorted_.size());
}

tessel::Result<int32_t> PacketEntitiesEncoder::encode_snapshot(std::vector<uint8_t>& entity_data) {
  entity_data.clear();
  tessel::stream::BitstreamWriter w(entity_data);
  int64_t previous = -1;
  int32_t count = 0;
  // Scanning upwards gives the ascending order the index gaps need.
  for (size_t index = 0; index < kSlotCount; ++index) {
    const EntitySlot& slot = slots_[index];
    if (!slot.occupied) continue;
    w.write_ubit_var(static_cast<uint32_t>(static_cast<int64_t>(index) - previous - 1));
    previous = static_cast<int64_t>(index);
    w.write_bits(kCreate, 2);
    w.write_bits(static_cast<uint32_t>(slot.cls->id), class_id_width_);
    w.write_bits(slot.serial, kSerialBits);
    w.write_var_u32(0);
    VANTORA_TRY(delta_.write_snapshot(*slot.cls->serializer, slot.state, w));
    ++count;
  }
  w.finish();
  return count;
}

}  // namespace vantora::testing
