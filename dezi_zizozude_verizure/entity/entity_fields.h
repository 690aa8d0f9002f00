// Read-only access to single decoded entity fields by dotted name, and the composed field
// names of an item's economy data. Unreadable fields are absent; nothing here fails.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "dezi_zizozude_verizure/config/config.h"
#include "tessel/entity/entity.h"
#include "tessel/entity/field/field_value.h"

namespace dezi::entity {

using tessel::entity::Entity;
using tessel::entity::FieldValue;

inline constexpr std::string_view kGloveEconBase = "m_EconGloves";
inline constexpr std::string_view kItemEconBase = "m_AttributeManager.m_Item";

// Base path of the econ data: on the item itself (knives, weapons) or the pawn's gloves.
inline std::string_view econ_base(bool is_item) { return is_item ? kItemEconBase : kGloveEconBase; }

// The field's current value, borrowed from the entity's state; absent on any lookup failure.
const FieldValue* value(const Entity& entity, std::string_view name);

// The payload when the value is exactly of the matching kind; no width or sign conversion.
std::optional<bool> bool_field(const Entity& entity, std::string_view name);
std::optional<std::string> string_field(const Entity& entity, std::string_view name);
std::optional<uint8_t> u8_field(const Entity& entity, std::string_view name);
std::optional<int32_t> i32_field(const Entity& entity, std::string_view name);
std::optional<uint16_t> u16_field(const Entity& entity, std::string_view name);
std::optional<uint32_t> u32_field(const Entity& entity, std::string_view name);
std::optional<uint64_t> u64_field(const Entity& entity, std::string_view name);
std::optional<float> float_field(const Entity& entity, std::string_view name);

// B + ".m_NetworkedDynamicAttributes.m_Attributes", B + ".m_szCustomName",
// B + ".m_iItemDefinitionIndex".
std::string dynamic_prefix(bool is_item);
std::string custom_name_field(bool is_item);
std::string definition_index_field(bool is_item);
// "<prefix>.0007": element `index` of a vector field, the index as four digits.
std::string element_name(std::string_view prefix, uint32_t index);

// Unsigned32 of B + ".m_iAccountID" (0 is returned as 0).
std::optional<uint32_t> entity_account_id(const Entity& entity, bool is_item);
// Both Unsigned32 halves of the item id, or absent when either is missing.
std::optional<config::ItemIdentity> entity_item_identity(const Entity& entity, bool is_item);
// Definition index of the dynamic attribute element that a ".m_iRawValue32" or
// ".m_flInitialValue" field under the prefix belongs to.
std::optional<uint16_t> dynamic_attribute_definition(const Entity& entity, bool is_item, std::string_view name);

}  // namespace dezi::entity
