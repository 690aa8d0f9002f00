// Test support for the user-command props: the builder demo with two players' full and
// delta commands, and the reference reading of a recording's host commands by the input-track
// extraction and the demo library.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "kestrix/parser/second_pass/values/variant.h"
#include "tests/support/demo_builder/demo_builder.h"

namespace kestrix::second_pass {

// Two players' commands each tick from tick 2: slot 0 sends a full command naming its pawn
// every third tick and deltas naming it in between (forward move only on even ticks); slot 1
// sends deltas whose pawn handle is 0xFFFFFF, so only its controller names its pawn.
vantora::testing::DemoScript two_player_commands();
std::vector<uint8_t> built(const vantora::testing::DemoScript& script);
// Slot 0's forward move after the commands of ticks 2..t.
std::optional<float> slot0_forward(uint32_t t);
// Slot 1's forward move and first button state after the commands of ticks 2..t.
float slot1_forward(uint32_t t);
uint64_t slot1_buttons(uint32_t t);

// The host's five props at one packet-entities message, from the extraction's slot state
// (buttons, weapon selection, sub-tick moves) and the demo library's decoding of the full
// commands (forward move, view pitch).
struct HostSample {
  std::optional<uint64_t> buttons1;
  std::optional<int32_t> weapon_select;
  std::optional<float> forward;
  std::optional<float> pitch;
  std::vector<UserCmdSubtickMove> moves;
  bool any = false;
  uint32_t tick = 0;  // not compared
  friend bool operator==(const HostSample& a, const HostSample& b) {
    return a.buttons1 == b.buttons1 && a.weapon_select == b.weapon_select && a.forward == b.forward &&
           a.pitch == b.pitch && a.moves == b.moves && a.any == b.any;
  }
};
std::string describe(const HostSample& s);

// The reference walk over the recording's packets.
struct Reference {
  std::vector<HostSample> samples;  // one per packet-entities message of a packet frame, with its frame's tick
  std::optional<int32_t> host;      // the one slot whose commands the recording holds
  uint64_t delta_commands = 0;
};
// Throws when a message does not decode or a second player's commands appear.
Reference reference_walk(const std::string& path);

inline const std::vector<std::string> kHostProps = {"usercmd_buttonstate_1", "usercmd_forward_move",
                                                    "usercmd_viewangle_x", "usercmd_weapon_select",
                                                    "usercmd_subtick_moves"};

}  // namespace kestrix::second_pass
