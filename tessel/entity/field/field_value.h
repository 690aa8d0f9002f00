// FieldValue: the one value type of entity fields (14 kinds), with its display and debug
// forms, the range-checked conversions into plain types and the strict reads of encoders.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <variant>
#include <vector>

#include "tessel/error.h"

namespace tessel::entity {

// Kinds in declaration order; the number of a kind is part of the interface.
enum class FieldValueKind : uint8_t {
  Boolean,
  String,
  Float,
  Vector2D,
  Vector3D,
  Vector4D,
  Signed8,
  Signed16,
  Signed32,
  Signed64,
  Unsigned8,
  Unsigned16,
  Unsigned32,
  Unsigned64,
};

// Kind name as used in debug forms and in `EntityField::value_type` ("Boolean", ...).
const char* field_value_kind_name(FieldValueKind kind);

// Shortest decimal digits that read back as the same float, positional ("1", "0.1", "-0").
std::string float_display(float value);
// Same digits with at least one fractional digit, exponent form at >= 1e16 or < 1e-4.
std::string float_debug(float value);

class FieldValue {
 public:
  using Storage = std::variant<bool, std::string, float, std::array<float, 2>, std::array<float, 3>,
                               std::array<float, 4>, int8_t, int16_t, int32_t, int64_t, uint8_t, uint16_t,
                               uint32_t, uint64_t>;

  FieldValue() = default;  // Boolean(false)
  FieldValue(bool v) : v_(v) {}
  FieldValue(std::string v) : v_(std::move(v)) {}
  FieldValue(float v) : v_(v) {}
  FieldValue(std::array<float, 2> v) : v_(v) {}
  FieldValue(std::array<float, 3> v) : v_(v) {}
  FieldValue(std::array<float, 4> v) : v_(v) {}
  FieldValue(int8_t v) : v_(v) {}
  FieldValue(int16_t v) : v_(v) {}
  FieldValue(int32_t v) : v_(v) {}
  FieldValue(int64_t v) : v_(v) {}
  FieldValue(uint8_t v) : v_(v) {}
  FieldValue(uint16_t v) : v_(v) {}
  FieldValue(uint32_t v) : v_(v) {}
  FieldValue(uint64_t v) : v_(v) {}
  // Not a FieldValue(bool) by accident.
  FieldValue(const char*) = delete;

  FieldValueKind kind() const { return static_cast<FieldValueKind>(v_.index()); }
  const Storage& storage() const { return v_; }
  Storage& storage() { return v_; }

  std::string display() const;
  std::string debug() const;

  // Conversions. Kept-value forms copy text; the && forms move it out. Integer targets accept
  // Float (truncated, saturated, NaN -> 0) and every integer kind in range.
  template <typename T>
  Result<T> try_into() const&;
  template <typename T>
  Result<T> try_into() && {
    if constexpr (std::is_same_v<T, std::string>) {
      if (auto* s = std::get_if<std::string>(&v_)) return std::move(*s);
    }
    return static_cast<const FieldValue&>(*this).try_into<T>();
  }
  // "isize"/"usize" share their C++ type with i64/u64 and differ only in the error's target name.
  Result<int64_t> try_into_isize() const;
  Result<uint64_t> try_into_usize() const;

  // Strict reads for callers that know the kind. A value of another kind is an IoError
  // "Tried to read as <word>, Found <debug form>" instead of a process stop, so an encoder
  // handed a wrong replacement fails cleanly.
  Result<std::string_view> strict_string() const;
  Result<bool> strict_bool() const;
  Result<float> strict_float() const;
  Result<int8_t> strict_i8() const;
  Result<int16_t> strict_i16() const;
  Result<int32_t> strict_i32() const;
  Result<uint8_t> strict_u8() const;
  Result<uint16_t> strict_u16() const;
  Result<uint32_t> strict_u32() const;
  Result<uint64_t> strict_u64() const;

  friend bool operator==(const FieldValue& a, const FieldValue& b) { return a.v_ == b.v_; }

 private:
  Storage v_;
};

// The only IntoFieldValue implementation: borrowed text becomes a String value.
inline FieldValue into_field_value(std::string_view text) { return FieldValue(std::string(text)); }

}  // namespace tessel::entity
