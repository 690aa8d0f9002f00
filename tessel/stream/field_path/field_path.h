// FieldPath: up to seven indexes into an entity's serializer tree, the key of one field.
// A plain value: copied freely, compared and hashed over all seven slots and `last`.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <span>
#include <string>

namespace tessel::stream {

struct FieldPath {
  static constexpr size_t kMaxComponents = 7;
  static constexpr uint8_t kMaxLast = kMaxComponents - 1;

  // The start path: last 0, component 0 = 65535 (so the first +1 gives index 0). Slots past
  // `last` are not cleared when the path shrinks; they take part in equality and hashing.
  std::array<uint16_t, kMaxComponents> components{65535, 0, 0, 0, 0, 0, 0};
  uint8_t last = 0;  // index of the last valid component, 0..6

  static constexpr FieldPath start() { return FieldPath{}; }
  // A path of the given components (1..7 of them; extra ones are ignored).
  static FieldPath of(std::initializer_list<uint16_t> parts);

  size_t size() const { return static_cast<size_t>(last) + 1; }
  uint16_t operator[](size_t i) const { return components[i]; }
  uint16_t& operator[](size_t i) { return components[i]; }
  // Components 0..last.
  std::span<const uint16_t> view() const { return {components.data(), size()}; }
  bool is_start() const { return *this == FieldPath{}; }

  // "1/0/3": components 0..last in decimal joined by '/'; the start path is "65535".
  std::string display() const;
  void append_display(std::string& out) const;

  friend bool operator==(const FieldPath&, const FieldPath&) = default;
};

struct FieldPathHash {
  size_t operator()(const FieldPath& path) const noexcept {
    uint64_t h = path.last;
    for (uint16_t c : path.components) h = h * 0x100000001B3ull ^ c;  // FNV-style mix
    return static_cast<size_t>(h ^ (h >> 29));
  }
};

}  // namespace tessel::stream

template <>
struct std::hash<tessel::stream::FieldPath> : tessel::stream::FieldPathHash {};
