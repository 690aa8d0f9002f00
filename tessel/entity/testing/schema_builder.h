// Test and fuzz helpers: hand-built fields and serializers in the shapes the send-tables
// handler produces, so readers and lookups can be exercised without a recording.
#pragma once

#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>

#include "tessel/entity/field/field.h"
#include "tessel/entity/field/serializer.h"

namespace tessel::entity::testing {

// Each call parses into a new FieldType, so two fields of the same type text do not share one
// here.
inline std::shared_ptr<const FieldType> type_of(std::string_view text) {
  return std::make_shared<const FieldType>(FieldType::parse(text));
}

// Simple or fixed-array field whose decoder comes from the type's base name.
inline std::shared_ptr<const Field> leaf(std::string name, std::string_view type, FieldProperties props = {},
                                         std::shared_ptr<const std::string> send_node = nullptr) {
  auto f = std::make_shared<Field>();
  f->field_type = type_of(type);
  f->var_name = std::move(name);
  f->send_node = std::move(send_node);
  f->decoder = FieldDecoder::from_field(f->field_type->base, props);
  // The same rule as in the send-tables handler: uint32[64] becomes a fixed array, and char[64]
  // stays one simple value.
  f->model = f->field_type->count > 0 && f->field_type->base != "char" ? FieldModel::fixed_array()
                                                                       : FieldModel::simple();
  return f;
}

// Variable array of the generic argument's decoder; the count is a VarUnsigned32.
inline std::shared_ptr<const Field> var_array(std::string name, std::string_view type, FieldProperties props = {}) {
  auto f = std::make_shared<Field>();
  f->field_type = type_of(type);
  f->var_name = std::move(name);
  f->decoder = FieldDecoder(FieldDecoderKind::VarUnsigned32);
  // The type text must name an element type, as in CNetworkUtlVectorBase< CHandle< X > >; the base
  // of that inner type picks the element decoder, and props apply to the elements, not to the
  // count.
  f->model = FieldModel::variable_array(FieldDecoder::from_field(f->field_type->generic->base, props));
  return f;
}

// Variable table whose rows each have the fields of element. The field's own decoder reads the row
// count.
inline std::shared_ptr<const Field> var_table(std::string name, std::string_view type,
                                              std::shared_ptr<const Serializer> element) {
  auto f = std::make_shared<Field>();
  f->field_type = type_of(type);
  f->var_name = std::move(name);
  f->decoder = FieldDecoder(FieldDecoderKind::VarUnsigned32);
  f->model = FieldModel::variable_table(std::move(element));
  return f;
}

// Pointer field with child as its declared serializer. The optional types make it polymorphic:
// type index 0 stands for child and index 1 for the first of types, so their order matters.
inline std::shared_ptr<const Field> pointer(std::string name, std::string_view type,
                                            std::shared_ptr<const Serializer> child,
                                            std::initializer_list<std::shared_ptr<const Serializer>> types = {}) {
  auto f = std::make_shared<Field>();
  f->field_type = type_of(type);
  f->var_name = std::move(name);
  f->decoder = FieldDecoder(types.size() ? FieldDecoderKind::PointerFlag : FieldDecoderKind::BoolBit);
  f->model = FieldModel::fixed_table(std::move(child));
  f->polymorphic_types = types;
  return f;
}

// Returned non-const so a test can still change the fields; it converts to the const pointer that
// tables and pointers take. A field's position in the list is its path component.
inline std::shared_ptr<Serializer> serializer(std::initializer_list<std::shared_ptr<const Field>> fields) {
  auto s = std::make_shared<Serializer>();
  s->fields = fields;
  return s;
}

}  // namespace tessel::entity::testing
