// EventValue: one value of a legacy game event (text, float, int, bool, byte or u64), its
// debug form and its checked conversions into plain types.
#pragma once

#include <cstdint>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>

#include "tessel/error.h"

namespace tessel::event {

// Kinds in declaration order; the number of a kind is part of the interface.
enum class EventValueKind : uint8_t { String, Float, Int, Bool, Byte, U64 };

const char* event_value_kind_name(EventValueKind kind);

using Int128 = __int128;
using UInt128 = unsigned __int128;

class EventValue {
 public:
  using Storage = std::variant<std::string, float, int32_t, bool, uint8_t, uint64_t>;

  EventValue() = default;  // String("")
  EventValue(std::string v) : v_(std::move(v)) {}
  EventValue(float v) : v_(v) {}
  EventValue(int32_t v) : v_(v) {}
  EventValue(bool v) : v_(v) {}
  EventValue(uint8_t v) : v_(v) {}
  EventValue(uint64_t v) : v_(v) {}
  EventValue(const char*) = delete;  // not a Bool by accident

  EventValueKind kind() const { return static_cast<EventValueKind>(v_.index()); }
  const Storage& storage() const { return v_; }

  // Kind name, "(", payload, ")": String("a\"b"), Float(1.0), Int(3), Bool(true), Byte(7), U64(9).
  std::string debug() const;

  // Conversions into std::string, bool, float and the integer types (int8_t .. int64_t,
  // Int128, uint8_t .. uint64_t, UInt128). Failures are GameEventError::ConversionError with
  // the value text and the target name ("i8", "u32", ...). The && form moves text out.
  template <typename T>
  Result<T> try_into() const&;
  template <typename T>
  Result<T> try_into() && {
    if constexpr (std::is_same_v<T, std::string>) {
      if (auto* s = std::get_if<std::string>(&v_)) return std::move(*s);
    }
    return static_cast<const EventValue&>(*this).try_into<T>();
  }
  // "isize"/"usize" share their C++ type with i64/u64 and differ only in the error's target name.
  Result<int64_t> try_into_isize() const;
  Result<uint64_t> try_into_usize() const;

  friend bool operator==(const EventValue& a, const EventValue& b) { return a.v_ == b.v_; }

 private:
  Storage v_;
};

}  // namespace tessel::event
