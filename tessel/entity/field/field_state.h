// FieldState: the value tree of one entity or decoded baseline, addressed by FieldPath.
// Copies share their children lists until one of them is written (copy on write).
// Lists may be shared between threads; only their owner count is changed by a copy.
#pragma once

#include <atomic>
#include <cstdint>
#include <span>
#include <utility>

#include "tessel/entity/field/field_value.h"
#include "tessel/stream/field_path/field_path.h"

namespace tessel::entity {

class FieldState {
 public:
  FieldState() = default;
  FieldState(const FieldState& other)
      : value_(other.value_),
        children_(other.children_),
        polymorphic_index_(other.polymorphic_index_),
        has_value_(other.has_value_) {
    if (children_ != nullptr) children_->retain();
  }
  FieldState(FieldState&& other) noexcept
      : value_(std::move(other.value_)),
        children_(std::exchange(other.children_, nullptr)),
        polymorphic_index_(other.polymorphic_index_),
        has_value_(other.has_value_) {}
  // Both assignments go through a temporary, so assigning a node of this tree (a child, say)
  // to its own root reads it before the old children are let go.
  FieldState& operator=(const FieldState& other) {
    FieldState copy(other);
    swap(copy);
    return *this;
  }
  FieldState& operator=(FieldState&& other) noexcept {
    FieldState taken(std::move(other));
    swap(taken);
    return *this;
  }
  ~FieldState() {
    if (children_ != nullptr) ChildList::release(children_);
  }

  // The value at this node, or null when none was set.
  const FieldValue* value() const { return has_value_ ? &value_ : nullptr; }
  // Nodes one level deeper, entry j extending this node's path by component j.
  std::span<const FieldState> children() const {
    return children_ ? std::span<const FieldState>(children_->items(), children_->size) : std::span<const FieldState>();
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
  void prefetch() const { __builtin_prefetch(children_); }
  // Child `c` for writing in place when this node already owns a list holding it; null when
  // the list is missing, too short or shared with a copy (node_for_write handles those).
  FieldState* owned_child(size_t c) {
    ChildList* list = children_;
    if (list == nullptr || c >= list->size || !list->owned()) [[unlikely]]
      return nullptr;
    return list->items() + c;
  }
  // Marks the node as set and returns its value for overwriting (see value_slot).
  FieldValue& own_value_slot() {
    has_value_ = true;
    return value_;
  }
  // Node at `path`, or null when the tree does not hold it.
  const FieldState* get_state(const stream::FieldPath& path) const;
  // Node at components 0..depth of `path` (depth <= path.last), or null.
  const FieldState* get_prefix(const stream::FieldPath& path, size_t depth) const;

 private:
  // One allocation: this header, then `capacity` node slots of which the first `size` hold
  // nodes. A node reaches its list's size, owner count and entries through one pointer, so a
  // step down the tree is one dependent load instead of the two of a shared vector.
  struct alignas(16) ChildList {
    std::atomic<uint64_t> refs;
    uint32_t size;
    uint32_t capacity;

    FieldState* items() { return reinterpret_cast<FieldState*>(this + 1); }
    const FieldState* items() const { return reinterpret_cast<const FieldState*>(this + 1); }
    // Acquire: a copy on another thread may have read the nodes just before letting go of them
    // (its release is a release operation), and those reads must come before our writes.
    bool owned() const { return refs.load(std::memory_order_acquire) == 1; }
    void retain() { refs.fetch_add(1, std::memory_order_relaxed); }
    // An empty list with room for `capacity` nodes, owned by the caller.
    static ChildList* allocate(uint32_t capacity);
    static void release(ChildList* list);
  };
  static_assert(sizeof(ChildList) % alignof(FieldValue) == 0);

  void swap(FieldState& other) noexcept {
    std::swap(value_, other.value_);
    std::swap(children_, other.children_);
    std::swap(polymorphic_index_, other.polymorphic_index_);
    std::swap(has_value_, other.has_value_);
  }

  // The delta loop's path: every list on the way exists, is private and is long enough.
  FieldState& node_for_write(const stream::FieldPath& path) {
    FieldState* node = this;
    const size_t last = path.last;
    if (last < stream::FieldPath::kMaxComponents) [[likely]] {
      for (size_t k = 0;; ++k) {
        FieldState* next = node->owned_child(path.components[k]);
        if (next == nullptr) [[unlikely]]
          return node->node_for_write_slow(path, k);
        node = next;
        if (k == last) return *node;
      }
    }
    return node_for_write_slow(path, 0);
  }
  // From component `first` on, creating, unsharing or growing the lists as needed.
  FieldState& node_for_write_slow(const stream::FieldPath& path, size_t first);
  // Makes this node's list private and at least `size` long.
  void own_children(size_t size);

  FieldValue value_;
  ChildList* children_ = nullptr;
  uint32_t polymorphic_index_ = 0;
  bool has_value_ = false;
};

}  // namespace tessel::entity
