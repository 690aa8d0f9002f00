/*
 * Converts attribute values held as floats or integers into 32-bit numbers, giving nothing for a
 * form or value that does not qualify. Both integral conversions test the variant's kind first,
 * then range and wholeness, and the unsigned one hands floats on to the float-only function, which
 * ends in the saturating cast.
 */
#include "kestrix/parser/second_pass/items/item_values.h"

#include <bit>
#include <cmath>

namespace kestrix::second_pass {

uint32_t saturating_u32(float value) {
  // Casting NaN or an out-of-range float to an integer is undefined in C++, so both limits are
  // handled before the cast.
  if (std::isnan(value) || value < 0.0f) return 0;
  // 4294967040 is the largest float below 2^32, so anything above it cannot fit.
  if (value > 4294967040.0f) return 0xFFFFFFFFu;
  return static_cast<uint32_t>(value);
}

std::optional<uint32_t> unsigned_integral_of_float(const Variant* value) {
  if (value == nullptr || value->kind() != VariantKind::F32) return std::nullopt;
  const float f = value->get<VariantKind::F32>();
  // Negative zero passes, since -0.0f < 0.0f is false, and becomes 0.
  if (!std::isfinite(f) || f < 0.0f || std::trunc(f) != f) return std::nullopt;
  return saturating_u32(f);
}

std::optional<uint32_t> unsigned_integral(const Variant* value) {
  if (value == nullptr) return std::nullopt;
  switch (value->kind()) {
    case VariantKind::F32: return unsigned_integral_of_float(value);
    case VariantKind::I32:
      if (value->get<VariantKind::I32>() < 0) return std::nullopt;
      return static_cast<uint32_t>(value->get<VariantKind::I32>());
    case VariantKind::U32: return value->get<VariantKind::U32>();
    default: return std::nullopt;
  }
}

std::optional<int32_t> signed_integral(const Variant* value) {
  if (value == nullptr) return std::nullopt;
  switch (value->kind()) {
    case VariantKind::U32: {
      // 0xFFFFFFFF reads as -1 and is refused, while 7 stays 7.
      const auto s = static_cast<int32_t>(value->get<VariantKind::U32>());
      if (s < 0) return std::nullopt;
      return s;
    }
    case VariantKind::I32: return value->get<VariantKind::I32>();
    case VariantKind::F32: {
      const float f = value->get<VariantKind::F32>();
      if (!std::isfinite(f) || std::trunc(f) != f) return std::nullopt;
      // 2^31 is exact as a float but one more than INT32_MAX, hence >= here.
      if (f >= 2147483648.0f) return INT32_MAX;
      if (f <= -2147483648.0f) return INT32_MIN;
      return static_cast<int32_t>(f);
    }
    default: return std::nullopt;
  }
}

std::optional<uint32_t> raw_value_bits(const Variant& value) {
  switch (value.kind()) {
    case VariantKind::F32: return std::bit_cast<uint32_t>(value.get<VariantKind::F32>());
    case VariantKind::U32: return value.get<VariantKind::U32>();
    case VariantKind::I32: return static_cast<uint32_t>(value.get<VariantKind::I32>());
    default: return std::nullopt;
  }
}

}  // namespace kestrix::second_pass
