#include "tessel/event/event_value.h"

#include <cmath>
#include <limits>

#include "tessel/entity/field/field_value.h"

namespace tessel::event {
namespace {

// Target name of an integer type in conversion errors.
template <typename T>
constexpr const char* target_name() {
  if constexpr (std::is_same_v<T, int8_t>) return "i8";
  else if constexpr (std::is_same_v<T, int16_t>) return "i16";
  else if constexpr (std::is_same_v<T, int32_t>) return "i32";
  else if constexpr (std::is_same_v<T, int64_t>) return "i64";
  else if constexpr (std::is_same_v<T, Int128>) return "i128";
  else if constexpr (std::is_same_v<T, uint8_t>) return "u8";
  else if constexpr (std::is_same_v<T, uint16_t>) return "u16";
  else if constexpr (std::is_same_v<T, uint32_t>) return "u32";
  else if constexpr (std::is_same_v<T, uint64_t>) return "u64";
  else return "u128";
}

template <typename T>
constexpr bool is_signed_target = std::is_same_v<T, Int128> || std::is_signed_v<T>;

template <typename T>
constexpr T target_min() {
  if constexpr (std::is_same_v<T, Int128>)
    return static_cast<Int128>(UInt128{1} << 127);
  else if constexpr (std::is_same_v<T, UInt128>)
    return 0;
  else
    return std::numeric_limits<T>::min();
}

template <typename T>
constexpr T target_max() {
  if constexpr (std::is_same_v<T, Int128>)
    return static_cast<Int128>((UInt128{1} << 127) - 1);
  else if constexpr (std::is_same_v<T, UInt128>)
    return ~UInt128{0};
  else
    return std::numeric_limits<T>::max();
}

// Float to integer: truncation toward zero, clamped, NaN 0.
template <typename T>
T saturate(float f) {
  if (std::isnan(f)) return 0;
  const double t = std::trunc(static_cast<double>(f));
  if (t <= static_cast<double>(target_min<T>())) return target_min<T>();
  if (t >= static_cast<double>(target_max<T>())) return target_max<T>();
  return static_cast<T>(t);
}

// Signed source fits the target exactly?
template <typename T>
bool fits(int64_t v) {
  if constexpr (is_signed_target<T>) {
    return static_cast<Int128>(v) >= static_cast<Int128>(target_min<T>()) &&
           static_cast<Int128>(v) <= static_cast<Int128>(target_max<T>());
  } else {
    return v >= 0 && static_cast<UInt128>(v) <= static_cast<UInt128>(target_max<T>());
  }
}

template <typename T>
bool fits(uint64_t v) {
  if constexpr (is_signed_target<T>) {
    return static_cast<Int128>(v) <= static_cast<Int128>(target_max<T>());
  } else {
    return static_cast<UInt128>(v) <= static_cast<UInt128>(target_max<T>());
  }
}

GameEventError conversion(std::string value, const char* target) {
  return GameEventError::conversion(std::move(value), target);
}

template <typename T>
Result<T> to_integer(const EventValue& value, const char* target) {
  const auto& s = value.storage();
  if (auto* f = std::get_if<float>(&s)) return saturate<T>(*f);
  if (auto* i = std::get_if<int32_t>(&s)) {
    if (!fits<T>(static_cast<int64_t>(*i))) return conversion(std::to_string(*i), target);
    return static_cast<T>(*i);
  }
  if (auto* b = std::get_if<uint8_t>(&s)) {
    if (!fits<T>(static_cast<uint64_t>(*b))) return conversion(std::to_string(*b), target);
    return static_cast<T>(*b);
  }
  if (auto* u = std::get_if<uint64_t>(&s)) {
    if (!fits<T>(*u)) return conversion(std::to_string(*u), target);
    return static_cast<T>(*u);
  }
  return conversion(value.debug(), target);
}

}  // namespace

const char* event_value_kind_name(EventValueKind kind) {
  switch (kind) {
    case EventValueKind::String:
      return "String";
    case EventValueKind::Float:
      return "Float";
    case EventValueKind::Int:
      return "Int";
    case EventValueKind::Bool:
      return "Bool";
    case EventValueKind::Byte:
      return "Byte";
    case EventValueKind::U64:
      return "U64";
  }
  return "?";
}

std::string EventValue::debug() const {
  std::string payload;
  switch (kind()) {
    case EventValueKind::String: {
      // The field-value debug form escapes exactly as we need; strip its kind name.
      std::string text = entity::FieldValue(std::get<std::string>(v_)).debug();
      payload = text.substr(7, text.size() - 8);  // "String(" ... ")"
      break;
    }
    case EventValueKind::Float:
      payload = entity::float_debug(std::get<float>(v_));
      break;
    case EventValueKind::Int:
      payload = std::to_string(std::get<int32_t>(v_));
      break;
    case EventValueKind::Bool:
      payload = std::get<bool>(v_) ? "true" : "false";
      break;
    case EventValueKind::Byte:
      payload = std::to_string(std::get<uint8_t>(v_));
      break;
    case EventValueKind::U64:
      payload = std::to_string(std::get<uint64_t>(v_));
      break;
  }
  return std::string(event_value_kind_name(kind())) + "(" + payload + ")";
}

template <typename T>
Result<T> EventValue::try_into() const& {
  if constexpr (std::is_same_v<T, std::string>) {
    if (auto* s = std::get_if<std::string>(&v_)) return *s;
    return conversion(debug(), "String");
  } else if constexpr (std::is_same_v<T, bool>) {
    if (auto* b = std::get_if<bool>(&v_)) return *b;
    return conversion(debug(), "bool");
  } else if constexpr (std::is_same_v<T, float>) {
    if (auto* f = std::get_if<float>(&v_)) return *f;
    return conversion(debug(), "f32");
  } else {
    return to_integer<T>(*this, target_name<T>());
  }
}

Result<int64_t> EventValue::try_into_isize() const { return to_integer<int64_t>(*this, "isize"); }
Result<uint64_t> EventValue::try_into_usize() const { return to_integer<uint64_t>(*this, "usize"); }

template Result<std::string> EventValue::try_into<std::string>() const&;
template Result<bool> EventValue::try_into<bool>() const&;
template Result<float> EventValue::try_into<float>() const&;
template Result<int8_t> EventValue::try_into<int8_t>() const&;
template Result<int16_t> EventValue::try_into<int16_t>() const&;
template Result<int32_t> EventValue::try_into<int32_t>() const&;
template Result<int64_t> EventValue::try_into<int64_t>() const&;
template Result<Int128> EventValue::try_into<Int128>() const&;
template Result<uint8_t> EventValue::try_into<uint8_t>() const&;
template Result<uint16_t> EventValue::try_into<uint16_t>() const&;
template Result<uint32_t> EventValue::try_into<uint32_t>() const&;
template Result<uint64_t> EventValue::try_into<uint64_t>() const&;
template Result<UInt128> EventValue::try_into<UInt128>() const&;

}  // namespace tessel::event
