// Field and FieldModel: one field of a serializer, how its values lie below its path
// (simple, fixed or variable array, variable or fixed table) and how it is named.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tessel/entity/field/field_decoder.h"
#include "tessel/entity/field/field_type.h"
#include "tessel/stream/field_path/field_path.h"

namespace tessel::entity {

class Serializer;
class FieldState;

// Copy of `path` with the slots past `last` zeroed, so equal paths compare and hash equal
// whatever an earlier, longer path left in those slots.
inline stream::FieldPath trimmed(const stream::FieldPath& path) {
  stream::FieldPath out = path;
  for (size_t i = static_cast<size_t>(path.last) + 1; i < stream::FieldPath::kMaxComponents; ++i) out.components[i] = 0;
  return out;
}

enum class FieldModelKind : uint8_t { Simple, FixedArray, VariableArray, VariableTable, FixedTable };

struct FieldModel {
  FieldModelKind kind = FieldModelKind::Simple;
  FieldDecoder element_decoder;                   // VariableArray: decoder of each element
  std::shared_ptr<const Serializer> serializer;   // VariableTable: element; FixedTable: child

  static FieldModel simple() { return {}; }
  static FieldModel fixed_array() { return {FieldModelKind::FixedArray, FieldDecoder(), nullptr}; }
  static FieldModel variable_array(FieldDecoder element) {
    return {FieldModelKind::VariableArray, element, nullptr};
  }
  static FieldModel variable_table(std::shared_ptr<const Serializer> element) {
    return {FieldModelKind::VariableTable, FieldDecoder(), std::move(element)};
  }
  static FieldModel fixed_table(std::shared_ptr<const Serializer> child) {
    return {FieldModelKind::FixedTable, FieldDecoder(), std::move(child)};
  }
};

// Immutable once built by the send-tables handler; shared by every serializer listing it.
struct Field {
  // Reads the value at the field's own path: the element value (Simple, FixedArray), the
  // element count (VariableArray, VariableTable) or the presence flag (FixedTable).
  FieldDecoder decoder;
  FieldModel model;
  std::string var_name;
  std::shared_ptr<const FieldType> field_type;
  // Name prefix ("m_modelState"); null when the send tables give none, "" or "(root)".
  std::shared_ptr<const std::string> send_node;
  // FixedTable only: the serializers a polymorphic pointer may hold instead of its declared
  // one. When non-empty the presence bit is followed by a type index (ubitvar) on the wire.
  std::vector<std::shared_ptr<const Serializer>> polymorphic_types;

  bool is_polymorphic_pointer() const {
    return model.kind == FieldModelKind::FixedTable && !polymorphic_types.empty();
  }
  // Serializer selected by a polymorphic type index: 0 is the declared serializer, k > 0 the
  // k-th listed type. This is the one place that fixes the numbering of the index.
  // Null when the index lists no type.
  const Serializer* polymorphic_serializer(uint32_t type_index) const;
  // Child serializer for the pointer node `node` (declared one when node is null or index 0).
  const Serializer* child_serializer(const FieldState* node) const;

  // Appends send_node + "." + var_name (or var_name alone).
  void append_name(std::string& out) const;
  // Bytes of `name` from `pos` that the field's qualified name, or its bare var_name, takes.
  std::optional<size_t> name_match_len(std::string_view name, size_t pos) const;

  // Appends the paths below this field that `node` (the state node at `path`, may be null)
  // holds. Component `last` of `path` selects this field; `path` is restored on return up to
  // and including `last`. Listed paths have their slots past `last` zeroed; paths that
  // would need more than 7 components are not listed.
  void get_paths(stream::FieldPath& path, const FieldState* node, std::vector<stream::FieldPath>& out) const;
};

}  // namespace tessel::entity
