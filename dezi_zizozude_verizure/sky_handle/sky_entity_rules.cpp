/*
 * Reads entity fields by name and exact type, and builds the decision whether a sky is active on
 * those reads. The field readers turn a failed lookup, a null value and a value of another kind
 * into the same nullopt, so callers handle one absent case.
 */
#include "dezi_zizozude_verizure/sky_handle/sky_entity_rules.h"

namespace dezi::sky_handle {

std::string_view class_name(const tessel::entity::Entity& entity) {
  return entity.entity_class ? std::string_view(entity.entity_class->name) : std::string_view();
}

bool is_brush_class(std::string_view name) { return name == kFuncBrushClass || name == kFuncWaterClass; }

std::optional<bool> bool_value(const tessel::entity::FieldValue& value) {
  // get_if matches the stored alternative exactly and converts nothing, so an int32 1 is absent
  // rather than true.
  if (const bool* b = std::get_if<bool>(&value.storage())) return *b;
  return std::nullopt;
}

std::optional<uint64_t> u64_value(const tessel::entity::FieldValue& value) {
  if (const uint64_t* v = std::get_if<uint64_t>(&value.storage())) return *v;
  return std::nullopt;
}

std::optional<bool> bool_field(const tessel::entity::Entity& entity, std::string_view name) {
  auto value = entity.get_property(name);
  if (!value.has_value() || *value == nullptr) return std::nullopt;
  return bool_value(**value);
}

std::optional<uint64_t> u64_field(const tessel::entity::Entity& entity, std::string_view name) {
  auto value = entity.get_property(name);
  if (!value.has_value() || *value == nullptr) return std::nullopt;
  return u64_value(**value);
}

bool is_active_sky(const tessel::entity::Entity& entity) {
  if (bool_field(entity, kSkyEnabledField) == std::optional<bool>(true)) return true;
  // The condition tests presence, not the value: a present false enters the branch and yields
  // true.
  if (const auto start_disabled = bool_field(entity, kSkyStartDisabledField)) return !*start_disabled;
  return false;
}

}  // namespace dezi::sky_handle
