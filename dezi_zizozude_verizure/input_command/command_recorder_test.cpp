/*
 * Feeds hand-built commands to the recorder and compares the counters, per-bit statistics, edges,
 * record lists and HUD changes it collects. A test describes a command as a `Cmd`;
 * `Harness::record` turns it into a `DecodedCommand` with the next command index, and the result
 * is read back through `rec()` and `slot()`. Slot state carries over between the commands of one
 * harness, so their order matters. Mouse samples and HUD changes are checked after `flush_all`,
 * which the tests must call themselves because no extractor is there to notice a tick change.
 */
#include "dezi_zizozude_verizure/input_command/command_recorder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace dezi::input_command {
namespace {

using tessel::proto::CMsgServerUserCmd;

// An absent argument leaves the plane untransmitted, which the evidence record keeps apart from a
// transmitted 0.
ButtonsPb planes(std::optional<uint64_t> s1, std::optional<uint64_t> s2, std::optional<uint64_t> s3) {
  ButtonsPb b;
  b.buttonstate1 = s1;
  b.buttonstate2 = s2;
  b.buttonstate3 = s3;
  return b;
}

SubtickMovePb step(std::optional<uint64_t> button, std::optional<bool> pressed, std::optional<float> when) {
  SubtickMovePb s;
  s.button = button;
  s.pressed = pressed;
  s.when = when;
  return s;
}

// What one test command carries; turned into a DecodedCommand by Harness::record.
struct Cmd {
  uint32_t tick = 10;
  std::optional<int32_t> slot = 0;
  // Delta is the default, so a field left out of a `Cmd` usually means "keep the slot's value"; a
  // test that wants absent fields reset has to ask for Full.
  CommandEncoding encoding = CommandEncoding::Delta;
  std::optional<ButtonsPb> buttons{};
  std::optional<int32_t> impulse{};
  std::optional<int32_t> weaponselect{};
  std::optional<int32_t> mousedx{};
  std::optional<int32_t> mousedy{};
  std::optional<bool> left_hand{};
  std::vector<SubtickMovePb> evidence{};
};

// Owns the recorder and the running command index. Evidence is off unless a test asks for it, and
// `new_subtick_moves` stays null in the commands it builds, so these tests leave the slots'
// subtick lists alone.
struct Harness {
  explicit Harness(bool evidence = false) : recorder(evidence) {}

  void record(const Cmd& c) {
    CMsgServerUserCmd message;
    message.player_slot = c.slot;
    message.cmd_number = 7;
    message.client_tick = 99;
    DecodedCommand d;
    d.tick = c.tick;
    d.command_index = index++;
    // The recorder gets pointers and a span into `message` and `c`, which is enough because they
    // are lent only until `record_decoded_command` returns.
    d.message = &message;
    d.encoding = c.encoding;
    d.buttons = c.buttons ? &*c.buttons : nullptr;
    d.impulse = c.impulse;
    d.weaponselect = c.weaponselect;
    d.mousedx = c.mousedx;
    d.mousedy = c.mousedy;
    d.left_hand_desired = c.left_hand;
    d.subtick_evidence = c.evidence;
    recorder.record_decoded_command(d);
  }
  const InputRecording& rec() const { return recorder.recording(); }
  // `at` throws for a slot without state, so a test fails there instead of reading an empty slot.
  const SlotState& slot(int32_t s = 0) const { return rec().slots.at(s); }
  // "bit:pressed:source" per edge, e.g. "1:f:state".
  std::vector<std::string> edges() const {
    // The edge's ordinal follows a '#', so the first falling state edge of bit 1 reads
    // "1:f:state#0". The list covers the whole recording, not just the last command.
    std::vector<std::string> out;
    for (const ButtonEdge& e : rec().button_edges) {
      out.push_back(std::to_string(e.bit) + (e.pressed ? ":t:" : ":f:") +
                    (e.source == EdgeSource::Subtick ? "subtick" : "state") + "#" + std::to_string(e.edge_ordinal));
    }
    return out;
  }

