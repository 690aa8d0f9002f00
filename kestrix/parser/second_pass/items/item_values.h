// Number conversions of item attribute values: raw attribute values arrive as floats or
// integers, and the cosmetic props accept only some of those forms.
#pragma once

#include <cstdint>
#include <optional>

#include "kestrix/parser/second_pass/values/variant.h"

namespace kestrix::second_pass {

// NaN and negatives give 0, values above 4294967040.0 give 4294967295, others are truncated.
uint32_t saturating_u32(float value);
// F32 finite, not negative and integral (saturating); I32 not negative; U32 itself.
std::optional<uint32_t> unsigned_integral(const Variant* value);
// U32 whose bits read as signed are not negative; I32 any; F32 finite and integral
// (saturating to the signed range).
std::optional<int32_t> signed_integral(const Variant* value);
// unsigned_integral restricted to an F32.
std::optional<uint32_t> unsigned_integral_of_float(const Variant* value);
// The 32 bits an attribute value was decoded from (F32, U32 or I32), or nothing.
std::optional<uint32_t> raw_value_bits(const Variant& value);

}  // namespace kestrix::second_pass
