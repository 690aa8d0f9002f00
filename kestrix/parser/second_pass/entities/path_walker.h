// PathWalker: the field-path resolver of the entity update's hot loop, over a class's compact
// field nodes, with polymorphic pointers taken by the entity's recorded type choices.
#pragma once

#include <array>
#include <cstdint>

#include "kestrix/parser/second_pass/entities/entities.h"
#include "kestrix/parser/second_pass/fields/field_nodes.h"
#include "kestrix/parser/second_pass/fields/field_path.h"

namespace kestrix::second_pass {

// Whether `choice` is the pointer named by components 0..depth of `p`.
inline bool names_pointer(const PointerChoice& choice, const FieldPath& p, uint32_t depth) {
  if (choice.depth != depth) return false;
  for (uint32_t k = 0; k <= depth; ++k)
    if (choice.path[k] != p.components[k]) return false;
  return true;
}

inline const PointerChoice* find_choice(const EntityRecord& e, const FieldPath& p, uint32_t depth) {
  for (const PointerChoice& c : e.pointer_choices)
    if (names_pointer(c, p, depth)) return &c;
  return nullptr;
}

// Resolves the paths of one update, remembering the parent of the previous path: most paths
// of an update are siblings of the one before (the common op moves the last component), which
// then costs one step instead of a walk from the top.
class PathWalker {
 public:
  PathWalker(const ClassNodes& cls, const EntityRecord& entity) : cls_(cls), entity_(entity) {}

  // The final node, or null for a path that leads nowhere (IllegalPathOp).
  const FieldNode* resolve(const FieldPath& p) {
    if (p.last > 5) return nullptr;
    if (parent_ != nullptr && p.last == previous_last_ && p.last >= 1 && same_prefix(p))
      return step(*parent_, p.components[p.last]);
    parent_ = nullptr;
    const uint32_t c0 = p.components[0];
    if (c0 >= cls_.top_count) return nullptr;
    const FieldNode* node = &cls_.nodes[cls_.top_first + c0];
    const FieldNode* parent = nullptr;
    for (uint64_t k = 1; k <= p.last && node != nullptr; ++k) {
      parent = node;
      node = node->polymorphic != FieldNode::kNoTypes ? step_polymorphic(*node, p, k) : step(*node, p.components[k]);
    }
    if (node == nullptr) return nullptr;
    // A polymorphic pointer's sub-fields depend on its recorded type: no shortcut through it.
    if (parent != nullptr && parent->polymorphic == FieldNode::kNoTypes) {
      parent_ = parent;
      previous_path_ = p.components;
      previous_last_ = p.last;
    }
    return node;
  }

 private:
  bool same_prefix(const FieldPath& p) const {
    for (uint64_t k = 0; k < p.last; ++k)
      if (p.components[k] != previous_path_[k]) return false;
    return true;
  }
  // The hints keep the update loop as it was compiled while the walker was local to it: the
  // common step inline, the rare polymorphic one out of line, leaving the inliner room for
  // the value decoders' refills (measured with callgrind on decode_once).
  [[gnu::always_inline]] const FieldNode* step(const FieldNode& n, uint32_t c) const {
    switch (n.kind) {
      case FieldNodeKind::Array:
      case FieldNodeKind::Vector: return &cls_.nodes[n.first];
      case FieldNodeKind::Serializer:
      case FieldNodeKind::Pointer: return c < n.count ? &cls_.nodes[n.first + c] : nullptr;
      default: return nullptr;
    }
  }
  [[gnu::noinline]] const FieldNode* step_polymorphic(const FieldNode& n, const FieldPath& p, uint64_t k) const {
    const PointerChoice* choice = find_choice(entity_, p, static_cast<uint32_t>(k - 1));
    const uint32_t type = choice == nullptr ? 0 : choice->type_index;
    if (type == 0) return step(n, p.components[k]);
    const auto& types = cls_.polymorphic_types[n.polymorphic];
    if (type > types.size()) return nullptr;
    const auto [first, count] = types[type - 1];
    const uint32_t c = p.components[k];
    return c < count ? &cls_.nodes[first + c] : nullptr;
  }

  const ClassNodes& cls_;
  const EntityRecord& entity_;
  const FieldNode* parent_ = nullptr;
  // The path whose parent is parent_; meaningful only while parent_ is set, so not filled in
  // when an update starts.
  std::array<uint16_t, FieldPath::kMaxComponents> previous_path_;
  uint64_t previous_last_;
};

}  // namespace kestrix::second_pass
