/*
 * Turns field values into text and plain C++ types by visiting the variant inside FieldValue. Text
 * comes in two forms, display and debug, and both take float digits from the same shortest
 * round-trip conversion. The try_into family either yields a value or returns an error built from
 * the debug text, or from the bare number when an integer is out of range. The strict reads do no
 * conversion at all and report another kind as an I/O error. The anonymous-namespace helpers hold
 * the shared work, and nothing here changes the stored value.
 */
#include "tessel/entity/field/field_value.h"

#include <charconv>
#include <cmath>
#include <type_traits>

#include "tessel/integer_target.h"

namespace tessel::entity {
namespace {

// Without a precision argument to_chars writes the fewest digits that read back as the same float.
// It adds no terminating zero, so the string is cut at r.ptr. Scientific text of a float is far
// shorter than 128 characters, so r.ec is not checked.
std::string shortest(float v, std::chars_format fmt) {
  char buf[128];
  auto r = std::to_chars(buf, buf + sizeof buf, v, fmt);
  return std::string(buf, r.ptr);
}

// Shortest round-trip digits written positionally: "1e+20" -> "100000000000000000000".
// (to_chars in fixed format prints the exact binary value of large floats instead.)
std::string shortest_positional(float v) {
  // v must be finite: "nan" and "inf" have no 'e', so stoi below would be given text without
  // digits and throw. Callers handle both first through special_float.
  std::string sci = shortest(v, std::chars_format::scientific);
  std::string out;
  size_t i = 0;
  if (sci[0] == '-') {
    out += '-';
    i = 1;
  }
  const size_t e = sci.find('e');
  std::string digits;
  for (size_t k = i; k < e; ++k)
    if (sci[k] != '.') digits += sci[k];
  // stoi accepts the sign and leading zero that to_chars writes. For "1.5e-07" the digits are "15"
  // and the exponent is -7, so point becomes -6.
  const int exponent = std::stoi(sci.substr(e + 1));
  // value = d.ddd x 10^exponent: the point goes after digit exponent + 1.
  const int point = exponent + 1;
  // The value is below 1, so zeros fill the gap before the first digit. With digits "15" and point
  // -6 the result is "0." plus six zeros plus "15", which is 0.00000015.
  if (point <= 0) {
    out += "0.";
    out.append(static_cast<size_t>(-point), '0');
    out += digits;
  } else if (static_cast<size_t>(point) >= digits.size()) {
    // The digits end at or before the point, so the number is whole and is padded with zeros. For
    // 1e+20 the digits are "1" and point is 21, which appends 20 zeros and no decimal point.
    out += digits;
    out.append(static_cast<size_t>(point) - digits.size(), '0');
  } else {
    // The point falls inside the digits: "-2.5e+00" gives digits "25" and point 1, so "2", "." and
    // "5" follow the sign already in out.
    out += digits.substr(0, static_cast<size_t>(point));
    out += '.';
    out += digits.substr(static_cast<size_t>(point));
  }
  return out;
}

// Appends the text of NaN or an infinity and returns true; for a finite value it leaves out
// untouched and returns false. The sign of a NaN is not shown.
bool special_float(float v, std::string& out) {
  if (std::isnan(v)) {
    out += "NaN";
    return true;
  }
  if (std::isinf(v)) {
    out += v < 0 ? "-inf" : "inf";
    return true;
  }
  return false;
}

void append_debug_string(std::string& out, std::string_view s) {
  out += '"';
  // Reading bytes as unsigned char keeps those from 0x80 up out of the control range test, so
  // UTF-8 sequences pass through unchanged. A signed char would make them negative and escape
  // them.
  for (unsigned char c : s) {
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      case '\0': out += "\\0"; break;
      default:
        if (c < 0x20 || c == 0x7f) {
          char buf[16];
          auto r = std::to_chars(buf, buf + sizeof buf, static_cast<unsigned>(c), 16);
          out += "\\u{";
          out.append(buf, r.ptr);
          out += '}';
        } else {
          out += static_cast<char>(c);
        }
    }
  }
  out += '"';
}

// Writes "[a, b, c]" with the debug or display form of each component, so one helper serves all
// three vector lengths.
template <size_t N>
void append_floats(std::string& out, const std::array<float, N>& a, bool debug) {
  out += '[';
  for (size_t i = 0; i < N; ++i) {
    if (i) out += ", ";
    out += debug ? float_debug(a[i]) : float_display(a[i]);
  }
  out += ']';
}

// Decimal text for a type that std::to_string has no overload for. It works on the unsigned
// magnitude and puts the sign back at the end.
std::string int128_text(__int128 v) {
  bool neg = v < 0;
  // Negating the smallest __int128 directly would overflow, so 1 is added before the negation and
  // again afterwards in unsigned arithmetic. For -7 this goes -6, 6, 7.
  unsigned __int128 u = neg ? static_cast<unsigned __int128>(-(v + 1)) + 1 : static_cast<unsigned __int128>(v);
  std::string digits;
  // The loop body runs at least once, so zero gives "0" and not an empty string.
  do {
    digits.insert(digits.begin(), static_cast<char>('0' + static_cast<int>(u % 10)));
    u /= 10;
  } while (u);
  return neg ? "-" + digits : digits;
}

ParserError conversion_error(std::string value, const char* target) {
  return FieldValueError{std::move(value), target};
}

// Shared path to every integer target. A float goes to saturating_integer and skips the range
// check; any stored integer is widened to __int128, which holds both int64_t and uint64_t in full,
// and is then compared with the limits of T. The name parameter only affects the error, which lets
// isize and i64 share one C++ type.
template <typename T>
Result<T> convert_int(const FieldValue::Storage& v, const FieldValue& whole, const char* name) {
  if (auto* f = std::get_if<float>(&v)) return saturating_integer<T>(*f);
  __int128 n = 0;
  bool found = std::visit(
      [&](const auto& x) {
        using X = std::decay_t<decltype(x)>;
        // bool counts as an integral type in C++, so it is excluded by hand; otherwise
        // Boolean(true) would convert to 1.
        if constexpr (std::is_integral_v<X> && !std::is_same_v<X, bool>) {
          n = static_cast<__int128>(x);
          return true;
        } else {
          return false;
        }
      },
      v);
  // A value that is no number is reported by its debug form, such as "Boolean(true)", whereas an
  // out-of-range integer below is reported as the bare number, such as "-1".
  if (!found) return conversion_error(whole.debug(), name);
  bool fits;
  // The largest unsigned 128-bit value does not fit in __int128, so the general comparison cannot
  // be used for this target. Every non-negative n fits, which leaves only the sign to check.
  if constexpr (std::is_same_v<T, unsigned __int128>) {
    fits = n >= 0;
  } else if constexpr (std::is_same_v<T, __int128>) {
    fits = true;
  } else {
    fits = n >= static_cast<__int128>(integer_target_min<T>()) && n <= static_cast<__int128>(integer_target_max<T>());
  }
  if (!fits) return conversion_error(int128_text(n), name);
  return static_cast<T>(n);
}

// Succeeds only if the variant holds exactly T, with no widening between integer widths. The word
// appears in the error text as given and need not match the kind name.
template <typename T>
Result<T> strict(const FieldValue& value, const char* word) {
  if (auto* x = std::get_if<T>(&value.storage())) return *x;
  return ParserError::io(std::string("Tried to read as ") + word + ", Found " + value.debug());
}

}  // namespace

