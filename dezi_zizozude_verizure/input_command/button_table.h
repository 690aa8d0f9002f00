// The game's button bits as the input-track report names them: the known-button table,
// the 3-bit button-state codes, rising/falling masks and the compact 13-bit HUD mask.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace dezi::input_command {

struct KnownButton {
  std::string_view name;
  uint32_t bit;
  std::string_view mask_hex;
  std::string_view common_binding;  // empty when the button has no usual key
};

inline constexpr std::array<KnownButton, 18> kKnownButtons{{
    {"IN_ATTACK", 0, "0x0000000000000001", "MOUSE1"},
    {"IN_JUMP", 1, "0x0000000000000002", "SPACE"},
    {"IN_DUCK", 2, "0x0000000000000004", "CTRL"},
    {"IN_FORWARD", 3, "0x0000000000000008", "W"},
    {"IN_BACK", 4, "0x0000000000000010", "S"},
    {"IN_USE", 5, "0x0000000000000020", "E"},
    {"IN_TURNLEFT", 7, "0x0000000000000080", ""},
    {"IN_TURNRIGHT", 8, "0x0000000000000100", ""},
    {"IN_MOVELEFT", 9, "0x0000000000000200", "A"},
    {"IN_MOVERIGHT", 10, "0x0000000000000400", "D"},
    {"IN_ATTACK2", 11, "0x0000000000000800", "MOUSE2"},
    {"IN_RELOAD", 13, "0x0000000000002000", "R"},
    {"IN_SPEED", 16, "0x0000000000010000", "SHIFT"},
    {"IN_JOYAUTOSPRINT", 17, "0x0000000000020000", ""},
    {"IN_USEORRELOAD", 32, "0x0000000100000000", ""},
    {"IN_SCORE", 33, "0x0000000200000000", "TAB"},
    {"IN_ZOOM", 34, "0x0000000400000000", ""},
    {"IN_LOOK_AT_WEAPON", 35, "0x0000000800000000", "F"},
}};

// Button bits of the compact HUD mask, in HUD bit order.
inline constexpr std::array<uint32_t, 13> kHudButtonOrder{3, 9, 4, 10, 1, 2, 16, 13, 0, 11, 5, 35, 33};
// The same bits as one button mask.
inline constexpr uint64_t kHudButtonBits = [] {
  uint64_t mask = 0;
  for (const uint32_t bit : kHudButtonOrder) mask |= uint64_t{1} << bit;
  return mask;
}();

// The table row of `bit`, or null for a bit the table does not name.
const KnownButton* find_known_button(uint32_t bit);

// "UP", "DOWN", ... for codes 0 to 7; "UNKNOWN" for anything else.
std::string_view button_state_name(uint32_t code);

// State code of `bit`: state1 bit + 2 * state2 bit + 4 * state3 bit.
constexpr uint32_t button_state_code(uint64_t s1, uint64_t s2, uint64_t s3, uint32_t bit) {
  return static_cast<uint32_t>((s1 >> bit & 1) | (s2 >> bit & 1) << 1 | (s3 >> bit & 1) << 2);
}
constexpr uint64_t rising_mask(uint64_t s1, uint64_t s2, uint64_t s3) { return s3 | (s1 & s2); }
constexpr uint64_t falling_mask(uint64_t s1, uint64_t s2, uint64_t s3) { return s3 | (s2 & ~s1); }

// HUD bit i is set when button bit kHudButtonOrder[i] is set in `buttons`.
uint16_t compact_hud_mask(uint64_t buttons);

}  // namespace dezi::input_command
