// Interests: the bit set with which an observer declares which notifications it wants; the
// parser decodes only what the union of its observers' interests needs.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace tessel::parser {

// A plain 64-bit value, cheap to copy and usable in constant expressions. Apart from insert and
// remove, the operations leave their operands as they are.
class Interests {
 public:
  constexpr Interests() = default;
  // Explicit, so that an integer does not turn into a set unnoticed. Bits without a named constant
  // are kept as given.
  constexpr explicit Interests(uint64_t bits) : bits_(bits) {}

  // Only declared here: the class is incomplete inside its own body, so constants of its own type
  // get their values after it.
  static const Interests DEMO_MESSAGE;
  static const Interests NET_MESSAGE;
  static const Interests SVC_MESSAGE;
  static const Interests BASE_USER_MESSAGE;
  static const Interests BASE_GAME_EVENT;
  static const Interests TICK_START;
  static const Interests TICK_END;
  static const Interests ENTITY_STATE;
  static const Interests ENTITY_EVENTS;
  static const Interests STRING_TABLE_STATE;
  static const Interests STRING_TABLE_ENTRIES;
  static const Interests REPLAY_END;
  static const Interests CS2_USER_MESSAGE;
  static const Interests CS2_GAME_EVENT;

  // The empty set is contained in every set, since (bits & 0) == 0, yet it intersects none.
  static constexpr Interests empty() { return Interests(); }
  // The bit of that exact (case-sensitive) name, e.g. "TICK_END"; none for any other text.
  static std::optional<Interests> from_name(std::string_view name);

  constexpr uint64_t bits() const { return bits_; }
  constexpr bool is_empty() const { return bits_ == 0; }
  // All bits of `other` set.
  constexpr bool contains(Interests other) const { return (bits_ & other.bits_) == other.bits_; }
  // Any bit of `other` set.
  constexpr bool intersects(Interests other) const { return (bits_ & other.bits_) != 0; }
  constexpr Interests& insert(Interests other) {
    bits_ |= other.bits_;
    return *this;
  }
  // Bits that are not set stay clear, so removing an absent interest changes nothing: 0xC0 without
  // 0x40 is 0x80, and removing 0x40 again leaves 0x80.
  constexpr Interests& remove(Interests other) {
    bits_ &= ~other.bits_;
    return *this;
  }

  friend constexpr Interests operator|(Interests a, Interests b) { return Interests(a.bits_ | b.bits_); }
  friend constexpr Interests operator&(Interests a, Interests b) { return Interests(a.bits_ & b.bits_); }
  friend constexpr bool operator==(Interests a, Interests b) { return a.bits_ == b.bits_; }

 private:
  // Starts at zero so that the parser's union holds nothing until an observer registers.
  uint64_t bits_ = 0;
};

// Each constant owns one distinct bit; a shared bit would make two interests indistinguishable in
// a union. Being inline, the definitions may appear in every source that includes the header.
inline constexpr Interests Interests::DEMO_MESSAGE{0x1};
inline constexpr Interests Interests::NET_MESSAGE{0x2};
inline constexpr Interests Interests::SVC_MESSAGE{0x4};
inline constexpr Interests Interests::BASE_USER_MESSAGE{0x8};
inline constexpr Interests Interests::BASE_GAME_EVENT{0x10};
inline constexpr Interests Interests::TICK_START{0x20};
inline constexpr Interests Interests::TICK_END{0x40};
inline constexpr Interests Interests::ENTITY_STATE{0x80};
inline constexpr Interests Interests::ENTITY_EVENTS{0x100};
inline constexpr Interests Interests::STRING_TABLE_STATE{0x200};
inline constexpr Interests Interests::STRING_TABLE_ENTRIES{0x400};
inline constexpr Interests Interests::REPLAY_END{0x800};
// The values jump from 0x800 to 0x10000, so bits 12 to 15 have no named constant.
inline constexpr Interests Interests::CS2_USER_MESSAGE{0x10000};
inline constexpr Interests Interests::CS2_GAME_EVENT{0x20000};

}  // namespace tessel::parser
