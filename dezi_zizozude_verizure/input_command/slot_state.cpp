/*
 * Turns a slot's gathered input into track entries when a tick closes or the player changes. Both
 * paths write button masks through set_change, and only once a button update has been seen. Mouse
 * sums become a sample in flush alone; reset_identity drops them.
 */
#include "dezi_zizozude_verizure/input_command/slot_state.h"

#include <algorithm>
#include <limits>

#include "dezi_zizozude_verizure/input_command/button_table.h"

namespace dezi::input_command {
namespace {

// Tick sums gather in 64 bits but samples hold 32, so a sum out of range saturates at the limit
// instead of wrapping to the other sign.
int32_t clamp_i32(int64_t v) {
  return static_cast<int32_t>(
      std::clamp<int64_t>(v, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
}

}  // namespace

void SlotState::set_change(uint32_t tick, uint16_t mask) {
  // A reset at tick 50 after flush(50) lands here and turns that tick's mask into 0.
  if (!changes.empty() && changes.back().tick == tick) {
    changes.back().mask = mask;
  } else if (changes.empty() || changes.back().mask != mask) {
    changes.push_back({tick, mask});
  }
}

void SlotState::flush(uint32_t tick) {
  if (had_button_update) set_change(tick, compact_hud_mask(tick_rising_mask | buttonstate1 | tick_subtick_pressed_mask));
  tick_rising_mask = 0;
  tick_subtick_pressed_mask = 0;
  if (mouse_seen && (tick_mouse_dx != 0 || tick_mouse_dy != 0)) {
    mouse_samples.push_back({tick, clamp_i32(tick_mouse_dx), clamp_i32(tick_mouse_dy)});
  }
  tick_mouse_dx = 0;
  tick_mouse_dy = 0;
}

void SlotState::reset_identity(uint32_t tick) {
  current_subtick_moves.clear();
  buttonstate1 = buttonstate2 = buttonstate3 = 0;
  tick_rising_mask = tick_subtick_pressed_mask = 0;
  tick_mouse_dx = tick_mouse_dy = 0;
  impulse = weaponselect = mousedx = mousedy = 0;
  button_state_present = false;
  left_hand_desired = false;
  left_hand_known = false;
  mouse_seen = false;
  if (had_button_update) set_change(tick, 0);
}

}  // namespace dezi::input_command
