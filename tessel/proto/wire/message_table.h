// Field tables that drive the generic decode and encode loops: one constexpr table per
// message says, per field, its number, kind, label, name and where it lives in the struct.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <type_traits>
#include <vector>

#include "tessel/proto/wire/proto_bytes.h"
#include "tessel/proto/wire/unknown_fields.h"
#include "tessel/proto/wire/wire_format.h"

namespace tessel::proto::wire {

enum class FieldLabel : uint8_t {
  Optional,  // std::optional<T> (messages: std::optional<M>); absent means not on the wire
  Repeated,  // std::vector<T>, one tag per element
  Packed,    // std::vector<T>, one length-delimited run of values
};

struct MessageTable;

// Type-erased handling of a nested message's storage; one instance per message type.
struct SubMessageOps {
  const MessageTable* table;
  void* (*emplace)(void* optional_storage);        // engages std::optional<M>, returns the M
  const void* (*get)(const void* optional_storage);  // the M, or null when absent
  void* (*append)(void* vector_storage);           // appends to std::vector<M>, returns it
  size_t (*count)(const void* vector_storage);
  const void* (*at)(const void* vector_storage, size_t index);
};

struct FieldInfo {
  uint32_t number;
  FieldKind kind;
  FieldLabel label;
  const char* name;             // the field's name in error trails
  void* (*member)(void* message);  // address of the field's storage
  const SubMessageOps* sub;     // Message kind only
  // Delta form only: whether a wire-type-7 marker may set this field to its default. A
  // marker on a field that may not be reset makes the message undecodable, and a
  // whole-message default leaves the field as it is.
  bool resettable = true;
};

struct MessageTable {
  const char* name;  // the game's full message name, as error trails show it
  std::span<const FieldInfo> fields;  // in field-number order, which is the encoding order
  void* (*unknown)(void* message);  // address of the message's UnknownFields
  void* (*create)();                // a new default message (see AnyMessage)
  void (*destroy)(void* message);
  // Delta form of our own user-command messages: from a message whose table sets this,
  // down through everything nested in it, a key of wire type 7 carries no value and marks
  // its (declared) field present with its default.
  bool delta_form = false;
  // Whole-message default that a marker on a field of this message type stands for; null
  // means "every optional scalar field present with 0".
  void (*fill_default)(void* message) = nullptr;
};

namespace detail {

template <auto Member>
struct MemberTraits;
template <class C, class T, T C::*M>
struct MemberTraits<M> {
  using Class = C;
  using Type = T;
};

template <auto Member>
void* member_of(void* message) {
  using Traits = MemberTraits<Member>;
  return &(static_cast<typename Traits::Class*>(message)->*Member);
}

template <class T>
struct Storage;
template <class T>
struct Storage<std::optional<T>> {
  using Value = T;
  static constexpr bool kRepeated = false;
};
template <class T>
struct Storage<std::vector<T>> {
  using Value = T;
  static constexpr bool kRepeated = true;
};

// C++ type that stores each kind.
template <FieldKind K>
struct KindValue;
template <> struct KindValue<FieldKind::Int32> { using Type = int32_t; };
template <> struct KindValue<FieldKind::Int64> { using Type = int64_t; };
template <> struct KindValue<FieldKind::Uint32> { using Type = uint32_t; };
template <> struct KindValue<FieldKind::Uint64> { using Type = uint64_t; };
template <> struct KindValue<FieldKind::Sint32> { using Type = int32_t; };
template <> struct KindValue<FieldKind::Sint64> { using Type = int64_t; };
template <> struct KindValue<FieldKind::Bool> { using Type = bool; };
template <> struct KindValue<FieldKind::Enum> { using Type = int32_t; };
template <> struct KindValue<FieldKind::Fixed32> { using Type = uint32_t; };
template <> struct KindValue<FieldKind::Fixed64> { using Type = uint64_t; };
template <> struct KindValue<FieldKind::Sfixed32> { using Type = int32_t; };
template <> struct KindValue<FieldKind::Sfixed64> { using Type = int64_t; };
template <> struct KindValue<FieldKind::Float> { using Type = float; };
template <> struct KindValue<FieldKind::Double> { using Type = double; };
template <> struct KindValue<FieldKind::String> { using Type = ProtoBytes; };
template <> struct KindValue<FieldKind::Bytes> { using Type = ProtoBytes; };

}  // namespace detail

template <class M>
inline constexpr SubMessageOps kSubMessageOps = {
    &M::kTable,
    +[](void* storage) -> void* {
      auto* opt = static_cast<std::optional<M>*>(storage);
      if (!opt->has_value()) opt->emplace();
      return &**opt;
    },
    +[](const void* storage) -> const void* {
      const auto* opt = static_cast<const std::optional<M>*>(storage);
      return opt->has_value() ? &**opt : nullptr;
    },
    +[](void* storage) -> void* { return &static_cast<std::vector<M>*>(storage)->emplace_back(); },
    +[](const void* storage) -> size_t { return static_cast<const std::vector<M>*>(storage)->size(); },
    +[](const void* storage, size_t index) -> const void* {
      return &(*static_cast<const std::vector<M>*>(storage))[index];
    },
};

// A scalar, string or bytes field. The label follows from the member's type.
template <auto Member, FieldKind Kind>
constexpr FieldInfo field(uint32_t number, const char* name) {
  using S = detail::Storage<typename detail::MemberTraits<Member>::Type>;
  static_assert(Kind != FieldKind::Message, "use message_field for nested messages");
  static_assert(std::is_same_v<typename S::Value, typename detail::KindValue<Kind>::Type>,
                "member type does not store this field kind");
  return {number, Kind, S::kRepeated ? FieldLabel::Repeated : FieldLabel::Optional, name,
          &detail::member_of<Member>, nullptr, true};
}

// A repeated scalar field declared packed.
template <auto Member, FieldKind Kind>
constexpr FieldInfo packed_field(uint32_t number, const char* name) {
  using S = detail::Storage<typename detail::MemberTraits<Member>::Type>;
  static_assert(S::kRepeated && is_packable(Kind), "only repeated scalars can be packed");
  FieldInfo info = field<Member, Kind>(number, name);
  info.label = FieldLabel::Packed;
  return info;
}

// A nested message field (std::optional<M> or std::vector<M>).
template <auto Member>
constexpr FieldInfo message_field(uint32_t number, const char* name) {
  using S = detail::Storage<typename detail::MemberTraits<Member>::Type>;
  using M = typename S::Value;
  return {number, FieldKind::Message, S::kRepeated ? FieldLabel::Repeated : FieldLabel::Optional, name,
          &detail::member_of<Member>, &kSubMessageOps<M>, true};
}

// The same field, closed to the explicit-default marker of the delta form.
constexpr FieldInfo without_reset(FieldInfo info) {
  info.resettable = false;
  return info;
}

template <class M>
constexpr MessageTable make_table(const char* name, std::span<const FieldInfo> fields) {
  return {name, fields, &detail::member_of<&M::unknown_fields>, +[]() -> void* { return new M(); },
          +[](void* message) { delete static_cast<M*>(message); }};
}
template <class M>
constexpr MessageTable make_table(const char* name) {
  return make_table<M>(name, {});
}

template <class M>
constexpr MessageTable make_delta_table(const char* name, std::span<const FieldInfo> fields,
                                        void (*fill_default)(void*)) {
  MessageTable table = make_table<M>(name, fields);
  table.delta_form = true;
  table.fill_default = fill_default;
  return table;
}

}  // namespace tessel::proto::wire
