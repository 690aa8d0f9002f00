// Variant: one decoded property, user-command or event value, a tagged union of 19 kinds.
// Its payload is read and written by kind name (get<VariantKind::U32>()); the list kinds
// Stickers to UserCmdSubtickMoves hold an immutable list shared by an atomic reference
// count, every other kind is a plain value.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <variant>
#include <vector>

namespace kestrix::second_pass {

using Vec3 = std::array<float, 3>;

// One sub-tick input change of a user command.
struct UserCmdSubtickMove {
  float when = 0.0f;
  uint64_t button = 0;
  bool pressed = false;
  float analog_forward = 0.0f;
  float analog_left = 0.0f;
  float pitch_delta = 0.0f;
  float yaw_delta = 0.0f;
  friend bool operator==(const UserCmdSubtickMove&, const UserCmdSubtickMove&) = default;
};

struct InputHistoryInterpolation {
  std::optional<int32_t> src_tick;
  std::optional<int32_t> dst_tick;
  std::optional<float> fraction;
  friend bool operator==(const InputHistoryInterpolation&, const InputHistoryInterpolation&) = default;
};

// One input-history entry of a user command.
struct InputHistory {
  std::optional<Vec3> view_angles;
  std::optional<int32_t> render_tick_count;
  std::optional<float> render_tick_fraction;
  std::optional<int32_t> player_tick_count;
  std::optional<float> player_tick_fraction;
  std::optional<float> cl_interp_fraction;
  std::optional<InputHistoryInterpolation> sv_interp0;
  std::optional<InputHistoryInterpolation> sv_interp1;
  std::optional<InputHistoryInterpolation> player_interp;
  std::optional<int32_t> frame_number;
  std::optional<int32_t> target_ent_index;
  std::optional<Vec3> shoot_position;
  std::optional<Vec3> target_head_pos_check;
  std::optional<Vec3> target_abs_pos_check;
  std::optional<Vec3> target_abs_ang_check;
  friend bool operator==(const InputHistory&, const InputHistory&) = default;
};

struct Sticker {
  uint32_t slot = 0;
  std::string name;
  float wear = 0.0f;
  uint32_t id = 0;
  float x = 0.0f;
  float y = 0.0f;
  std::optional<float> scale;
  std::optional<float> rotation;
  friend bool operator==(const Sticker&, const Sticker&) = default;
};

struct InventoryWeaponAttribute {
  uint32_t definition_index = 0;
  float raw_value = 0.0f;
  uint32_t raw_value_bits = 0;  // the same 32 bits as raw_value, read as an integer
  friend bool operator==(const InventoryWeaponAttribute&, const InventoryWeaponAttribute&) = default;
};

// The cosmetic state of one weapon.
struct InventoryWeaponCosmetic {
  uint32_t item_def_index = 0;
  std::optional<uint32_t> item_id_high;
  std::optional<uint32_t> item_id_low;
  std::optional<uint32_t> item_account_id;
  std::optional<uint64_t> original_owner_xuid;
  uint32_t paint_kit = 0;
  uint32_t paint_seed = 0;
  float paint_wear = 0.0f;
  std::optional<int32_t> entity_quality;
  std::optional<int32_t> stattrak_counter;
  std::vector<InventoryWeaponAttribute> attributes;
  std::optional<std::string> custom_name;
  std::vector<Sticker> stickers;
  friend bool operator==(const InventoryWeaponCosmetic&, const InventoryWeaponCosmetic&) = default;
};

template <typename T>
using SharedList = std::shared_ptr<const std::vector<T>>;

enum class VariantKind : uint8_t {
  Bool,
  U32,
  I32,
  F32,
  U64,
  String,
  VecXY,
  VecXYZ,
  StringVec,
  U32Vec,
  U64Vec,
  U8Vec,
  BoolVec,
  VecXYZList,
  Stickers,
  InventoryWeaponCosmetics,
  InputHistory,
  UserCmdSubtickMoves,
  VecXYZW,  // four floats: the two raw-float vector forms of four components
};

const char* variant_kind_name(VariantKind kind);

// The alternative of each kind is the one at the kind's position (checked below). Bool lists
// are bytes (0 or 1) so every element is addressable; copies of the list kinds share their list.
using VariantStorage =
    std::variant<bool, uint32_t, int32_t, float, uint64_t, std::string, std::array<float, 2>, Vec3,
                 std::vector<std::string>, std::vector<uint32_t>, std::vector<uint64_t>, std::vector<uint8_t>,
                 std::vector<uint8_t>, std::vector<Vec3>, SharedList<Sticker>, SharedList<InventoryWeaponCosmetic>,
                 SharedList<InputHistory>, SharedList<UserCmdSubtickMove>, std::array<float, 4>>;

// The position of a kind's alternative in VariantStorage.
constexpr size_t variant_index(VariantKind kind) { return static_cast<size_t>(kind); }

// The payload type of kind K.
template <VariantKind K>
using VariantPayload = std::variant_alternative_t<variant_index(K), VariantStorage>;

class Variant {
 public:
  Variant() : storage_(std::in_place_index<variant_index(VariantKind::Bool)>, false) {}
  // A value of kind K, its payload made from `args`.
  template <VariantKind K, typename... A>
  static Variant of(A&&... args) {
    Variant v;
    v.storage_.emplace<variant_index(K)>(std::forward<A>(args)...);
    return v;
  }
  static Variant boolean(bool b) { return of<VariantKind::Bool>(b); }
  static Variant u32(uint32_t x) { return of<VariantKind::U32>(x); }
  static Variant i32(int32_t x) { return of<VariantKind::I32>(x); }
  static Variant f32(float x) { return of<VariantKind::F32>(x); }
  static Variant u64(uint64_t x) { return of<VariantKind::U64>(x); }
  static Variant string(std::string s) { return of<VariantKind::String>(std::move(s)); }
  static Variant vec_xy(float x, float y) { return of<VariantKind::VecXY>(std::array<float, 2>{x, y}); }
  static Variant vec_xyz(const Vec3& v) { return of<VariantKind::VecXYZ>(v); }
  static Variant vec_xyzw(const std::array<float, 4>& v) { return of<VariantKind::VecXYZW>(v); }

