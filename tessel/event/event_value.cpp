/*
 * Renders event values as text and converts them to plain types with checks. Integer targets share
 * to_integer, which looks at the stored alternative, tests its range with fits and casts only
 * afterwards. Text, bool and float targets accept only their own kind. A failed conversion returns
 * a GameEventError naming the value and the target.
 */
#include "tessel/event/event_value.h"


#include "tessel/entity/field/field_value.h"
#include "tessel/integer_target.h"

namespace tessel::event {
namespace {

// Signed source fits the target exactly?
template <typename T>
bool fits(int64_t v) {
  if constexpr (integer_target_signed<T>) {
    // Both sides are widened to 128 bits, so neither bound can wrap or change sign during the
    // comparison, whatever the width of T.
    return static_cast<Int128>(v) >= static_cast<Int128>(integer_target_min<T>()) &&
           static_cast<Int128>(v) <= static_cast<Int128>(integer_target_max<T>());
  } else {
    // The sign test must come first: cast to UInt128, -1 would become the largest value.
    return v >= 0 && static_cast<UInt128>(v) <= static_cast<UInt128>(integer_target_max<T>());
  }
}

template <typename T>
bool fits(uint64_t v) {
  if constexpr (integer_target_signed<T>) {
    // An unsigned source cannot fall below a signed minimum, so the upper bound is enough. 2^63
    // fails for int64_t, while 2^63 - 1 passes.
    return static_cast<Int128>(v) <= static_cast<Int128>(integer_target_max<T>());
  } else {
    return static_cast<UInt128>(v) <= static_cast<UInt128>(integer_target_max<T>());
  }
}

GameEventError conversion(std::string value, const char* target) {
  return GameEventError::conversion(std::move(value), target);
}

template <typename T>
Result<T> to_integer(const EventValue& value, const char* target) {
  const auto& s = value.storage();
  // Floats skip the range test and take whatever saturating_integer yields.
  if (auto* f = std::get_if<float>(&s)) return saturating_integer<T>(*f);
  if (auto* i = std::get_if<int32_t>(&s)) {
    // The cast to int64_t picks the signed overload; a plain int32_t would be ambiguous between
    // the two. An Int of 300 aimed at uint8_t fails here, with the bare number 300 as its value
    // text.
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
  // Only String and Bool get here. Their error carries the full debug form, such as Bool(true),
  // unlike the bare numbers of the range failures.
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
  // The kind is the variant's index, so EventValueKind and Storage must list their types in the
  // same order, or the std::get calls below throw.
  switch (kind()) {
    case EventValueKind::String: {
      // The field-value debug form escapes exactly as we need; strip its kind name.
      std::string text = entity::FieldValue(std::get<std::string>(v_)).debug();
      // Drops 7 characters in front and 1 at the end: String("ab") has 12, so 4 remain, the text
      // with its quotes.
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
    // No truthiness rule applies: an Int of 1 is refused with the value text Int(1).
    if (auto* b = std::get_if<bool>(&v_)) return *b;
    return conversion(debug(), "bool");
  } else if constexpr (std::is_same_v<T, float>) {
    if (auto* f = std::get_if<float>(&v_)) return *f;
    return conversion(debug(), "f32");
  } else {
    return to_integer<T>(*this, integer_target_name<T>());
  }
}

Result<int64_t> EventValue::try_into_isize() const { return to_integer<int64_t>(*this, "isize"); }
Result<uint64_t> EventValue::try_into_usize() const { return to_integer<uint64_t>(*this, "usize"); }

// The template body is in this source file, so other files can link only to the types instantiated
// here. A new target type needs its own line.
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
