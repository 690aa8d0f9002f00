/*
 * Merges decoded commands into per-slot input state and derives counters, per-bit statistics,
 * button edges and optional raw evidence from them. record_decoded_command updates the slot first,
 * then passes it to record_edges and record_subtick_stats, which rely on the merged values.
 * Everything accumulates in rec_, and a delta builds on what the slot already holds, so the
 * commands of a slot must be recorded in their original order. flush_all and reset_identity pass a
 * tick on to the slot states.
 */
#include "dezi_zizozude_verizure/input_command/command_recorder.h"

#include <bit>
#include <cmath>

#include "dezi_zizozude_verizure/input_command/button_table.h"
#include "dezi_zizozude_verizure/input_command/track_encoding.h"

namespace dezi::input_command {
namespace {

// Pressed values of the edges that each button-state code stands for, in order.
struct CodeEdges {
  // Says how many entries of `pressed` are in use; the remaining ones are just zero-filled.
  uint8_t count;
  bool pressed[3];
};
// Indexed by button_state_code, so the order must match that function. A bit set only in state2
// gives code 2, a single release. Codes 0 and 1 describe a steady button and have no edges.
constexpr CodeEdges kCodeEdges[8] = {
    {0, {}},                   // UP
    {0, {}},                   // DOWN
    {1, {false}},              // DOWN_UP
    {1, {true}},               // UP_DOWN
    {2, {true, false}},        // UP_DOWN_UP
    {2, {false, true}},        // DOWN_UP_DOWN
    {3, {false, true, false}}, // DOWN_UP_DOWN_UP
    {3, {true, false, true}},  // UP_DOWN_UP_DOWN
};

template <typename F>
void for_each_bit(uint64_t mask, F&& f) {
  // Visits set bits from lowest to highest, clearing the lowest one each round: 1010 yields 1,
  // then 3. A zero mask calls nothing.
  while (mask != 0) {
    f(static_cast<uint32_t>(std::countr_zero(mask)));
    mask &= mask - 1;
  }
}

std::optional<std::string> optional_hex(const std::optional<uint64_t>& v) {
  // Keeps a field the command did not carry distinct from one it carried as zero.
  if (!v) return std::nullopt;
  return mask_hex(*v);
}

}  // namespace

std::span<const SubtickMovePb> CommandRecorder::current_subtick_moves(int32_t slot) const {
  auto it = rec_.slots.find(slot);
  if (it == rec_.slots.end()) return {};
  // The span points into the slot's own storage, so don't hold it across a later command for that
  // slot, which may swap in other moves.
  return it->second.current_subtick_moves;
}

void CommandRecorder::flush_all(uint32_t tick) {
  for (auto& [slot, state] : rec_.slots) state.flush(tick);
}

bool CommandRecorder::reset_identity(int32_t slot, uint32_t tick) {
  // Uses find instead of operator[], so asking about an unseen slot returns false without creating
  // it.
  auto it = rec_.slots.find(slot);
  if (it == rec_.slots.end()) return false;
  it->second.reset_identity(tick);
  return true;
}

ObservedBitStats& CommandRecorder::bit_stats(uint32_t bit) {
  auto it = rec_.observed_bits.find(bit);
  if (it == rec_.observed_bits.end()) it = rec_.observed_bits.emplace(bit, ObservedBitStats::make(bit)).first;
  return it->second;
}

void CommandRecorder::record_decoded_command(const DecodedCommand& c) {
  const auto& msg = *c.message;
  InputCounters& n = rec_.counters;
  // Must precede the map access below, which would create an entry for the invalid slot. Such
  // commands are counted and otherwise ignored.
  if (!msg.player_slot || *msg.player_slot < 0) {
    ++n.commands_without_player_slot;
    return;
  }
  const int32_t slot_id = *msg.player_slot;
  SlotState& slot = rec_.slots[slot_id];
  const bool full = c.encoding == CommandEncoding::Full;

  // Apply: a full command carries the whole input, a delta only what changed.
  if (c.buttons) {
    if (full) {
      slot.buttonstate1 = c.buttons->buttonstate1.value_or(0);
      slot.buttonstate2 = c.buttons->buttonstate2.value_or(0);
      slot.buttonstate3 = c.buttons->buttonstate3.value_or(0);
    } else {
      // A missing field keeps its earlier value. With state1 at 8, a delta carrying only state2 =
      // 2 leaves 8 and 2, where a full command would leave 0 and 2.
      if (c.buttons->buttonstate1) slot.buttonstate1 = *c.buttons->buttonstate1;
      if (c.buttons->buttonstate2) slot.buttonstate2 = *c.buttons->buttonstate2;
      if (c.buttons->buttonstate3) slot.buttonstate3 = *c.buttons->buttonstate3;
    }
    ++slot.button_updates;
    slot.button_state_present = true;
  } else if (full) {
    slot.buttonstate1 = slot.buttonstate2 = slot.buttonstate3 = 0;
    slot.button_state_present = false;
  }
  std::optional<bool> handedness = c.left_hand_desired;
  if (full) {
    slot.impulse = c.impulse.value_or(0);
    slot.weaponselect = c.weaponselect.value_or(0);
    slot.mousedx = c.mousedx.value_or(0);
    slot.mousedy = c.mousedy.value_or(0);
    // A full command without the field means right-handed, so it can produce a handedness change
    // although left_hand_desired_updates does not count it.
    handedness = c.left_hand_desired.value_or(false);
    slot.mouse_seen = true;
  } else {
    if (c.impulse) slot.impulse = *c.impulse;
    if (c.weaponselect) slot.weaponselect = *c.weaponselect;
    if (c.mousedx) slot.mousedx = *c.mousedx;
    if (c.mousedy) slot.mousedy = *c.mousedy;
    if (c.mousedx || c.mousedy) slot.mouse_seen = true;
  }
  std::optional<bool> previous_hand;
  if (handedness) {
    // The first known value is not a change; a previous hand is kept only if one was known and
    // differs.
    if (slot.left_hand_known && slot.left_hand_desired != *handedness) previous_hand = slot.left_hand_desired;
    slot.left_hand_desired = *handedness;
    slot.left_hand_known = true;
  }
  if (slot.mouse_seen) {
    // Adds the merged values, so a delta without mouse fields counts the last movement again: 5
    // followed by an empty delta adds 10 in total.
    slot.tick_mouse_dx += slot.mousedx;
    slot.tick_mouse_dy += slot.mousedy;
  }
  ++slot.commands;
  // Follows the merged state, so it is also set by a delta that carries no buttons once the slot
  // has button state.
  slot.had_button_update |= slot.button_state_present;
  slot.tick_rising_mask |= rising_mask(slot.buttonstate1, slot.buttonstate2, slot.buttonstate3);
  // Swapping avoids a copy but leaves the slot's former moves in the caller's buffer. Null means
  // the current moves stay.
  if (c.new_subtick_moves) slot.current_subtick_moves.swap(*c.new_subtick_moves);

  const CommandRef ref{c.tick, slot_id, c.command_index, msg.cmd_number.value_or(0), msg.server_tick_executed,
                       msg.client_tick, c.encoding};
  if (c.buttons) ++n.button_updates;
  if (c.weaponselect) {
    ++n.weaponselect_updates;
    // A zero counts as an update but is not listed as a request.
    if (*c.weaponselect != 0) {
      ++rec_.weaponselect_values[*c.weaponselect];
      rec_.weaponselect_requests.push_back({ref, *c.weaponselect});
    }
  }
  if (c.impulse) ++n.impulse_updates;
  if (c.left_hand_desired) ++n.left_hand_desired_updates;
  // Tests the merged impulse, so a nonzero value is recorded again for later commands until one
  // replaces it. Weapon selection above goes by the carried field instead.
  if (slot.impulse != 0) {
    ++rec_.impulse_values[slot.impulse];
    rec_.impulse_commands.push_back({ref, slot.impulse});
  }
  if (previous_hand) rec_.handedness_changes.push_back({ref, *previous_hand, slot.left_hand_desired});
  if (c.mousedx || c.mousedy) ++n.mouse_updates;
  if (slot.mousedx != 0 || slot.mousedy != 0) ++n.mouse_nonzero_commands;

  if (slot.button_state_present) {
    const uint64_t s1 = slot.buttonstate1, s2 = slot.buttonstate2, s3 = slot.buttonstate3;
    const uint64_t z = s1 | s2 | s3;
    const uint64_t rising = rising_mask(s1, s2, s3), falling = falling_mask(s1, s2, s3);
    rec_.observed_mask |= z;
    // Bits that are zero in all three states are skipped, so code 0 is not counted here. Code 3
    // counts as rising, code 2 as falling, and codes 4 to 7 as both.
    for_each_bit(z, [&](uint32_t b) {
      ObservedBitStats& stats = bit_stats(b);
      ++stats.state_code_counts[button_state_code(s1, s2, s3, b)];
      stats.rising_commands += rising >> b & 1;
      stats.falling_commands += falling >> b & 1;
    });
  }
  record_edges(c, ref, slot);

  std::vector<RawSubtickEvidence> subtick_evidence;
  record_subtick_stats(c, slot, include_evidence_ ? &subtick_evidence : nullptr);

  if (!include_evidence_) return;
  // Tests what the command itself carried, not the merged state, so an empty delta leaves no
  // evidence.
  const bool carried_input = c.buttons || c.left_hand_desired || c.weaponselect || c.impulse || c.mousedx ||
                             c.mousedy || !c.subtick_evidence.empty() || !c.raw_payloads.empty();
  if (!carried_input) return;
  RawCommandEvidence ev;
  ev.command = ref;
  if (c.buttons) {
    ev.raw_button_update = RawButtonUpdateEvidence{optional_hex(c.buttons->buttonstate1),
                                                   optional_hex(c.buttons->buttonstate2),
                                                   optional_hex(c.buttons->buttonstate3)};
  }
  // Fields starting with raw_ hold what this command carried, possibly nothing; their counterparts
  // hold the merged value after it.
  ev.raw_impulse_update = c.impulse;
  ev.impulse = slot.impulse;
  ev.raw_weaponselect_update = c.weaponselect;
  ev.weaponselect = slot.weaponselect;
  ev.raw_left_hand_desired_update = c.left_hand_desired;
  ev.left_hand_desired = slot.left_hand_desired;
  ev.raw_mousedx_update = c.mousedx;
  ev.raw_mousedy_update = c.mousedy;
  ev.mousedx = slot.mousedx;
  ev.mousedy = slot.mousedy;
  ev.buttonstate1_hex = mask_hex(slot.buttonstate1);
  ev.buttonstate2_hex = mask_hex(slot.buttonstate2);
  ev.buttonstate3_hex = mask_hex(slot.buttonstate3);
  ev.rising_mask_hex = mask_hex(rising_mask(slot.buttonstate1, slot.buttonstate2, slot.buttonstate3));
  ev.falling_mask_hex = mask_hex(falling_mask(slot.buttonstate1, slot.buttonstate2, slot.buttonstate3));
  ev.raw_subtick_delta_payloads_hex.reserve(c.raw_payloads.size());
  for (const auto& p : c.raw_payloads) ev.raw_subtick_delta_payloads_hex.push_back(hex_bytes(p.bytes()));
  ev.subtick_updates = std::move(subtick_evidence);
  rec_.raw_evidence.push_back(std::move(ev));
}

// Subtick steps come first because they can carry a time. Button states then supply edges just for
// HUD buttons that no usable subtick step covered, so one press is not reported from both sources.
void CommandRecorder::record_edges(const DecodedCommand& c, const CommandRef& ref, const SlotState& slot) {
  uint16_t ordinal = 0;
  auto push = [&](uint32_t bit, bool pressed, std::optional<float> when, EdgeSource source) {
    rec_.button_edges.push_back({ref.demo_tick, ref.player_slot, ref.command_index, ordinal, bit, pressed, when, source});
    // Both sources share this numbering. It stops at 65535 instead of wrapping, so further edges
    // would repeat that number.
    if (ordinal != UINT16_MAX) ++ordinal;
  };
  uint64_t subtick_bits = 0;
  for (const SubtickMovePb& step : c.subtick_evidence) {
    if (!step.pressed || !step.button) continue;
    std::optional<float> when;
    // A non-finite time is dropped but the edge is kept, without a time.
    if (step.when && std::isfinite(*step.when)) when = step.when;
    for (const uint32_t b : kHudButtonOrder) {
      if (*step.button >> b & 1) {
        push(b, *step.pressed, when, EdgeSource::Subtick);
        subtick_bits |= uint64_t{1} << b;
      }
    }
  }
  // Without a button update the slot still holds the earlier states, whose edges would otherwise
  // be emitted again.
  if (!c.buttons) return;
  // Only codes with state2 or state3 set (2 to 7) give edges; most commands have none.
  const uint64_t edge_bits = (slot.buttonstate2 | slot.buttonstate3) & kHudButtonBits & ~subtick_bits;
  if (edge_bits == 0) return;
  for (const uint32_t b : kHudButtonOrder) {
    if (!(edge_bits >> b & 1)) continue;
    const CodeEdges& edges = kCodeEdges[button_state_code(slot.buttonstate1, slot.buttonstate2, slot.buttonstate3, b)];
    for (uint8_t i = 0; i < edges.count; ++i) push(b, edges.pressed[i], std::nullopt, EdgeSource::ButtonState);
  }
}

void CommandRecorder::record_subtick_stats(const DecodedCommand& c, SlotState& slot,
                                           std::vector<RawSubtickEvidence>* evidence) {
  InputCounters& n = rec_.counters;
  // Order is compared within one command and among finite times: 0.25, NaN, 0.5, 0.4 counts one
  // step out of order. Equal times do not count.
  std::optional<float> previous_when;
  for (const SubtickMovePb& step : c.subtick_evidence) {
    ++n.subtick_steps;
    if (!step.when) {
      ++n.subtick_when_missing;
    } else if (!std::isfinite(*step.when)) {
      ++n.subtick_when_non_finite;
    } else {
      const float w = *step.when;
      if (!rec_.subtick_when_min || w < *rec_.subtick_when_min) rec_.subtick_when_min = w;
      if (!rec_.subtick_when_max || w > *rec_.subtick_when_max) rec_.subtick_when_max = w;
      if (w < 0.0f) ++n.subtick_when_below_zero;
      if (w > 1.0f) ++n.subtick_when_above_one;
      if (previous_when && *previous_when > w) ++n.subtick_when_out_of_order;
      previous_when = w;
    }
    if (!step.button) {
      ++n.subtick_without_button;
      if (!step.pressed) ++n.subtick_pressed_missing;
    } else {
      const uint64_t button = *step.button;
      ++n.subtick_button_steps;
      rec_.observed_mask |= button;
      // A missing `pressed` adds nothing to the mask, the same as a release, but the counters
      // below keep the two apart.
      if (step.pressed.value_or(false)) slot.tick_subtick_pressed_mask |= button;
      for_each_bit(button, [&](uint32_t b) {
        ObservedBitStats& stats = bit_stats(b);
        if (!step.pressed) ++stats.subtick_pressed_missing;
        else if (*step.pressed) ++stats.subtick_pressed;
        else ++stats.subtick_released;
      });
      // Counted once per step here and once per button bit in the loop above, so a step naming two
      // buttons adds one to this total and two across the bit statistics.
      if (!step.pressed) ++n.subtick_pressed_missing;
    }
    if (evidence) {
      // Stores the step's values unfiltered, including a non-finite time that the statistics left
      // out.
      evidence->push_back({step.button ? std::optional<std::string>(mask_hex(*step.button)) : std::nullopt,
                           step.pressed, step.when, step.analog_forward_delta, step.analog_left_delta,
                           step.pitch_delta, step.yaw_delta});
    }
  }
}

}  // namespace dezi::input_command
