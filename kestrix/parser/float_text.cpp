/*
 * Formats floats with std::to_chars without a precision, which gives the shortest digits that read
 * back as the same float, then reshapes them for the debug form.
 */
#include "kestrix/parser/float_text.h"

#include <charconv>
#include <cmath>

namespace kestrix {

std::string float_plain_text(float value) {
  // Large enough for any finite float in fixed form: at most 39 digits before the point, or 45
  // decimals.
  char buf[64];
  auto res = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed);
  return std::string(buf, res.ptr);
}

void append_float_debug(std::string& out, float value) {
  if (std::isnan(value)) {
    out += "NaN";
    return;
  }
  if (std::isinf(value)) {
    out += value < 0 ? "-inf" : "inf";
    return;
  }
  const float magnitude = std::fabs(value);
  char buf[64];
  if (magnitude >= 1e16f || (magnitude != 0.0f && magnitude < 1e-4f)) {
    auto res = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific);
    std::string_view text(buf, static_cast<size_t>(res.ptr - buf));
    const size_t e = text.find('e');
    out.append(text.substr(0, e));
    out += 'e';
    // to_chars writes a sign and at least two exponent digits; dropping the plus and leading zeros
    // turns 1e+16 into 1e16 and 1.5e-05 into 1.5e-5.
    std::string_view exponent = text.substr(e + 1);
    if (!exponent.empty() && exponent[0] == '-') {
      out += '-';
      exponent.remove_prefix(1);
    } else if (!exponent.empty() && exponent[0] == '+') {
      exponent.remove_prefix(1);
    }
    while (exponent.size() > 1 && exponent[0] == '0') exponent.remove_prefix(1);
    out.append(exponent);
    return;
  }
  auto res = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed);
  std::string_view text(buf, static_cast<size_t>(res.ptr - buf));
  out.append(text);
  if (text.find('.') == std::string_view::npos) out += ".0";
}

}  // namespace kestrix
