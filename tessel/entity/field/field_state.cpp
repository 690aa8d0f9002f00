/*
 * Builds and edits a tree of nodes whose child lists are reference-counted blocks that copies can
 * share. A write walks down from the root and makes the list at each level private and long enough
 * before stepping into it. A lookup walks the same lists without changing them and gives null at
 * the first missing level.
 */
#include "tessel/entity/field/field_state.h"

#include <algorithm>
#include <new>

namespace tessel::entity {

FieldState::ChildList* FieldState::ChildList::allocate(uint32_t capacity) {
  void* raw = ::operator new(sizeof(ChildList) + size_t{capacity} * sizeof(FieldState));
  ChildList* list = static_cast<ChildList*>(raw);
  // The memory is raw, so the counter is constructed in place; it starts at 1 for the caller.
  new (&list->refs) std::atomic<uint64_t>(1);
  list->size = 0;
  list->capacity = capacity;
  return list;
}

void FieldState::ChildList::release(ChildList* list) {
  // Only the owner that takes the count from 1 to 0 goes on to destroy the nodes.
  if (list->refs.fetch_sub(1, std::memory_order_acq_rel) != 1) return;
  FieldState* items = list->items();
  // Destroying a node releases its own child list, so this can recurse down the tree.
  for (uint32_t i = 0; i < list->size; ++i) items[i].~FieldState();
  ::operator delete(list);
}

void FieldState::own_children(size_t size) {
  ChildList* list = children_;
  if (list != nullptr && list->owned() && size <= list->size) return;
  const uint32_t old_size = list != nullptr ? list->size : 0;
  // A shared list is never cut short: asking for 2 entries of a shared list of 5 copies all 5.
  const uint32_t new_size = static_cast<uint32_t>(std::max<size_t>(size, old_size));
  if (list != nullptr && list->owned() && new_size <= list->capacity) {
    for (uint32_t i = old_size; i < new_size; ++i) new (list->items() + i) FieldState();
    list->size = new_size;
    return;
  }
  // A new block: grown geometrically like a vector when the list lengthens, exact when a
  // shared list is only being made private.
  uint32_t capacity = new_size;
  // With capacity 4, size 5 gives max(5, 8) = 8 and size 20 gives 20.
  if (list != nullptr && new_size > list->capacity) capacity = std::max(new_size, 2 * list->capacity);
  ChildList* fresh = ChildList::allocate(capacity);
  FieldState* to = fresh->items();
  if (list != nullptr) {
    FieldState* from = list->items();
    if (list->owned()) {
      // Moving leaves null child pointers behind, so releasing the old block does not free the
      // lists now held by the new one.
      for (uint32_t i = 0; i < old_size; ++i) new (to + i) FieldState(std::move(from[i]));
    } else {
      // Shared with a copy: the private list's entries still share their own lists.
      for (uint32_t i = 0; i < old_size; ++i) new (to + i) FieldState(from[i]);
    }
  }
  for (uint32_t i = old_size; i < new_size; ++i) new (to + i) FieldState();
  fresh->size = new_size;
  if (list != nullptr) ChildList::release(list);
  children_ = fresh;
}

FieldState& FieldState::node_for_write_slow(const stream::FieldPath& path, size_t first) {
  FieldState* node = this;
  const size_t last = path.last < stream::FieldPath::kMaxComponents ? path.last : stream::FieldPath::kMaxLast;
  for (size_t k = first; k <= last; ++k) {
    const size_t c = path.components[k];
    // This may replace the block, so the child's address is taken only afterwards.
    node->own_children(c + 1);
    node = node->children_->items() + c;
  }
  return *node;
}

void FieldState::set_pointer(const stream::FieldPath& path, FieldValue value, uint32_t polymorphic_index) {
  FieldState& node = node_for_write(path);
  node.value_ = std::move(value);
  node.has_value_ = true;
  if (node.polymorphic_index_ != polymorphic_index) {
    // Children laid out for the previous type would be read as fields of the new one.
    if (node.children_ != nullptr) ChildList::release(std::exchange(node.children_, nullptr));
    node.polymorphic_index_ = polymorphic_index;
  }
}

const FieldState* FieldState::get_prefix(const stream::FieldPath& path, size_t depth) const {
  const FieldState* node = this;
  if (depth >= stream::FieldPath::kMaxComponents) return nullptr;
  for (size_t k = 0; k <= depth; ++k) {
    const ChildList* list = node->children_;
    const size_t c = path.components[k];
    // An index equal to the size is already outside the list.
    if (list == nullptr || list->size <= c) return nullptr;
    node = list->items() + c;
  }
  return node;
}

const FieldState* FieldState::get_state(const stream::FieldPath& path) const { return get_prefix(path, path.last); }

}  // namespace tessel::entity
