// Byte-level pieces of the binary replay stream: little-endian numbers and zero padding
// appended to a buffer, the stream's string table, the sample-tick index and the reading of
// a numeric field as a 32-bit float. Plain functions over values the caller owns.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "kestrix/replay/parquet/field_value.h"

namespace kestrix::replay {

void push_u16_le(std::vector<uint8_t>& buffer, uint16_t value);
void push_u32_le(std::vector<uint8_t>& buffer, uint32_t value);
// Appends zero bytes until the length is a multiple of `alignment` (> 0).
void pad_to_alignment(std::vector<uint8_t>& buffer, size_t alignment);

// Distinct texts in order of first use; the empty text is always index 0.
class ReplayStringTable {
 public:
  ReplayStringTable();

  const std::vector<std::string>& texts() const { return texts_; }

 private:
  friend uint32_t intern_string(std::string_view text, ReplayStringTable& table);

  struct Hash {
    using is_transparent = void;
    size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
  };
  std::vector<std::string> texts_;
  std::unordered_map<std::string, uint32_t, Hash, std::equal_to<>> index_;
};

// The text's index, appending it when new; "" gives 0 without a lookup.
uint32_t intern_string(std::string_view text, ReplayStringTable& table);

// value -> start + its (last) position in `values`.
std::unordered_map<int32_t, size_t> position_index(std::span<const int32_t> values, size_t start);

// How the values of one kind read as numbers: every value of a column has its column's kind,
// so the form is chosen once per column.
enum class ReplayNumberForm : uint8_t { None, Signed, Unsigned, Half, Float, Double, Bool };

ReplayNumberForm replay_number_form(parquet::FieldKind kind);

// An integer (unsigned 64-bit only below 2^63) as int64, from a value's bits; nothing for
// the other forms.
inline std::optional<int64_t> replay_number_as_i64(ReplayNumberForm form, uint64_t bits) {
  if (form == ReplayNumberForm::Signed) return static_cast<int64_t>(bits);
  if (form == ReplayNumberForm::Unsigned && bits <= static_cast<uint64_t>(INT64_MAX)) return static_cast<int64_t>(bits);
  return std::nullopt;
}

// Integers (unsigned 64-bit only below 2^63) and floats of any width as a 32-bit float
// (halves widened exactly); nothing for booleans and the other forms.
inline std::optional<float> replay_number_as_f32(ReplayNumberForm form, uint64_t bits) {
  switch (form) {
    case ReplayNumberForm::Signed: return static_cast<float>(static_cast<int64_t>(bits));
    case ReplayNumberForm::Unsigned:
      if (bits > static_cast<uint64_t>(INT64_MAX)) return std::nullopt;
      return static_cast<float>(bits);
    case ReplayNumberForm::Half: return parquet::half_to_float(static_cast<uint16_t>(bits));
    case ReplayNumberForm::Float: return std::bit_cast<float>(static_cast<uint32_t>(bits));
    case ReplayNumberForm::Double: return static_cast<float>(std::bit_cast<double>(bits));
    default: return std::nullopt;
  }
}

// The same for one field value.
std::optional<float> parquet_field_to_f32(const parquet::FieldValue& value);

}  // namespace kestrix::replay
