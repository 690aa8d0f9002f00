// The integer types value conversions produce (8 to 128 bits): their names in conversion
// errors, their bounds, and the saturating float conversion. Shared by entity field values
// and game-event values.
#pragma once

#include <cmath>
#include <cstdint>
#include <limits>
#include <type_traits>

namespace tessel {

template <typename T>
constexpr bool is_integer_target =
    (std::is_integral_v<T> && !std::is_same_v<T, bool>) || std::is_same_v<T, __int128> ||
    std::is_same_v<T, unsigned __int128>;

// "i8" ... "i128", "u8" ... "u128".
template <typename T>
constexpr const char* integer_target_name() {
  if constexpr (std::is_same_v<T, int8_t>) return "i8";
  else if constexpr (std::is_same_v<T, int16_t>) return "i16";
  else if constexpr (std::is_same_v<T, int32_t>) return "i32";
  else if constexpr (std::is_same_v<T, int64_t>) return "i64";
  else if constexpr (std::is_same_v<T, __int128>) return "i128";
  else if constexpr (std::is_same_v<T, uint8_t>) return "u8";
  else if constexpr (std::is_same_v<T, uint16_t>) return "u16";
  else if constexpr (std::is_same_v<T, uint32_t>) return "u32";
  else if constexpr (std::is_same_v<T, uint64_t>) return "u64";
  else return "u128";
}

template <typename T>
constexpr bool integer_target_signed = std::is_same_v<T, __int128> || (std::is_integral_v<T> && std::is_signed_v<T>);

template <typename T>
constexpr T integer_target_max() {
  if constexpr (std::is_same_v<T, __int128>) return static_cast<T>(~static_cast<unsigned __int128>(0) >> 1);
  else if constexpr (std::is_same_v<T, unsigned __int128>) return ~static_cast<unsigned __int128>(0);
  else return std::numeric_limits<T>::max();
}

template <typename T>
constexpr T integer_target_min() {
  if constexpr (std::is_same_v<T, __int128>) return -integer_target_max<T>() - 1;
  else if constexpr (std::is_same_v<T, unsigned __int128>) return 0;
  else return std::numeric_limits<T>::min();
}

// Float -> integer: truncation toward zero, saturation at both ends, NaN -> 0.
template <typename T>
T saturating_integer(float f) {
  if (std::isnan(f)) return 0;
  const double t = std::trunc(static_cast<double>(f));
  constexpr int bits = static_cast<int>(sizeof(T) * 8);
  const int value_bits = integer_target_signed<T> ? bits - 1 : bits;
  const double limit = std::ldexp(1.0, value_bits);  // max + 1, exact
  if (t >= limit) return integer_target_max<T>();
  if (integer_target_signed<T> ? t < -limit : t < 0) return integer_target_min<T>();
  if constexpr (bits > 64) {
    // Beyond the 64-bit conversions: through sign and magnitude.
    const bool neg = t < 0;
    const unsigned __int128 u = static_cast<unsigned __int128>(neg ? -t : t);
    return neg ? static_cast<T>(-static_cast<__int128>(u)) : static_cast<T>(u);
  } else {
    return static_cast<T>(t);
  }
}

}  // namespace tessel