  CommandRecorder recorder;
  uint64_t index = 0;
};

// A negative slot is treated like a missing one. The command carries buttons and an impulse and
// evidence is on, so the zeros and empty lists below show that nothing after the slot check ran.
TEST(CommandRecorder, CommandWithoutSlotOnlyCounts) {
  for (const std::optional<int32_t> slot : {std::optional<int32_t>(), std::optional<int32_t>(-1)}) {
    SCOPED_TRACE(slot ? "slot -1" : "no slot");
    Harness h(true);
    h.record({.slot = slot, .encoding = CommandEncoding::Full, .buttons = planes(1, 0, 0), .impulse = 5});
    EXPECT_EQ(h.rec().counters.commands_without_player_slot, 1u);
    EXPECT_TRUE(h.rec().slots.empty());
    EXPECT_EQ(h.rec().counters.button_updates, 0u);
    EXPECT_EQ(h.rec().counters.impulse_updates, 0u);
    EXPECT_TRUE(h.rec().raw_evidence.empty());
    EXPECT_TRUE(h.rec().observed_bits.empty());
  }
}

TEST(CommandRecorder, FullAndDeltaButtonStates) {
  Harness h;
  // Full with IN_ATTACK held, then full without buttons: planes zeroed, no statistics added.
  h.record({.encoding = CommandEncoding::Full, .buttons = planes(1, 0, std::nullopt)});
  h.record({.encoding = CommandEncoding::Full});
  EXPECT_EQ(h.slot().buttonstate1, 0u);
  EXPECT_FALSE(h.slot().button_state_present);
  // The code of a bit is its plane 1 value plus twice plane 2 plus four times plane 3. Only the
  // first command gave bit 0 the code 1+0+0 = 1; the buttonless full command added no code at all.
  EXPECT_EQ(h.rec().observed_bits.at(0).state_code_counts[1], 1u);
  // Delta with buttons, then a delta without: the unchanged planes count again, no new edges.
  h.record({.buttons = planes(std::nullopt, 1, std::nullopt)});  // s2 only: DOWN_UP of IN_ATTACK
  h.record({});
  EXPECT_EQ(h.slot().buttonstate2, 1u);
  EXPECT_EQ(h.rec().observed_bits.at(0).state_code_counts[2], 2u);
  // Statistics count commands while edges count transmitted transitions: the repeated code 2
  // raises this to 2, yet the edge list holds one entry.
  EXPECT_EQ(h.rec().observed_bits.at(0).falling_commands, 2u);
  EXPECT_EQ(h.edges(), (std::vector<std::string>{"0:f:state#0"}));
  // Counts only the commands that carried buttons, the first and the third of the four.
  EXPECT_EQ(h.rec().counters.button_updates, 2u);
  EXPECT_EQ(h.slot().button_updates, 2u);
  EXPECT_EQ(h.slot().commands, 4u);
  EXPECT_EQ(h.rec().observed_mask, 1u);
}

TEST(CommandRecorder, EdgesFromStatesAndSubticks) {
  struct Case {
    const char* name;
    Cmd cmd;
    std::vector<std::string> edges;
  };
  // IN_JUMP is bit 1, so its mask is 2: planes (0, 2, 2) give code 0+2+4 = 6 and planes (2, 2, 2)
  // give 1+2+4 = 7, both decoded as three transitions in a row. Mask 0x9 is bits 0 and 3 and mask
  // 0x208 is bits 3 and 9; bit 3 comes before bit 0 in HUD order, so the order of edges isn't that
  // of the raw bits.
  const Case cases[] = {
      {"held button (DOWN) has no edge", {.buttons = planes(1, 0, 0)}, {}},
      {"IN_JUMP code 6", {.buttons = planes(0, 2, 2)}, {"1:f:state#0", "1:t:state#1", "1:f:state#2"}},
      {"IN_JUMP code 7", {.buttons = planes(2, 2, 2)}, {"1:t:state#0", "1:f:state#1", "1:t:state#2"}},
      {"subtick edge replaces the state edge of its bit",
       {.buttons = planes(1, 1, 0), .evidence = {step(1, true, 0.5f)}},
       {"0:t:subtick#0"}},
      {"subtick edges follow the HUD order within a step",
       {.evidence = {step(0x9, true, 0.1f), step(0x9, false, 0.9f)}},
       {"3:t:subtick#0", "0:t:subtick#1", "3:f:subtick#2", "0:f:subtick#3"}},
      {"state edges of HUD bits in HUD order", {.buttons = planes(0, 0x208, 0)}, {"3:f:state#0", "9:f:state#1"}},
      {"step without pressed or button has no edge", {.evidence = {step(1, std::nullopt, 0.2f), step(std::nullopt, true, 0.2f)}},
       {}},
      {"subtick on IN_TURNLEFT has no edge", {.evidence = {step(0x80, true, 0.3f)}}, {}},
      {"state edges only when buttons were carried", {.evidence = {}}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh harness for each case keeps planes and edges of the previous case out of the
    // comparison.
    Harness h;
    h.record(c.cmd);
    EXPECT_EQ(h.edges(), c.edges);
  }
}

TEST(CommandRecorder, BitStatisticsOfStatesAndSubticks) {
  Harness h;
  h.record({.buttons = planes(0, 2, 2)});  // IN_JUMP code 6
  const ObservedBitStats& jump = h.rec().observed_bits.at(1);
  EXPECT_EQ(jump.name, "IN_JUMP");
  EXPECT_EQ(jump.common_binding, "SPACE");
  EXPECT_EQ(jump.state_code_counts[6], 1u);
  EXPECT_EQ(jump.rising_commands, 1u);
  EXPECT_EQ(jump.falling_commands, 1u);

  // The third step names bits 7 and 50 but neither `pressed` nor `when`. Bit 7 has no HUD place,
  // yet it still gets statistics, as does a bit without a known name.
  h.record({.evidence = {step(0x80, true, 0.3f), step(0x80, false, 0.4f), step(0x80 | (uint64_t{1} << 50), std::nullopt, std::nullopt)}});
  const ObservedBitStats& turn = h.rec().observed_bits.at(7);
  EXPECT_EQ(turn.name, "IN_TURNLEFT");
  EXPECT_EQ(turn.subtick_pressed, 1u);
  EXPECT_EQ(turn.subtick_released, 1u);
  EXPECT_EQ(turn.subtick_pressed_missing, 1u);
  EXPECT_EQ(h.rec().observed_bits.at(50).name, "UNKNOWN");
  EXPECT_EQ(h.rec().observed_bits.at(50).common_binding, "");
  // Bit 1 from the planes and bit 7 from the steps make 0x82; bit 50 is added on top.
  EXPECT_EQ(h.rec().observed_mask, 0x82u | (uint64_t{1} << 50));
  const InputCounters& n = h.rec().counters;
  EXPECT_EQ(n.subtick_steps, 3u);
  EXPECT_EQ(n.subtick_button_steps, 3u);
  // Counted once for the step, although its mask holds two bits.
  EXPECT_EQ(n.subtick_pressed_missing, 1u);
  EXPECT_EQ(n.subtick_when_missing, 1u);
  // The later release doesn't take bit 7 out again: the mask remembers that the button was pressed
  // at some point in the tick.
  EXPECT_EQ(h.slot().tick_subtick_pressed_mask, 0x80u);
}

TEST(CommandRecorder, SubtickWhenStatistics) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  Harness one;
  one.record({.evidence = {step(1, true, 0.5f), step(1, false, 0.25f)}});
  EXPECT_EQ(one.rec().counters.subtick_when_out_of_order, 1u);
  EXPECT_EQ(one.rec().subtick_when_min, 0.25f);
  EXPECT_EQ(one.rec().subtick_when_max, 0.5f);

  // The order check starts anew with each command, so 0.25 after 0.5 counts only when both steps
  // belong to the same command, as above.
  Harness two;
  two.record({.evidence = {step(1, true, 0.5f)}});
  two.record({.evidence = {step(1, false, 0.25f)}});
  EXPECT_EQ(two.rec().counters.subtick_when_out_of_order, 0u);

  Harness odd;
  // The first step lacks button and `pressed` and has a NaN time. It counts as without button but
  // not as missing `pressed` a second time over; the other two steps are finite but lie outside 0
  // to 1.
  odd.record({.evidence = {step(std::nullopt, std::nullopt, nan), step(1, true, -0.5f), step(1, false, 1.5f)}});
  const InputCounters& n = odd.rec().counters;
  EXPECT_EQ(n.subtick_when_non_finite, 1u);
  EXPECT_EQ(n.subtick_when_below_zero, 1u);
  EXPECT_EQ(n.subtick_when_above_one, 1u);
  EXPECT_EQ(n.subtick_without_button, 1u);
  EXPECT_EQ(n.subtick_pressed_missing, 1u);
  // Out-of-range values still widen the observed range; only the non-finite one is left out.
  EXPECT_EQ(odd.rec().subtick_when_min, -0.5f);

  Harness none;
  none.record({.evidence = {step(1, true, nan)}});
  EXPECT_FALSE(none.rec().subtick_when_min.has_value());
  ASSERT_EQ(none.rec().button_edges.size(), 1u);
  EXPECT_FALSE(none.rec().button_edges[0].when.has_value());  // a NaN when is no when
}

TEST(CommandRecorder, ImpulseWeaponSelectAndHandedness) {
  Harness h;
  h.record({.impulse = 101, .weaponselect = 0});
  h.record({.weaponselect = 3});
  h.record({});
  h.record({.left_hand = true});  // first value: no change recorded
  h.record({.left_hand = false});
  h.record({.left_hand = false});
  const InputCounters& n = h.rec().counters;
  EXPECT_EQ(n.impulse_updates, 1u);
  // Six commands were recorded up to here, and the impulse of the first is repeated by the five
  // deltas after it, while `impulse_updates` counts only its one transmission.
  ASSERT_EQ(h.rec().impulse_commands.size(), 6u);  // the slot's impulse stays 101 for every delta
  EXPECT_EQ(h.rec().impulse_commands[3].impulse, 101);
  EXPECT_EQ(h.rec().impulse_values.at(101), 6u);
  // The transmitted 0 counts as an update even though it makes no request. Unlike the impulse, the
  // 3 isn't requested again by the deltas that follow.
  EXPECT_EQ(n.weaponselect_updates, 2u);
  ASSERT_EQ(h.rec().weaponselect_requests.size(), 1u);  // 0 is no request
  EXPECT_EQ(h.rec().weaponselect_requests[0].weaponselect, 3);
  EXPECT_EQ(h.rec().weaponselect_requests[0].command.command_index, 1u);
  EXPECT_EQ(h.rec().weaponselect_requests[0].command.cmd_number, 7);
  EXPECT_EQ(h.rec().weaponselect_requests[0].command.client_tick, 99);
  EXPECT_FALSE(h.rec().weaponselect_requests[0].command.server_tick_executed.has_value());
  EXPECT_EQ(h.rec().weaponselect_values.at(3), 1u);
  EXPECT_EQ(n.left_hand_desired_updates, 3u);
  // Of true, false, false only the step from true to false is a change; repeating the same value
  // adds none.
  ASSERT_EQ(h.rec().handedness_changes.size(), 1u);
  EXPECT_TRUE(h.rec().handedness_changes[0].previous_left_hand_desired);
  EXPECT_FALSE(h.rec().handedness_changes[0].left_hand_desired);

  // A full command resets absent values to 0 / false.
  h.record({.encoding = CommandEncoding::Full, .left_hand = true});
  // The absent hand value reads as false here, so this is a change from true. With the false to
  // true of the command before and the earlier one, that makes three.
  h.record({.encoding = CommandEncoding::Full});
  EXPECT_EQ(h.slot().impulse, 0);
  EXPECT_EQ(h.rec().handedness_changes.size(), 3u);
}

TEST(CommandRecorder, MouseSums) {
  Harness h;
  h.record({.tick = 1, .mousedx = 5, .mousedy = -3});
  h.record({.tick = 1, .mousedx = -5, .mousedy = 3});
  h.recorder.flush_all(1);
  EXPECT_TRUE(h.slot().mouse_samples.empty());  // sums of 0 leave no sample
  // A delta keeps the last mouse values, so every later command of the slot adds them again.
  h.record({.tick = 2, .mousedx = 4});
  // Nothing is transmitted, but dx 4 and the dy 3 left from tick 1 are added once more: 4+4 = 8
  // and 3+3 = 6.
  h.record({.tick = 2});
  h.recorder.flush_all(2);
  EXPECT_EQ(h.slot().mouse_samples, (std::vector<MouseSample>{{2, 8, 6}}));
  EXPECT_EQ(h.rec().counters.mouse_updates, 3u);
  EXPECT_EQ(h.rec().counters.mouse_nonzero_commands, 4u);

  Harness big;
  // Three maximal values exceed 32 bits in both directions; the sample is clamped to the int32
  // range instead of wrapping.
  for (int i = 0; i < 3; ++i) big.record({.tick = 3, .mousedx = INT32_MAX, .mousedy = INT32_MIN});
  big.recorder.flush_all(3);
  EXPECT_EQ(big.slot().mouse_samples, (std::vector<MouseSample>{{3, INT32_MAX, INT32_MIN}}));
}

TEST(CommandRecorder, EvidenceRecords) {
  Harness off(false);
  off.record({.buttons = planes(1, 0, 0), .impulse = 2});
  EXPECT_TRUE(off.rec().raw_evidence.empty());

  Harness on(true);
  // Takes command index 0 without leaving evidence, which is why the record below has index 1.
  on.record({});  // carries no input
  EXPECT_TRUE(on.rec().raw_evidence.empty());
  on.record({.buttons = planes(1, std::nullopt, 4), .mousedx = -1, .evidence = {step(std::nullopt, true, 0.5f)}});
  ASSERT_EQ(on.rec().raw_evidence.size(), 1u);
  const RawCommandEvidence& ev = on.rec().raw_evidence[0];
  EXPECT_EQ(ev.command.command_index, 1u);
  ASSERT_TRUE(ev.raw_button_update.has_value());
  EXPECT_EQ(ev.raw_button_update->buttonstate1_hex, "0x0000000000000001");
  EXPECT_FALSE(ev.raw_button_update->buttonstate2_hex.has_value());
  EXPECT_EQ(ev.buttonstate3_hex, "0x0000000000000004");
  // Bit 2 is set only in plane 3, which gives code 4. That code counts as both a press and a
  // release, so the bit is in both masks.
  EXPECT_EQ(ev.rising_mask_hex, "0x0000000000000004");
  EXPECT_EQ(ev.falling_mask_hex, "0x0000000000000004");
  EXPECT_EQ(ev.raw_mousedx_update, -1);
  EXPECT_FALSE(ev.raw_mousedy_update.has_value());
  // The raw update is absent while this field shows the slot's resulting value.
  EXPECT_EQ(ev.mousedy, 0);
  ASSERT_EQ(ev.subtick_updates.size(), 1u);
  EXPECT_FALSE(ev.subtick_updates[0].button_mask_hex.has_value());
  EXPECT_EQ(ev.subtick_updates[0].pressed, true);
}

TEST(SlotState, FlushAndIdentityReset) {
  Harness h;
  h.record({.tick = 1, .buttons = planes(1, 0, 0)});  // IN_ATTACK held
  h.recorder.flush_all(1);
  h.record({.tick = 2});
  h.recorder.flush_all(2);  // same mask: no new change
  h.record({.tick = 3, .buttons = planes(0, 1, 0)});  // released within the tick
  h.recorder.flush_all(3);
  // A change is stored only when the mask differs from the last one, so tick 2 leaves no entry.
  // IN_ATTACK is HUD bit 8, hence 0x100.
  EXPECT_EQ(h.slot().changes, (std::vector<HudChange>{{1, 0x100}, {3, 0}}));

  // A press that only shows as a rising edge or a subtick press still marks its tick; the
  // rising planes of tick 4 persist into the delta of tick 5.
  h.record({.tick = 4, .buttons = planes(0, 1, 1)});
  h.recorder.flush_all(4);
  h.record({.tick = 5, .evidence = {step(0x8, true, 0.5f)}});
  h.recorder.flush_all(5);
  // No command arrived for tick 6, so no press is left to mark it and the mask falls to 0.
  h.recorder.flush_all(6);
  // At tick 5 the persisted rising edge gives 0x100 and the subtick press of bit 3 gives HUD bit
  // 0, together 0x101.
  EXPECT_EQ(h.slot().changes, (std::vector<HudChange>{{1, 0x100}, {3, 0}, {4, 0x100}, {5, 0x101}, {6, 0}}));

  // Identity reset: state cleared, the track drops to 0 at the reset tick; counts stay.
  h.record({.tick = 7, .buttons = planes(1, 0, 0), .impulse = 9, .mousedx = 3});
  h.recorder.flush_all(7);
  ASSERT_TRUE(h.recorder.reset_identity(0, 7));
  EXPECT_EQ(h.slot().changes.back(), (HudChange{7, 0}));
  EXPECT_EQ(h.slot().buttonstate1, 0u);
  EXPECT_EQ(h.slot().impulse, 0);
  EXPECT_FALSE(h.slot().mouse_seen);
  // The commands of ticks 1, 2, 3, 4, 5 and 7; the reset doesn't start the count over.
  EXPECT_EQ(h.slot().commands, 6u);
  EXPECT_FALSE(h.recorder.reset_identity(4, 7));  // no state for that slot

  // A slot without button updates records no changes at all.
  Harness quiet;
  quiet.record({.tick = 1, .impulse = 1});
  quiet.recorder.flush_all(1);
  EXPECT_TRUE(quiet.slot().changes.empty());
}

}  // namespace
}  // namespace dezi::input_command
