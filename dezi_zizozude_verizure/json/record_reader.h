// Typed reading of JSON records: exact key matching, refusal of unknown and duplicate keys,
// missing-field errors, and integer, float, string and enumeration values that must fit.
#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "dezi_zizozude_verizure/json/json_value.h"

namespace dezi::json {

enum class UnknownKeys : uint8_t { Refuse, Ignore };

// Fields of one record, matched to the members of an object (or, in the generic array form,
// to the elements in field order). Holds pointers into the JsonValue, which must outlive it.
class RecordReader {
 public:
  // `description` is the record's name in messages ("struct Config"); `fields` are its keys
  // in declaration order. Fails on a non-record value, an unknown key (unless ignored), a
  // duplicate key, or an array form with more elements than fields.
  static Result<RecordReader> open(const JsonValue& value, std::string_view description,
                                   std::span<const std::string_view> fields,
                                   UnknownKeys unknown = UnknownKeys::Refuse);

  // The value given for field i, or null when the key is absent (JSON null is returned).
  const JsonValue* present(std::size_t i) const { return values_[i]; }
  // Like present(), but JSON null also counts as absent: for optional fields.
  const JsonValue* optional(std::size_t i) const;
  // The value of a required field; "missing field `x`" (or, in array form, "invalid length").
  Result<const JsonValue*> required(std::size_t i) const;

 private:
  RecordReader() = default;

  std::vector<const JsonValue*> values_;
  std::span<const std::string_view> fields_;
  std::string_view description_;
  Position end_;
  bool array_form_ = false;
  std::size_t array_len_ = 0;
};

// "invalid type: {describe(value)}, expected {expected}" at the value.
Error invalid_type(const JsonValue& value, std::string_view expected);
// "invalid value: {describe(value)}, expected {expected}" at the value.
Error invalid_value(const JsonValue& value, std::string_view expected);
// "`a`", "`a` or `b`", "one of `a`, `b`, `c`".
std::string expected_names(std::span<const std::string_view> names);

// Integers must be JSON integers within [min, max]; `type_name` is "u32", "i32", ...
Result<uint64_t> read_unsigned(const JsonValue& value, uint64_t max, std::string_view type_name);
Result<int64_t> read_signed(const JsonValue& value, int64_t min, int64_t max, std::string_view type_name);

template <typename T>
Result<T> read_integer(const JsonValue& value);

// Any JSON number, rounded once to the nearest 32-bit float (overflow gives infinity).
Result<float> read_f32(const JsonValue& value);
Result<std::string> read_string(const JsonValue& value);
Result<bool> read_bool(const JsonValue& value);
// The elements of an array ("a sequence").
Result<std::span<const JsonValue>> read_array(const JsonValue& value);
// Index of the enumeration text in `texts`; also accepts {"text": null}. Unknown texts give
// "unknown variant `x`, expected ..."; `description` is "enum Team".
Result<std::size_t> read_enum(const JsonValue& value, std::string_view description,
                              std::span<const std::string_view> texts);

namespace detail {
template <typename T>
constexpr std::string_view integer_name() {
  if constexpr (std::is_same_v<T, uint8_t>) return "u8";
  else if constexpr (std::is_same_v<T, uint16_t>) return "u16";
  else if constexpr (std::is_same_v<T, uint32_t>) return "u32";
  else if constexpr (std::is_same_v<T, uint64_t>) return "u64";
  else if constexpr (std::is_same_v<T, int8_t>) return "i8";
  else if constexpr (std::is_same_v<T, int16_t>) return "i16";
  else if constexpr (std::is_same_v<T, int32_t>) return "i32";
  else return "i64";
}
}  // namespace detail

template <typename T>
Result<T> read_integer(const JsonValue& value) {
  static_assert(std::is_integral_v<T> && !std::is_same_v<T, bool>);
  if constexpr (std::is_unsigned_v<T>) {
    VANTORA_ASSIGN_OR_RETURN(uint64_t v, read_unsigned(value, std::numeric_limits<T>::max(), detail::integer_name<T>()));
    return static_cast<T>(v);
  } else {
    VANTORA_ASSIGN_OR_RETURN(int64_t v, read_signed(value, std::numeric_limits<T>::min(), std::numeric_limits<T>::max(),
                                                 detail::integer_name<T>()));
    return static_cast<T>(v);
  }
}

}  // namespace dezi::json
