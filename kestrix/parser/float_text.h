// Decimal texts of 32-bit floats: the shortest digits that read back as the same float, in
// the two forms the module prints (header values and debug forms).
#pragma once

#include <string>

namespace kestrix {

// Plain notation without exponent; integral values without a decimal point (100, 2215.5,
// 0.015625, -0 for negative zero). Finite values only.
std::string float_plain_text(float value);
// Debug form: at least one digit after the point (1.0, -2.25); exponent form (1e16, 1.5e-5)
// when the magnitude is 1e16 or more, or not zero and below 1e-4; NaN, inf, -inf.
void append_float_debug(std::string& out, float value);

}  // namespace kestrix
