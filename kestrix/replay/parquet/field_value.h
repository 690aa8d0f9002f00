// One field of a row as the row iterator yields it: a kind and its value. Texts, byte arrays
// and byte-backed decimals are views into the reader's page buffers, valid until the iterator
// moves on; copy what must live longer.
#pragma once

#include <bit>
#include <cstdint>
#include <string>
#include <string_view>

namespace kestrix::replay::parquet {

enum class FieldKind : uint8_t {
  Null,
  Bool,
  Byte,    // signed 8-bit
  Short,   // signed 16-bit
  Int,     // signed 32-bit
  Long,    // signed 64-bit
  UByte,   // unsigned 8-bit
  UShort,  // unsigned 16-bit
  UInt,    // unsigned 32-bit
  ULong,   // unsigned 64-bit
  Float16,
  Float,
  Double,
  Decimal,
  Str,
  Bytes,
  Date,             // days since 1970-01-01
  TimeMillis,       // time of day
  TimeMicros,
  TimeNanos,
  TimestampMillis,  // since the epoch
  TimestampMicros,
  TimestampNanos,
  Group,  // nested fields: recognised, not decoded
  List,
  Map,
};

struct FieldValue {
  FieldKind kind = FieldKind::Null;
  // Decimal: digits after the point and total digits.
  int8_t scale = 0;
  int8_t precision = 0;
  // Bool: 0 or 1; signed kinds, dates, times, int-backed decimals: the value sign-extended;
  // unsigned kinds: the value; Float16: the half's bits; Float and Double: their bits.
  uint64_t bits = 0;
  // Str, Bytes, byte-backed decimals (big-endian two's complement): the bytes; Group, List,
  // Map: the names of the nested field's columns.
  std::string_view data;

  static FieldValue null() { return {}; }
  static FieldValue boolean(bool v) { return {FieldKind::Bool, 0, 0, v ? 1u : 0u, {}}; }
  static FieldValue signed_integer(FieldKind kind, int64_t v) { return {kind, 0, 0, static_cast<uint64_t>(v), {}}; }
  static FieldValue unsigned_integer(FieldKind kind, uint64_t v) { return {kind, 0, 0, v, {}}; }
  static FieldValue float32(float v) { return {FieldKind::Float, 0, 0, std::bit_cast<uint32_t>(v), {}}; }
  static FieldValue float64(double v) { return {FieldKind::Double, 0, 0, std::bit_cast<uint64_t>(v), {}}; }
  static FieldValue half(uint16_t bits) { return {FieldKind::Float16, 0, 0, bits, {}}; }
  static FieldValue text(std::string_view v) { return {FieldKind::Str, 0, 0, 0, v}; }
  static FieldValue bytes(std::string_view v) { return {FieldKind::Bytes, 0, 0, 0, v}; }

  bool is_null() const { return kind == FieldKind::Null; }
  bool as_bool() const { return bits != 0; }
  int64_t as_i64() const { return static_cast<int64_t>(bits); }
  uint64_t as_u64() const { return bits; }
  float as_f32() const { return std::bit_cast<float>(static_cast<uint32_t>(bits)); }
  double as_f64() const { return std::bit_cast<double>(bits); }
};

// Signed 8 to 64-bit integers (not dates, times or decimals).
inline bool is_signed_integer(FieldKind k) { return k >= FieldKind::Byte && k <= FieldKind::Long; }
inline bool is_unsigned_integer(FieldKind k) { return k >= FieldKind::UByte && k <= FieldKind::ULong; }
inline bool is_float(FieldKind k) { return k >= FieldKind::Float16 && k <= FieldKind::Double; }
// Dates, times and timestamps: integer counts of their unit.
inline bool is_temporal(FieldKind k) { return k >= FieldKind::Date && k <= FieldKind::TimestampNanos; }

// The exact single-precision value of an IEEE half (infinities and NaN kept).
float half_to_float(uint16_t half);
// Any float kind as a double (halves and floats widened exactly).
double float_value(const FieldValue& v);

const char* field_kind_name(FieldKind kind);
// Kind name and value, for error texts: Int(5), Str("a\"b"), Decimal(123.45), Group(fields: [x, y]).
std::string debug_string(const FieldValue& value);

}  // namespace kestrix::replay::parquet
