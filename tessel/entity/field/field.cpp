/*
 * Resolves a field's child serializer, builds and matches its dotted name, and lists the paths
 * below it that a state node holds. The listing recurses between Field::get_paths and
 * Serializer::get_paths over one shared path, which each level extends and then shortens again.
 */
#include "tessel/entity/field/field.h"

#include "tessel/entity/field/field_state.h"
#include "tessel/entity/field/serializer.h"

namespace tessel::entity {

// Whether the game numbers the listed types from 1 (0 = declared) or lists the declared type
// first and numbers from 0 is settled against real recordings; only this constant changes.
inline constexpr bool kPolymorphicIndexOneBased = true;

const Serializer* Field::polymorphic_serializer(uint32_t type_index) const {
  if (type_index == 0) return model.serializer.get();
  // Index 0 has returned above, so the subtraction cannot wrap; index 3 reads slot 2.
  const size_t slot = kPolymorphicIndexOneBased ? type_index - 1 : type_index;
  if (slot >= polymorphic_types.size()) return nullptr;
  return polymorphic_types[slot].get();
}

const Serializer* Field::child_serializer(const FieldState* node) const {
  if (node == nullptr || polymorphic_types.empty()) return model.serializer.get();
  return polymorphic_serializer(node->polymorphic_index());
}

void Field::append_name(std::string& out) const {
  if (send_node && !send_node->empty()) {
    out += *send_node;
    out += '.';
  }
  out += var_name;
}

// This is a prefix test: with var_name "m_iClip1", the text "m_iClip10" matches with length 8. The
// qualified name is tried first, then the bare one.
std::optional<size_t> Field::name_match_len(std::string_view name, size_t pos) const {
  // substr throws when pos lies past the end; pos equal to the size is allowed and leaves an empty
  // rest.
  if (pos > name.size()) return std::nullopt;
  std::string_view rest = name.substr(pos);
  if (send_node && !send_node->empty()) {
    const std::string& node = *send_node;
    if (rest.size() > node.size() && rest.starts_with(node) && rest[node.size()] == '.' &&
        rest.substr(node.size() + 1).starts_with(var_name)) {
      return node.size() + 1 + var_name.size();
    }
  }
  if (rest.starts_with(var_name)) return var_name.size();
  return std::nullopt;
}

void Field::get_paths(stream::FieldPath& path, const FieldState* node, std::vector<stream::FieldPath>& out) const {
  const uint8_t last = path.last;
  switch (model.kind) {
    case FieldModelKind::Simple:
      out.push_back(trimmed(path));
      return;
    case FieldModelKind::FixedArray:
    case FieldModelKind::VariableArray: {
      // An element needs one more component, so an array already at the deepest slot lists
      // nothing.
      if (node == nullptr || node->children().empty() || last + 1 > stream::FieldPath::kMaxLast) return;
      const size_t n = node->children().size();
      path.last = last + 1;
      for (size_t i = 0; i < n; ++i) {
        path.components[path.last] = static_cast<uint16_t>(i);
        out.push_back(trimmed(path));
      }
      path.last = last;
      return;
    }
    case FieldModelKind::VariableTable: {
      // A table needs two more slots: for a table at path 3, field 0 of element 1 is 3/1/0. The
      // loop fills the element index and the element's serializer the last slot.
      if (node == nullptr || node->children().empty() || !model.serializer ||
          last + 2 > stream::FieldPath::kMaxLast)
        return;
      auto elements = node->children();
      path.last = last + 2;
      for (size_t i = 0; i < elements.size(); ++i) {
        path.components[last + 1] = static_cast<uint16_t>(i);
        model.serializer->get_paths(path, &elements[i], out);
      }
      path.last = last;
      return;
    }
    case FieldModelKind::FixedTable: {
      // The node's stored type index picks the child, and an index that lists no type gives null.
      // The same node is passed on, since a pointer's fields lie directly below it with no element
      // level between.
      const Serializer* child = child_serializer(node);
      if (node == nullptr || child == nullptr || last + 1 > stream::FieldPath::kMaxLast) return;
      path.last = last + 1;
      child->get_paths(path, node, out);
      path.last = last;
      return;
    }
  }
}

}  // namespace tessel::entity
