/*
 * Turns field values into plain numbers and readable text. debug_string starts with the kind's
 * name, then picks a helper by kind to append the payload to the same string. Decimals take two
 * steps: append_decimal reduces either storage form to a sign and a magnitude, and append_scaled
 * places the point. Half floats go through half_to_float, which float_value shares. No state is
 * kept between calls.
 */
#include "kestrix/replay/parquet/field_value.h"

#include <charconv>
#include <cstdio>

namespace kestrix::replay::parquet {

namespace {

// Prints the shortest digits that read back as the same F. Keeping the type matters: 0.1f prints
// as 0.1, but widened to double first it would print as 0.10000000149011612.
template <typename F>
void append_float(std::string& out, F v) {
  char buf[64];
  const auto r = std::to_chars(buf, buf + sizeof buf, v);
  out.append(buf, r.ptr);
}

void append_quoted(std::string& out, std::string_view s) {
  out += '"';
  for (char c : s) {
    // Where char is signed, a UTF-8 byte such as 0xC3 would be negative and pass for a control
    // character below. As unsigned it is 195 and is copied unchanged.
    const auto u = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (u < 0x20) {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\u%04x", u);
      out += buf;
    } else {
      out += c;
    }
  }
  out += '"';
}

// Unscaled decimal digits with the point placed `scale` digits from the right.
void append_scaled(std::string& out, bool negative, unsigned __int128 magnitude, int scale) {
  std::string digits;
  do {
    digits.insert(digits.begin(), static_cast<char>('0' + static_cast<int>(magnitude % 10)));
    magnitude /= 10;
  } while (magnitude != 0);
  if (scale > 0) {
    // Pads until one digit stands before the point: 5 at scale 3 becomes 0005, then 0.005.
    if (digits.size() <= static_cast<size_t>(scale)) digits.insert(0, static_cast<size_t>(scale) + 1 - digits.size(), '0');
    digits.insert(digits.end() - scale, '.');
  }
  if (negative) out += '-';
  out += digits;
}

void append_decimal(std::string& out, const FieldValue& v) {
  __int128 value = 0;
  if (v.data.empty()) {
    value = v.as_i64();
  } else if (v.data.size() <= 16) {
    value = static_cast<int8_t>(v.data[0]);  // sign of the leading byte
    // The first byte carries the sign through: FF FE gives -1 * 256 + 254 = -2, while 30 39 gives
    // 48 * 256 + 57 = 12345.
    for (size_t i = 1; i < v.data.size(); ++i) value = value * 256 + static_cast<unsigned char>(v.data[i]);
  } else {
    // Too wide for __int128, so the raw bytes are shown with the scale beside them.
    out += "0x";
    for (char c : v.data) {
      char buf[4];
      std::snprintf(buf, sizeof buf, "%02x", static_cast<unsigned char>(c));
      out += buf;
    }
    out += ", scale " + std::to_string(v.scale);
    return;
  }
  const bool negative = value < 0;
  // Negating the lowest __int128 would overflow, so one is added before negation and again after
  // the conversion: -12345 becomes 12344, then 12345.
  const unsigned __int128 magnitude =
      negative ? static_cast<unsigned __int128>(-(value + 1)) + 1 : static_cast<unsigned __int128>(value);
  append_scaled(out, negative, magnitude, v.scale);
}

}  // namespace

float half_to_float(uint16_t h) {
  const uint32_t sign = static_cast<uint32_t>(h & 0x8000u) << 16;
  const uint32_t exponent = (h >> 10) & 0x1Fu;
  uint32_t mantissa = h & 0x3FFu;
  uint32_t bits;
  if (exponent == 0x1F) {
    bits = sign | 0x7F800000u | (mantissa << 13);  // infinity or NaN (payload kept)
  } else if (exponent != 0) {
    // 112 is the difference between the exponent biases, 127 and 15.
    bits = sign | ((exponent + 112) << 23) | (mantissa << 13);
  } else if (mantissa == 0) {
    bits = sign;  // signed zero
  } else {
    // Subnormal half: normalise into the float's wider exponent range.
    int e = -1;
    // Ends because the mantissa is nonzero here. 0x0001 takes ten shifts, leaving e at 9 and the
    // exponent at 103, which is 2^-24.
    do {
      ++e;
      mantissa <<= 1;
    } while ((mantissa & 0x400u) == 0);
    bits = sign | (static_cast<uint32_t>(112 - e) << 23) | ((mantissa & 0x3FFu) << 13);
  }
  return std::bit_cast<float>(bits);
}

double float_value(const FieldValue& v) {
  switch (v.kind) {
    case FieldKind::Float16: return half_to_float(static_cast<uint16_t>(v.bits));
    case FieldKind::Float: return v.as_f32();
    // Other kinds have their bits read as a double, so callers must pass a float kind.
    default: return v.as_f64();
  }
}

const char* field_kind_name(FieldKind kind) {
  switch (kind) {
    case FieldKind::Null: return "Null";
    case FieldKind::Bool: return "Bool";
    case FieldKind::Byte: return "Byte";
    case FieldKind::Short: return "Short";
    case FieldKind::Int: return "Int";
    case FieldKind::Long: return "Long";
    case FieldKind::UByte: return "UByte";
    case FieldKind::UShort: return "UShort";
    case FieldKind::UInt: return "UInt";
    case FieldKind::ULong: return "ULong";
    case FieldKind::Float16: return "Float16";
    case FieldKind::Float: return "Float";
    case FieldKind::Double: return "Double";
    case FieldKind::Decimal: return "Decimal";
    case FieldKind::Str: return "Str";
    case FieldKind::Bytes: return "Bytes";
    case FieldKind::Date: return "Date";
    case FieldKind::TimeMillis: return "TimeMillis";
    case FieldKind::TimeMicros: return "TimeMicros";
    case FieldKind::TimeNanos: return "TimeNanos";
    case FieldKind::TimestampMillis: return "TimestampMillis";
    case FieldKind::TimestampMicros: return "TimestampMicros";
    case FieldKind::TimestampNanos: return "TimestampNanos";
    case FieldKind::Group: return "Group";
    case FieldKind::List: return "ListInternal";
    case FieldKind::Map: return "MapInternal";
  }
  return "?";
}

std::string debug_string(const FieldValue& v) {
  std::string out = field_kind_name(v.kind);
  if (v.kind == FieldKind::Null) return out;
  out += '(';
  switch (v.kind) {
    case FieldKind::Null:
      break;
    case FieldKind::Bool:
      out += v.as_bool() ? "true" : "false";
      break;
    case FieldKind::Float16:
      append_float(out, half_to_float(static_cast<uint16_t>(v.bits)));
      break;
    case FieldKind::Float:
      append_float(out, v.as_f32());
      break;
    case FieldKind::Double:
      append_float(out, v.as_f64());
      break;
    case FieldKind::Decimal:
      append_decimal(out, v);
      break;
    case FieldKind::Str:
      append_quoted(out, v.data);
      break;
    case FieldKind::Bytes:
      out += '[';
      for (size_t i = 0; i < v.data.size(); ++i) {
        if (i > 0) out += ", ";
        out += std::to_string(static_cast<unsigned char>(v.data[i]));
      }
      out += ']';
      break;
    case FieldKind::Group:
    case FieldKind::List:
    case FieldKind::Map:
      out += "fields: [";
      out += v.data;
      out += ']';
      break;
    default:
      // Integers, dates and times land here. The largest ULong would print as -1 if it took the
      // signed path.
      out += is_unsigned_integer(v.kind) ? std::to_string(v.as_u64()) : std::to_string(v.as_i64());
      break;
  }
  out += ')';
  return out;
}

}  // namespace kestrix::replay::parquet
