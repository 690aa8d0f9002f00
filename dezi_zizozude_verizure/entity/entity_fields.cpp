/*
 * Reads typed values from an entity's fields and builds the names of its econ fields from the base
 * that econ_base returns for the is_item flag. The typed readers go through exact, which finds the
 * field with value and gives nothing if it is absent or holds another type, so callers handle one
 * kind of failure. The account, identity and attribute readers combine these names and lookups.
 */
#include "dezi_zizozude_verizure/entity/entity_fields.h"

#include <cstdio>
#include <variant>

namespace dezi::entity {
namespace {

constexpr std::string_view kRawValueSuffix = ".m_iRawValue32";
constexpr std::string_view kInitialValueSuffix = ".m_flInitialValue";

// There is no conversion between types: a field stored as uint32_t yields nothing through
// u16_field, even if the number would fit.
template <typename T>
std::optional<T> exact(const Entity& entity, std::string_view name) {
  const FieldValue* v = value(entity, name);
  if (v == nullptr) return std::nullopt;
  if (const T* p = std::get_if<T>(&v->storage())) return *p;
  return std::nullopt;
}

std::string joined(std::string_view base, std::string_view suffix) {
  std::string out;
  out.reserve(base.size() + suffix.size());
  out.append(base).append(suffix);
  return out;
}

}  // namespace

const FieldValue* value(const Entity& entity, std::string_view name) {
  // A slot that never held an entity has the placeholder class and no serializer fields.
  if (!entity.entity_class || !entity.entity_class->serializer) return nullptr;
  auto result = entity.get_property(name);
  // A failed lookup becomes null, so callers cannot tell an unknown name from a field without a
  // value.
  if (!result.has_value()) return nullptr;
  return *result;
}

std::optional<bool> bool_field(const Entity& e, std::string_view n) { return exact<bool>(e, n); }
std::optional<std::string> string_field(const Entity& e, std::string_view n) { return exact<std::string>(e, n); }
std::optional<uint8_t> u8_field(const Entity& e, std::string_view n) { return exact<uint8_t>(e, n); }
std::optional<int32_t> i32_field(const Entity& e, std::string_view n) { return exact<int32_t>(e, n); }
std::optional<uint16_t> u16_field(const Entity& e, std::string_view n) { return exact<uint16_t>(e, n); }
std::optional<uint32_t> u32_field(const Entity& e, std::string_view n) { return exact<uint32_t>(e, n); }
std::optional<uint64_t> u64_field(const Entity& e, std::string_view n) { return exact<uint64_t>(e, n); }
std::optional<float> float_field(const Entity& e, std::string_view n) { return exact<float>(e, n); }

std::string dynamic_prefix(bool is_item) {
  return joined(econ_base(is_item), ".m_NetworkedDynamicAttributes.m_Attributes");
}
std::string custom_name_field(bool is_item) { return joined(econ_base(is_item), ".m_szCustomName"); }
std::string definition_index_field(bool is_item) { return joined(econ_base(is_item), ".m_iItemDefinitionIndex"); }

std::string element_name(std::string_view prefix, uint32_t index) {
  char digits[16];
  // Pads to at least four digits: 7 gives ".0007" and 12345 gives ".12345". The longest result is
  // a dot, ten digits and the terminator, 12 bytes in all.
  std::snprintf(digits, sizeof digits, ".%04u", index);
  return joined(prefix, digits);
}

std::optional<uint32_t> entity_account_id(const Entity& entity, bool is_item) {
  return u32_field(entity, joined(econ_base(is_item), ".m_iAccountID"));
}

// Both halves must be readable; a missing one gives nothing instead of an identity with a zero
// half.
std::optional<config::ItemIdentity> entity_item_identity(const Entity& entity, bool is_item) {
  const std::string_view base = econ_base(is_item);
  const auto high = u32_field(entity, joined(base, ".m_iItemIDHigh"));
  if (!high) return std::nullopt;
  const auto low = u32_field(entity, joined(base, ".m_iItemIDLow"));
  if (!low) return std::nullopt;
  return config::ItemIdentity{*high, *low};
}

std::optional<uint16_t> dynamic_attribute_definition(const Entity& entity, bool is_item, std::string_view name) {
  // Asked for every field a rewriter is offered: the two prefixes are built once.
  static const std::string kPrefixes[2] = {dynamic_prefix(false), dynamic_prefix(true)};
  if (!name.starts_with(kPrefixes[is_item ? 1 : 0])) return std::nullopt;
  std::string_view element;
  // Strips the value suffix to reach the sibling field: "<prefix>.0003.m_iRawValue32" leads to
  // "<prefix>.0003.m_iAttributeDefinitionIndex". Names with any other ending give nothing.
  if (name.ends_with(kRawValueSuffix)) {
    element = name.substr(0, name.size() - kRawValueSuffix.size());
  } else if (name.ends_with(kInitialValueSuffix)) {
    element = name.substr(0, name.size() - kInitialValueSuffix.size());
  } else {
    return std::nullopt;
  }
  return u16_field(entity, joined(element, ".m_iAttributeDefinitionIndex"));
}

}  // namespace dezi::entity
