// Entity: one slot of the entity table (state, class, index, serial) with lookups of field
// values by dotted name or path, the listing of its fields and its text table.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "tessel/entity/class.h"
#include "tessel/entity/field/field_state.h"
#include "tessel/entity/field/field_value.h"
#include "tessel/error.h"
#include "tessel/stream/field_path/field_path.h"

namespace tessel::entity {

// One field of an entity or baseline as listed by Entity::fields.
struct EntityField {
  std::vector<uint16_t> path;          // components 0..last
  std::string name;                    // dotted name from the class serializer
  std::string field_type;              // display text of the field's type
  const char* value_type = nullptr;    // kind name of the value; null when there is none
  const FieldValue* value = nullptr;   // into the state; valid while the entity is unchanged
};

// Lists every serializer path of `state` (also those without value) as EntityField records.
std::vector<EntityField> list_fields(const Serializer& serializer, const FieldState& state);
// Text table "#", "Field", "Type", "Value" of the same paths ("None" for no value).
std::string render_fields(const Serializer& serializer, const FieldState& state);

struct Entity {
  static constexpr uint32_t kEmptyIndex = 0xFFFFFFFFu;

  FieldState state;
  std::shared_ptr<const Class> entity_class;  // the placeholder class while never created
  uint32_t index = kEmptyIndex;
  uint32_t serial = 0;

  bool occupied() const { return index != kEmptyIndex; }
  // serial << 14 | index, in 32 bits.
  uint32_t handle() const { return (serial << 14) | index; }
  const Serializer& serializer() const { return *entity_class->serializer; }

  // Value of a dotted field name: FieldPathNotFound when the serializer knows no such name,
  // PropertyNameNotFound when the entity holds no value there.
  Result<const FieldValue*> get_property(std::string_view name) const;
  Result<const FieldValue*> get_property_by_name(std::string_view name) const { return get_property(name); }
  Result<const FieldValue*> get_property_by_path(const stream::FieldPath& path) const;
  // Child nodes at a dotted name (array elements, table entries), in index order.
  Result<std::span<const FieldState>> get_iter(std::string_view name) const;

  std::vector<EntityField> fields() const { return list_fields(serializer(), state); }
  std::string display() const { return render_fields(serializer(), state); }
};

}  // namespace tessel::entity