// These names also start every debug() text and so end up in conversion and strict-read errors;
// changing one changes those messages. A number outside the enum gives "?".
const char* field_value_kind_name(FieldValueKind kind) {
  switch (kind) {
    case FieldValueKind::Boolean: return "Boolean";
    case FieldValueKind::String: return "String";
    case FieldValueKind::Float: return "Float";
    case FieldValueKind::Vector2D: return "Vector2D";
    case FieldValueKind::Vector3D: return "Vector3D";
    case FieldValueKind::Vector4D: return "Vector4D";
    case FieldValueKind::Signed8: return "Signed8";
    case FieldValueKind::Signed16: return "Signed16";
    case FieldValueKind::Signed32: return "Signed32";
    case FieldValueKind::Signed64: return "Signed64";
    case FieldValueKind::Unsigned8: return "Unsigned8";
    case FieldValueKind::Unsigned16: return "Unsigned16";
    case FieldValueKind::Unsigned32: return "Unsigned32";
    case FieldValueKind::Unsigned64: return "Unsigned64";
  }
  return "?";
}

std::string float_display(float value) {
  std::string out;
  if (special_float(value, out)) return out;
  // Negative zero compares equal to 0.0f, so the sign bit is what keeps "-0" apart from "0".
  if (value == 0.0f) return std::signbit(value) ? "-0" : "0";
  return shortest_positional(value);
}

