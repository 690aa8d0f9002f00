// FieldNodes: a compact copy of every class's field tree for the entity update's hot loop.
// The send-table nodes carry names, strings and child vectors, so a walk through them touches
// many cache lines; here each node is 32 bytes and a class's nodes lie in one array, children
// of one node side by side. Built once per parse from the class table, then read-only.
#pragma once

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "kestrix/parser/first_pass/first_pass_output.h"

namespace kestrix::second_pass {

struct FieldNode {
  const first_pass::SendTableField* source = nullptr;  // the full node (names, element layout)
  uint32_t first = 0;            // Serializer, Pointer: first sub-field; Array, Vector: the element
  uint32_t count = 0;            // sub-fields (1 for an element)
  uint32_t prop_id = 0;          // base prop id of the value (Value; Vector of values: the element's)
  const tessel::entity::FieldDecoder* value = nullptr;  // reads the node's own value
  uint16_t polymorphic = kNoTypes;  // Pointer: index of its type list in the class's table
  first_pass::SendTableFieldKind kind = first_pass::SendTableFieldKind::None;
  DecoderKind decoder_kind = DecoderKind::BaseDecoder;  // the name of the node's own decoder
  bool has_leaf = false;         // prop_id and should_parse apply
  bool should_parse = false;
  // How the update loop takes the node's values, as far as the node alone decides: Store and
  // ReadPast are values with a prop id of their own (below the derived ids) and no pointer
  // choice, which the parse keeps (Store) or not (ReadPast); anything else is General.
  enum class Route : uint8_t { General, Store, ReadPast };
  Route route = Route::General;

  static constexpr uint16_t kNoTypes = 0xFFFF;
};

struct ClassNodes {
  std::vector<FieldNode> nodes;
  uint32_t top_first = 0;
  uint32_t top_count = 0;
  // Per polymorphic pointer: the (first, count) sub-field range of type k at position k - 1.
  std::vector<std::vector<std::pair<uint32_t, uint32_t>>> polymorphic_types;
};

// By class id, for every class of the table.
using FieldNodeTable = std::vector<ClassNodes>;
std::shared_ptr<const FieldNodeTable> build_field_nodes(const first_pass::ClassTable& classes);

}  // namespace kestrix::second_pass
