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
  const FieldValue* value() const { return has_value_ ? &value_ : nullptr; }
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
  void set(const stream::FieldPath& path, FieldValue value) {
    FieldState& node = node_for_write(path);
    node.value_ = std::move(value);
    node.has_value_ = true;
  }
  // The value at `path` for writing in place, made writable as set() does and marked as set
  // (Boolean false when it held none). Decoders overwrite a value of the same kind there
  // instead of building and moving a new one.
  FieldValue& value_slot(const stream::FieldPath& path) {
    FieldState& node = node_for_write(path);
    node.has_value_ = true;
    return node.value_;
  }
  // As set, and records the pointer's chosen type at the same node; a change of type drops
  // the node's children (they belonged to the previous type's fields).
  void set_pointer(const stream::FieldPath& path, FieldValue value, uint32_t polymorphic_index);
  // Cache hint: pulls in this node's child list, whose header the next write at any path reads.
  void prefetch() const { __builtin_prefetch(children_.get()); }
  // Cache hint for a coming write at `path`: pulls in its first-level node. Reads nothing.
  void prefetch(const stream::FieldPath& path) const {
    const std::vector<FieldState>* list = children_.get();
    if (list != nullptr && path.components[0] < list->size()) __builtin_prefetch(list->data() + path.components[0]);
  }
  // Node at `path`, or null when the tree does not hold it.
  const FieldState* get_state(const stream::FieldPath& path) const;
  // Node at components 0..depth of `path` (depth <= path.last), or null.
  const FieldState* get_prefix(const stream::FieldPath& path, size_t depth) const;

 private:
  // The delta loop's path: every list on the way exists, is private and is long enough.
  FieldState& node_for_write(const stream::FieldPath& path) {
    FieldState* node = this;
    const size_t last = path.last;
    if (last < stream::FieldPath::kMaxComponents) [[likely]] {
      for (size_t k = 0;; ++k) {
        std::vector<FieldState>* list = node->children_.get();
        const size_t c = path.components[k];
        if (list == nullptr || c >= list->size() || node->children_.use_count() > 1) [[unlikely]]
          return node->node_for_write_slow(path, k);
        node = &(*list)[c];
        if (k == last) return *node;
      }
    }
    return node_for_write_slow(path, 0);
  }
  // From component `first` on, creating, unsharing or growing the lists as needed.
  FieldState& node_for_write_slow(const stream::FieldPath& path, size_t first);

  // A value and a flag rather than std::optional: the flag packs beside the pointer index,
  // so a node is one 64-byte line instead of 72 bytes.
  FieldValue value_;
  std::shared_ptr<std::vector<FieldState>> children_;
  uint32_t polymorphic_index_ = 0;
  bool has_value_ = false;
};

}  // namespace tessel::entity