std::string float_debug(float value) {
  std::string out;
  if (special_float(value, out)) return out;
  float mag = std::fabs(value);
  // Both limits work on the magnitude, and zero is kept out of the exponent form. 1e16 itself uses
  // an exponent, while 1e-4 itself stays positional as 0.0001.
  if (mag != 0.0f && (mag >= 1e16f || mag < 1e-4f)) {
    // "1.5e-07" -> "1.5e-7", "1e+16" -> "1e16".
    std::string s = shortest(value, std::chars_format::scientific);
    size_t e = s.find('e');
    std::string mant = s.substr(0, e);
    bool neg_exp = s[e + 1] == '-';
    // Starts just after the 'e' and its sign, then drops leading zeros but keeps the last digit.
    // For "1.5e-07" d ends on '7'. The mantissa already carries the minus sign of the value.
    size_t d = e + 2;
    while (d + 1 < s.size() && s[d] == '0') ++d;
    return mant + "e" + (neg_exp ? "-" : "") + s.substr(d);
  }
  out = value == 0.0f ? std::string(std::signbit(value) ? "-0" : "0") : shortest_positional(value);
  // Whole numbers get ".0" so that debug text shows a float: "1" becomes "1.0" and "-0" becomes
  // "-0.0".
  if (out.find('.') == std::string::npos) out += ".0";
  return out;
}

// Text is put in quotes but not escaped, so a quote or line break inside it appears as it is. Use
// debug() where the content must be unambiguous.
std::string FieldValue::display() const {
  return std::visit(
      [](const auto& x) -> std::string {
        using X = std::decay_t<decltype(x)>;
        std::string out;
        // bool is tested ahead of the integral branch, which would otherwise accept it and print 1
        // or 0.
        if constexpr (std::is_same_v<X, bool>) {
          out = x ? "true" : "false";
        } else if constexpr (std::is_same_v<X, std::string>) {
          out.reserve(x.size() + 2);
          out += '"';
          out += x;
          out += '"';
        } else if constexpr (std::is_same_v<X, float>) {
          out = float_display(x);
        } else if constexpr (std::is_integral_v<X>) {
          out = std::to_string(x);
        } else {
          append_floats(out, x, false);
        }
        return out;
      },
      v_);
}

// Builds "Kind(content)", for example "Vector2D([0.5, -1.0])". Unlike display(), it escapes text
// and uses float_debug for every float.
std::string FieldValue::debug() const {
  std::string out = field_value_kind_name(kind());
  out += '(';
  std::visit(
      [&out](const auto& x) {
        using X = std::decay_t<decltype(x)>;
        if constexpr (std::is_same_v<X, bool>) {
          out += x ? "true" : "false";
        } else if constexpr (std::is_same_v<X, std::string>) {
          append_debug_string(out, x);
        } else if constexpr (std::is_same_v<X, float>) {
          out += float_debug(x);
        } else if constexpr (std::is_integral_v<X>) {
          // int8_t and uint8_t promote to int here, so they print as numbers and not as
          // characters.
          out += std::to_string(x);
        } else {
          append_floats(out, x, true);
        }
      },
      v_);
  out += ')';
  return out;
}

// The target type picks the branch at compile time, and each branch accepts only the stored kinds
// it names. A failed conversion carries the debug form of the whole value and the target name.
// Results are copies, so the value stays usable.
template <typename T>
Result<T> FieldValue::try_into() const& {
  if constexpr (std::is_same_v<T, bool>) {
    if (auto* b = std::get_if<bool>(&v_)) return *b;
    return conversion_error(debug(), "bool");
  } else if constexpr (std::is_same_v<T, std::string>) {
    if (auto* s = std::get_if<std::string>(&v_)) return *s;
    return conversion_error(debug(), "String");
  } else if constexpr (std::is_same_v<T, float>) {
    if (auto* f = std::get_if<float>(&v_)) return *f;
    return conversion_error(debug(), "f32");
  } else if constexpr (std::is_same_v<T, std::array<float, 2>>) {
    if (auto* a = std::get_if<T>(&v_)) return *a;
    return conversion_error(debug(), "[f32; 2]");
  } else if constexpr (std::is_same_v<T, std::array<float, 3>>) {
    if (auto* a = std::get_if<T>(&v_)) return *a;
    return conversion_error(debug(), "[f32; 3]");
  } else if constexpr (std::is_same_v<T, std::array<float, 4>>) {
    if (auto* a = std::get_if<T>(&v_)) return *a;
    return conversion_error(debug(), "[f32; 4]");
  } else if constexpr (std::is_same_v<T, std::pair<float, float>>) {
    if (auto* a = std::get_if<std::array<float, 2>>(&v_)) return T{(*a)[0], (*a)[1]};
    return conversion_error(debug(), "(f32, f32)");
  } else if constexpr (std::is_same_v<T, std::tuple<float, float, float>>) {
    if (auto* a = std::get_if<std::array<float, 3>>(&v_)) return T{(*a)[0], (*a)[1], (*a)[2]};
    return conversion_error(debug(), "(f32, f32, f32)");
  } else if constexpr (std::is_same_v<T, std::tuple<float, float, float, float>>) {
    if (auto* a = std::get_if<std::array<float, 4>>(&v_)) return T{(*a)[0], (*a)[1], (*a)[2], (*a)[3]};
    return conversion_error(debug(), "(f32, f32, f32, f32)");
  } else if constexpr (std::is_same_v<T, std::vector<float>>) {
    // The one non-integer target that accepts several kinds: each vector length is copied whole,
    // so the result has 2, 3 or 4 elements.
    if (auto* a = std::get_if<std::array<float, 2>>(&v_)) return T(a->begin(), a->end());
    if (auto* a = std::get_if<std::array<float, 3>>(&v_)) return T(a->begin(), a->end());
    if (auto* a = std::get_if<std::array<float, 4>>(&v_)) return T(a->begin(), a->end());
    return conversion_error(debug(), "Vec<f32>");
  } else {
    // A target without a branch above must be a known integer type; anything else stops the build
    // here.
    static_assert(is_integer_target<T>, "no FieldValue conversion into this type");
    return convert_int<T>(v_, *this, integer_target_name<T>());
  }
}

