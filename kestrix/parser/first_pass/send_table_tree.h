// Serializer trees built from a demo's send tables: every node of an entity class's layout,
// with a Decoder and FieldInfo on every value leaf. Made from the demo library's serializers
// (one flattening, tessel/entity/field/serializer_flattening.h), with the prop controller's ids
// on their leaves. Plain values: copying a node or serializer copies the whole subtree.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "kestrix/parser/second_pass/fields/decoder.h"

namespace kestrix::first_pass {

struct SendTableField;

struct SendTableSerializer {
  std::string name;
  std::vector<SendTableField> fields;  // one per entry of the serializer's field index list
};

enum class SendTableFieldKind : uint8_t { Array, Vector, Serializer, Pointer, Value, None };

// One node; which members are in use depends on `kind`:
// - Array: element (one node), length.
// - Vector: name, send_node, element (one node), decoder (always UnsignedDecoder).
// - Serializer: serializer (one). Pointer: serializer (one), decoder, polymorphic_types.
// - Value: name, full_name (the dotted prop path once registered), field_info.
// - None: a slot whose flat field is missing.
struct SendTableField {
  SendTableFieldKind kind = SendTableFieldKind::None;
  std::string name;
  std::string send_node;
  std::string full_name;
  int32_t length = 0;
  second_pass::Decoder decoder;
  second_pass::FieldInfo field_info;
  std::vector<SendTableField> element;          // exactly one for Array and Vector
  std::vector<SendTableSerializer> serializer;  // exactly one for Serializer and Pointer
  // The serializers a polymorphic pointer may hold instead of its declared one: after the
  // presence bit a type index k > 0 selects entry k - 1 (0 keeps the declared serializer).
  std::vector<SendTableSerializer> polymorphic_types;

  const SendTableField& element_node() const { return element.front(); }
  SendTableField& element_node() { return element.front(); }
  const SendTableSerializer& child() const { return serializer.front(); }
  SendTableSerializer& child() { return serializer.front(); }
};

// A Value with name = full_name = var_name, the given decoder, should_parse false, prop id 0.
SendTableField make_value_field(const std::string& var_name, second_pass::Decoder decoder);
// A Vector around `element` with UnsignedDecoder.
SendTableField make_vector_field(const std::string& var_name, const std::string& send_node,
                                 SendTableField element);

// Deep copies (the types are plain values; these name the operation).
inline SendTableField clone_field(const SendTableField& f) { return f; }
inline SendTableSerializer clone_serializer(const SendTableSerializer& s) { return s; }

}  // namespace kestrix::first_pass
