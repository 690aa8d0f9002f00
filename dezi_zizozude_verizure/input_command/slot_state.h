// Input state of one player slot between commands, and the per-tick close that turns the
// tick's button activity into a HUD mask change and its mouse movement into a sample.
#pragma once

#include <cstdint>
#include <vector>

#include "dezi_zizozude_verizure/input_command/track_encoding.h"
#include "tessel/proto/messages/user_cmd_full_messages.h"

namespace dezi::input_command {

struct SlotState {
  std::vector<tessel::proto::SubtickMovePb> current_subtick_moves;  // base of the next delta
  std::vector<MouseSample> mouse_samples;
  std::vector<HudChange> changes;  // only when the mask changed
  uint64_t buttonstate1 = 0;
  uint64_t buttonstate2 = 0;
  uint64_t buttonstate3 = 0;
  uint64_t tick_rising_mask = 0;
  uint64_t tick_subtick_pressed_mask = 0;
  uint64_t commands = 0;
  uint64_t button_updates = 0;
  int64_t tick_mouse_dx = 0;
  int64_t tick_mouse_dy = 0;
  int32_t impulse = 0;
  int32_t weaponselect = 0;
  int32_t mousedx = 0;
  int32_t mousedy = 0;
  bool button_state_present = false;
  bool had_button_update = false;
  bool left_hand_desired = false;
  bool left_hand_known = false;
  bool mouse_seen = false;

  // Closes tick `tick`: records the tick's HUD mask (an entry of the same tick is replaced)
  // and mouse sums, then clears what the tick gathered. Close each tick once: a second
  // close of the same tick would replace its mask with one that lost the tick's presses.
  void flush(uint32_t tick);

  // A new player took the slot at tick `tick`: the input state starts over, the counts
  // and the tracks so far stay, and the button track drops to 0.
  void reset_identity(uint32_t tick);

 private:
  void set_change(uint32_t tick, uint16_t mask);
};

}  // namespace dezi::input_command