Result<int64_t> FieldValue::try_into_isize() const { return convert_int<int64_t>(v_, *this, "isize"); }
Result<uint64_t> FieldValue::try_into_usize() const { return convert_int<uint64_t>(v_, *this, "usize"); }

// The template body is visible only in this source file, so other sources can link only against
// the targets instantiated here. A new target needs its own line. The rvalue overload in the
// header forwards to these too, unless it moves text out.
template Result<bool> FieldValue::try_into<bool>() const&;
template Result<std::string> FieldValue::try_into<std::string>() const&;
template Result<float> FieldValue::try_into<float>() const&;
template Result<std::array<float, 2>> FieldValue::try_into<std::array<float, 2>>() const&;
template Result<std::array<float, 3>> FieldValue::try_into<std::array<float, 3>>() const&;
template Result<std::array<float, 4>> FieldValue::try_into<std::array<float, 4>>() const&;
template Result<std::pair<float, float>> FieldValue::try_into<std::pair<float, float>>() const&;
template Result<std::tuple<float, float, float>> FieldValue::try_into<std::tuple<float, float, float>>() const&;
template Result<std::tuple<float, float, float, float>>
FieldValue::try_into<std::tuple<float, float, float, float>>() const&;
template Result<std::vector<float>> FieldValue::try_into<std::vector<float>>() const&;
template Result<int8_t> FieldValue::try_into<int8_t>() const&;
template Result<int16_t> FieldValue::try_into<int16_t>() const&;
template Result<int32_t> FieldValue::try_into<int32_t>() const&;
template Result<int64_t> FieldValue::try_into<int64_t>() const&;
template Result<__int128> FieldValue::try_into<__int128>() const&;
template Result<uint8_t> FieldValue::try_into<uint8_t>() const&;
template Result<uint16_t> FieldValue::try_into<uint16_t>() const&;
template Result<uint32_t> FieldValue::try_into<uint32_t>() const&;
template Result<uint64_t> FieldValue::try_into<uint64_t>() const&;
template Result<unsigned __int128> FieldValue::try_into<unsigned __int128>() const&;

// The view points into the stored string and copies nothing, so it is valid only while this value
// lives and its text is unchanged. The strict helper would return a string copy instead.
Result<std::string_view> FieldValue::strict_string() const {
  if (auto* s = std::get_if<std::string>(&v_)) return std::string_view(*s);
  return ParserError::io("Tried to read as String, Found " + debug());
}
Result<bool> FieldValue::strict_bool() const { return strict<bool>(*this, "Boolean"); }
Result<float> FieldValue::strict_float() const { return strict<float>(*this, "Float"); }
Result<int8_t> FieldValue::strict_i8() const { return strict<int8_t>(*this, "i8"); }
Result<int16_t> FieldValue::strict_i16() const { return strict<int16_t>(*this, "i16"); }
Result<int32_t> FieldValue::strict_i32() const { return strict<int32_t>(*this, "i32"); }
Result<uint8_t> FieldValue::strict_u8() const { return strict<uint8_t>(*this, "u8"); }
Result<uint16_t> FieldValue::strict_u16() const { return strict<uint16_t>(*this, "u16"); }
Result<uint32_t> FieldValue::strict_u32() const { return strict<uint32_t>(*this, "u32"); }
Result<uint64_t> FieldValue::strict_u64() const { return strict<uint64_t>(*this, "u64"); }

}  // namespace tessel::entity
