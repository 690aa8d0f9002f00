/*
 * Looks up a button's table row by bit number, names a state code, and packs a 64-bit button mask
 * into HUD order, keeping no state between calls.
 */
#include "dezi_zizozude_verizure/input_command/button_table.h"

namespace dezi::input_command {

const KnownButton* find_known_button(uint32_t bit) {
  for (const KnownButton& b : kKnownButtons) {
    if (b.bit == bit) return &b;
  }
  return nullptr;
}

std::string_view button_state_name(uint32_t code) {
  static constexpr std::string_view kNames[] = {"UP",         "DOWN",         "DOWN_UP",         "UP_DOWN",
                                                "UP_DOWN_UP", "DOWN_UP_DOWN", "DOWN_UP_DOWN_UP", "UP_DOWN_UP_DOWN"};
  return code < 8 ? kNames[code] : std::string_view("UNKNOWN");
}

uint16_t compact_hud_mask(uint64_t buttons) {
  uint16_t mask = 0;
  for (size_t i = 0; i < kHudButtonOrder.size(); ++i) {
    // Buttons 0xA, forward and jump, match indexes 0 and 4 and give 0x11.
    if (buttons >> kHudButtonOrder[i] & 1) mask |= static_cast<uint16_t>(1u << i);
  }
  return mask;
}

}  // namespace dezi::input_command
