#include "tessel/entity/field/field_state.h"

namespace tessel::entity {

FieldState& FieldState::node_for_write_slow(const stream::FieldPath& path, size_t first) {
  FieldState* node = this;
  const size_t last = path.last < stream::FieldPath::kMaxComponents ? path.last : stream::FieldPath::kMaxLast;
  for (size_t k = first; k <= last; ++k) {
    auto& list = node->children_;
    if (!list) {
      list = std::make_shared<std::vector<FieldState>>();
    } else if (list.use_count() > 1) {
      // Shared with a copy: take a private list whose entries still share their own lists.
      list = std::make_shared<std::vector<FieldState>>(*list);
    }
    const size_t c = path.components[k];
    if (list->size() <= c) list->resize(c + 1);
    node = &(*list)[c];
  }
  return *node;
}

void FieldState::set_pointer(const stream::FieldPath& path, FieldValue value, uint32_t polymorphic_index) {
  FieldState& node = node_for_write(path);
  node.value_ = std::move(value);
  node.has_value_ = true;
  if (node.polymorphic_index_ != polymorphic_index) {
    // Children laid out for the previous type would be read as fields of the new one.
    node.children_.reset();
    node.polymorphic_index_ = polymorphic_index;
  }
}

const FieldState* FieldState::get_prefix(const stream::FieldPath& path, size_t depth) const {
  const FieldState* node = this;
  if (depth >= stream::FieldPath::kMaxComponents) return nullptr;
  for (size_t k = 0; k <= depth; ++k) {
    const auto& list = node->children_;
    const size_t c = path.components[k];
    if (!list || list->size() <= c) return nullptr;
    node = &(*list)[c];
  }
  return node;
}

const FieldState* FieldState::get_state(const stream::FieldPath& path) const { return get_prefix(path, path.last); }

}  // namespace tessel::entity
