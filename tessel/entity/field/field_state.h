// FieldState: the value tree of one entity or decoded baseline, addressed by FieldPath.
// Copies share their children lists until one of them is written (copy on write).
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "tessel/entity/field/field_value.h"
#include "tessel/stream/field_path/field_path.h"

namespace tessel::entity {

class FieldState {
 public:
  FieldState() = default;

  // The value at this node, or null when none was set.
  const FieldValue* value() const { return value_ ? &*value_ : nullptr; }
  // Nodes one level deeper, entry j extending this node's path by component j.
  std::span<const FieldState> children() const {
    return children_ ? std::span<const FieldState>(*children_) : std::span<const FieldState>();
  }
  bool has_children() const { return children_ != nullptr; }

  // Type chosen by a polymorphic pointer at this node: 0 is the declared serializer, other
  // numbers are the index read from the delta (see Field::polymorphic_serializer).
  uint32_t polymorphic_index() const { return polymorphic_index_; }

  // Stores `value` at `path`, creating the nodes on the way; lists shared with a copy are
  // copied first, so the change never shows in another state.
  void set(const stream::FieldPath& path, FieldValue value);
  // As set, and records the pointer's chosen type at the same node; a change of type drops
  // the node's children (they belonged to the previous type's fields).
  void set_pointer(const stream::FieldPath& path, FieldValue value, uint32_t polymorphic_index);
  // Node at `path`, or null when the tree does not hold it.
  const FieldState* get_state(const stream::FieldPath& path) const;
  // Node at components 0..depth of `path` (depth <= path.last), or null.
  const FieldState* get_prefix(const stream::FieldPath& path, size_t depth) const;

 private:
  FieldState& node_for_write(const stream::FieldPath& path);

  std::optional<FieldValue> value_;
  std::shared_ptr<std::vector<FieldState>> children_;
  uint32_t polymorphic_index_ = 0;
};

}  // namespace tessel::entity
