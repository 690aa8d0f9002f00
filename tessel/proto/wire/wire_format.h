// Protocol-buffer wire primitives: wire types, tags, zigzag and the value kinds a field
// table can name. Everything here is a few instructions and lives inline.
#pragma once

#include <cstddef>
#include <cstdint>

namespace tessel::proto::wire {

enum class WireType : uint8_t {
  Varint = 0,
  Fixed64 = 1,
  LengthDelimited = 2,
  StartGroup = 3,  // groups are not used by the game's messages and are rejected
  EndGroup = 4,
  Fixed32 = 5,
  // Not a standard wire type: the key our delta form of a user command writes with no value,
  // on a declared field to set it to its default, and first in a list delta to carry the
  // list's new length. Elsewhere it is invalid, as is 6.
  DeltaMarker = 7,
};

// The six wire types of the standard encoding (groups included); 6 and 7 are not among them.
constexpr bool is_standard_wire_type(WireType type) { return type <= WireType::Fixed32; }

// Value kind of one field as declared in the game's message definitions.
enum class FieldKind : uint8_t {
  Int32,
  Int64,
  Uint32,
  Uint64,
  Sint32,
  Sint64,
  Bool,
  Enum,
  Fixed32,
  Fixed64,
  Sfixed32,
  Sfixed64,
  Float,
  Double,
  String,
  Bytes,
  Message,
};

// The longest valid varint: 10 bytes, the last carrying only bit 63.
inline constexpr size_t kMaxVarintBytes = 10;
// Field numbers are 29 bits wide.
inline constexpr uint32_t kMaxFieldNumber = (1u << 29) - 1;

constexpr WireType wire_type_of(FieldKind kind) {
  switch (kind) {
    case FieldKind::Int32:
    case FieldKind::Int64:
    case FieldKind::Uint32:
    case FieldKind::Uint64:
    case FieldKind::Sint32:
    case FieldKind::Sint64:
    case FieldKind::Bool:
    case FieldKind::Enum:
      return WireType::Varint;
    case FieldKind::Fixed32:
    case FieldKind::Sfixed32:
    case FieldKind::Float:
      return WireType::Fixed32;
    case FieldKind::Fixed64:
    case FieldKind::Sfixed64:
    case FieldKind::Double:
      return WireType::Fixed64;
    case FieldKind::String:
    case FieldKind::Bytes:
    case FieldKind::Message:
      return WireType::LengthDelimited;
  }
  return WireType::Varint;
}

// Scalar kinds may be packed; strings, bytes and messages may not.
constexpr bool is_packable(FieldKind kind) { return wire_type_of(kind) != WireType::LengthDelimited; }

constexpr uint32_t make_tag(uint32_t number, WireType type) {
  return (number << 3) | static_cast<uint32_t>(type);
}
// The two halves of a tag as read (a varint, possibly wider than a valid one): the field
// number above the low three bits, the wire type in them.
constexpr uint64_t tag_field_number(uint64_t tag) { return tag >> 3; }
constexpr WireType tag_wire_type(uint64_t tag) { return static_cast<WireType>(tag & 7); }

constexpr uint32_t zigzag_encode32(int32_t v) {
  return (static_cast<uint32_t>(v) << 1) ^ static_cast<uint32_t>(v >> 31);
}
constexpr uint64_t zigzag_encode64(int64_t v) {
  return (static_cast<uint64_t>(v) << 1) ^ static_cast<uint64_t>(v >> 63);
}
constexpr int32_t zigzag_decode32(uint32_t v) {
  return static_cast<int32_t>((v >> 1) ^ (~(v & 1) + 1));
}
constexpr int64_t zigzag_decode64(uint64_t v) {
  return static_cast<int64_t>((v >> 1) ^ (~(v & 1) + 1));
}

constexpr size_t varint_size(uint64_t v) {
  size_t n = 1;
  while (v >= 0x80) {
    v >>= 7;
    ++n;
  }
  return n;
}

// Writes `v` at `out` (needs kMaxVarintBytes writable bytes) and returns the byte count.
inline size_t encode_varint(uint64_t v, uint8_t* out) {
  size_t n = 0;
  while (v >= 0x80) {
    out[n++] = static_cast<uint8_t>(v | 0x80);
    v >>= 7;
  }
  out[n++] = static_cast<uint8_t>(v);
  return n;
}

}  // namespace tessel::proto::wire