  VariantKind kind() const { return static_cast<VariantKind>(storage_.index()); }
  VariantStorage& storage() { return storage_; }
  const VariantStorage& storage() const { return storage_; }

  // The payload of kind K; the value must be of kind K (std::bad_variant_access otherwise).
  template <VariantKind K>
  const VariantPayload<K>& get() const { return std::get<variant_index(K)>(storage_); }
  template <VariantKind K>
  VariantPayload<K>& get() { return std::get<variant_index(K)>(storage_); }

  // A copy that shares nothing but the lists of the list kinds (which never change).
  Variant clone() const { return *this; }

  // Same kind and same payload; the shared lists of the list kinds compare by content.
  friend bool operator==(const Variant& a, const Variant& b);

 private:
  VariantStorage storage_;
};

// Each kind names the alternative of its payload type.
static_assert(std::variant_size_v<VariantStorage> == variant_index(VariantKind::VecXYZW) + 1);
static_assert(std::is_same_v<VariantPayload<VariantKind::Bool>, bool>);
static_assert(std::is_same_v<VariantPayload<VariantKind::U32>, uint32_t>);
static_assert(std::is_same_v<VariantPayload<VariantKind::I32>, int32_t>);
static_assert(std::is_same_v<VariantPayload<VariantKind::F32>, float>);
static_assert(std::is_same_v<VariantPayload<VariantKind::U64>, uint64_t>);
static_assert(std::is_same_v<VariantPayload<VariantKind::String>, std::string>);
static_assert(std::is_same_v<VariantPayload<VariantKind::VecXY>, std::array<float, 2>>);
static_assert(std::is_same_v<VariantPayload<VariantKind::VecXYZ>, Vec3>);
static_assert(std::is_same_v<VariantPayload<VariantKind::StringVec>, std::vector<std::string>>);
static_assert(std::is_same_v<VariantPayload<VariantKind::U32Vec>, std::vector<uint32_t>>);
static_assert(std::is_same_v<VariantPayload<VariantKind::U64Vec>, std::vector<uint64_t>>);
static_assert(std::is_same_v<VariantPayload<VariantKind::U8Vec>, std::vector<uint8_t>>);
static_assert(std::is_same_v<VariantPayload<VariantKind::BoolVec>, std::vector<uint8_t>>);
static_assert(std::is_same_v<VariantPayload<VariantKind::VecXYZList>, std::vector<Vec3>>);
static_assert(std::is_same_v<VariantPayload<VariantKind::Stickers>, SharedList<Sticker>>);
static_assert(
    std::is_same_v<VariantPayload<VariantKind::InventoryWeaponCosmetics>, SharedList<InventoryWeaponCosmetic>>);
static_assert(std::is_same_v<VariantPayload<VariantKind::InputHistory>, SharedList<InputHistory>>);
static_assert(std::is_same_v<VariantPayload<VariantKind::UserCmdSubtickMoves>, SharedList<UserCmdSubtickMove>>);
static_assert(std::is_same_v<VariantPayload<VariantKind::VecXYZW>, std::array<float, 4>>);

// Appends the debug text: kind name and payload in parentheses, e.g. Bool(true), I32(-3),
// VecXY([1.0, 2.0]), Stickers([Sticker { slot: 0, ... }]).
void format_variant_debug(const Variant& value, std::string& out);
std::string variant_debug(const Variant& value);

}  // namespace kestrix::second_pass
