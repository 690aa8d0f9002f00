// The cosmetic state of one item entity as the capture records it (values compared by their
// bits), its debug forms, and the reads that build it from a live entity or test it for change.
#pragma once

#include <array>
#include <compare>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <variant>

#include "dezi_zizozude_verizure/config/config.h"
#include "tessel/entity/entity.h"

namespace dezi::verify {

using config::ItemIdentity;
using config::ItemKind;

// One captured field value: the 14 kinds of FieldValue in the same order, floats as their
// IEEE-754 bits so that equality is bit equality (-0.0 differs from 0.0).
struct SnapshotValue {
  using Storage = std::variant<bool, std::string, uint32_t, std::array<uint32_t, 2>, std::array<uint32_t, 3>,
                               std::array<uint32_t, 4>, int8_t, int16_t, int32_t, int64_t, uint8_t, uint16_t,
                               uint32_t, uint64_t>;
  Storage v;

  static SnapshotValue from(const tessel::entity::FieldValue& value);
  tessel::entity::FieldValueKind kind() const { return static_cast<tessel::entity::FieldValueKind>(v.index()); }
  // The bits of a Float value; absent for any other kind.
  std::optional<uint32_t> float_bits() const;
  // The value of an Unsigned16 value; absent for any other kind.
  std::optional<uint16_t> as_u16() const;
  // "Float(1109393408)", "String(\"x\")", "Vector2D([1, 2])".
  std::string debug() const;

  friend bool operator==(const SnapshotValue&, const SnapshotValue&) = default;
  friend auto operator<=>(const SnapshotValue& a, const SnapshotValue& b) { return a.v <=> b.v; }
};

struct CosmeticState {
  ItemKind kind = ItemKind::Weapon;
  std::string class_name;  // "class" in debug forms
  std::optional<uint8_t> team;
  uint32_t account_id = 0;
  ItemIdentity item_id;
  std::optional<uint16_t> definition_index;
  std::optional<int32_t> entity_quality;
  std::optional<uint32_t> entity_level;
  std::optional<uint32_t> inventory_position;
  std::optional<bool> initialized;
  std::optional<uint32_t> subclass_token;
  std::optional<uint64_t> model_resource_handle;
  std::optional<uint64_t> mesh_group_mask;
  std::optional<int32_t> body_group;
  std::optional<std::string> custom_name;
  std::optional<uint8_t> glove_changed;
  std::optional<int32_t> fallback_paint_kit;
  std::optional<int32_t> fallback_seed;
  std::optional<uint32_t> fallback_wear;  // bits of the float
  std::optional<int32_t> fallback_stattrak;
  std::optional<uint32_t> dynamic_attribute_count;
  std::map<std::string, SnapshotValue, std::less<>> dynamic_fields;

  friend bool operator==(const CosmeticState&, const CosmeticState&) = default;
};

struct CosmeticSnapshot {
  uint32_t tick = 0;
  uint32_t handle = 0;
  CosmeticState state;
  friend bool operator==(const CosmeticSnapshot&, const CosmeticSnapshot&) = default;
};

// Field names that the state reads besides the econ base.
inline constexpr const char* kTeamField = "m_iTeamNum";
inline constexpr const char* kSubclassField = "m_nSubclassID";
inline constexpr const char* kModelField = "CBodyComponent.m_skeletonInstance.m_modelState.m_hModel";
inline constexpr const char* kMeshGroupField = "CBodyComponent.m_skeletonInstance.m_modelState.m_MeshGroupMask";
inline constexpr const char* kBodyGroupField =
    "CBodyComponent.m_skeletonInstance.m_modelState.m_nBodyGroupChoices.0000";
inline constexpr const char* kGloveChangedField = "m_nEconGlovesChanged";

// Field paths of every fixed field the capture reads, resolved once per serializer and kind:
// the per-event reads then walk the state tree without building or hashing names.
struct StatePaths {
  using Path = std::optional<tessel::stream::FieldPath>;
  Path team, account, item_high, item_low, definition_index, quality, level, inventory, initialized, subclass, model,
      mesh, body, custom_name, glove_changed, fallback_paint, fallback_seed, fallback_wear, fallback_stattrak,
      dynamic_count, xuid_low, owner, controller, default_controller, original_controller;
  std::string dynamic_prefix;

  static StatePaths resolve(const tessel::entity::Entity& entity, ItemKind kind);
};

// "CKnife" is a knife, "CCSPlayerPawn" carries gloves, anything else is a weapon.
ItemKind kind_of_class(std::string_view class_name);
inline bool is_item_kind(ItemKind kind) { return kind != ItemKind::Glove; }

// The value at a resolved path, or null (no path, or no value there yet).
const tessel::entity::FieldValue* value_at(const tessel::entity::Entity& entity, const StatePaths::Path& path);
// The payload when the value at `path` is exactly of kind T.
template <typename T>
std::optional<T> exact_at(const tessel::entity::Entity& entity, const StatePaths::Path& path) {
  const tessel::entity::FieldValue* v = value_at(entity, path);
  if (v == nullptr) return std::nullopt;
  if (const T* p = std::get_if<T>(&v->storage())) return *p;
  return std::nullopt;
}
// Account id and item identity at the resolved econ paths (both halves must be Unsigned32).
std::optional<uint32_t> account_at(const tessel::entity::Entity& entity, const StatePaths& paths);
std::optional<ItemIdentity> identity_at(const tessel::entity::Entity& entity, const StatePaths& paths);

// Reads the whole state of `entity` as an item of `kind`.
CosmeticState read_state(const tessel::entity::Entity& entity, ItemKind kind);
CosmeticState read_state(const tessel::entity::Entity& entity, ItemKind kind, const StatePaths& paths);
// True as soon as one recorded field of `last` differs from the entity's current value.
bool state_differs(const CosmeticState& last, const tessel::entity::Entity& entity);
bool state_differs(const CosmeticState& last, const tessel::entity::Entity& entity, const StatePaths& paths);

// Compact debug forms: "CosmeticSnapshot { tick: 1, handle: 2, state: CosmeticState { ... } }".
std::string debug(const CosmeticState& state);
std::string debug(const CosmeticSnapshot& snapshot);
// Multi-line form with four-space indentation and trailing commas.
std::string pretty_debug(const CosmeticSnapshot& snapshot);

}  // namespace dezi::verify
