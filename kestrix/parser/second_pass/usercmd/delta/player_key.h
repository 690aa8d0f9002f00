// The key of a player's command state: the command's player slot as an unsigned 32-bit
// number. An absent slot counts as slot -1, so both are 4294967295.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>

namespace kestrix::second_pass::usercmd_delta {

class PlayerKey {
 public:
  constexpr explicit PlayerKey(uint32_t value) : value_(value) {}
  static constexpr PlayerKey of_slot(std::optional<int32_t> slot) {
    return PlayerKey(static_cast<uint32_t>(slot.value_or(-1)));
  }

  constexpr uint32_t value() const { return value_; }

  // Entity index of the player's controller: slot + 1, so slot -1 (and an absent slot)
  // names entity 0. None when slot + 1 leaves 0 .. 2^31 - 1 (slot 2147483647, or below -1).
  constexpr std::optional<uint32_t> controller_index() const {
    const int64_t index = int64_t{static_cast<int32_t>(value_)} + 1;
    if (index < 0 || index > INT32_MAX) return std::nullopt;
    return static_cast<uint32_t>(index);
  }

  friend constexpr bool operator==(PlayerKey, PlayerKey) = default;

 private:
  uint32_t value_;
};

}  // namespace kestrix::second_pass::usercmd_delta

template <>
struct std::hash<kestrix::second_pass::usercmd_delta::PlayerKey> {
  size_t operator()(kestrix::second_pass::usercmd_delta::PlayerKey key) const noexcept { return key.value(); }
};
