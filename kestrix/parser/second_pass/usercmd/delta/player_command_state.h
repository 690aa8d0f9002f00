// Per-player command state of one second-pass segment: the lists a player's delta commands
// edit, kept from message to message.
#pragma once

#include <cstddef>
#include <unordered_map>
#include <vector>

#include "kestrix/parser/second_pass/usercmd/delta/player_key.h"
#include "kestrix/parser/second_pass/usercmd/delta/user_cmd_messages.h"

namespace kestrix::second_pass::usercmd_delta {

// Decoded entries with every field's presence. They own all their data (no views into a
// message), so they outlive the commands that made them.
struct PlayerCommandState {
  std::vector<CsgoInputHistoryEntryPb> input_history;
  std::vector<CSubtickMoveStep> subtick_moves;
};

// Every player's state, created empty on first use and kept until the segment ends (keyed
// by slot, so it survives the player's entities).
class PlayerCommandStates {
 public:
  PlayerCommandState& at(PlayerKey key) { return players_[key]; }
  const PlayerCommandState* find(PlayerKey key) const {
    auto it = players_.find(key);
    return it == players_.end() ? nullptr : &it->second;
  }
  size_t size() const { return players_.size(); }

 private:
  std::unordered_map<PlayerKey, PlayerCommandState> players_;
};

}  // namespace kestrix::second_pass::usercmd_delta
