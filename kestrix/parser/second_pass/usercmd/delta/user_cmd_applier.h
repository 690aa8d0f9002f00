// Applies one recorded user command to its player's command state: a full command replaces
// the player's input history and sub-tick moves, a delta command edits them. What the
// command stores on the player's pawn is up to the caller, from the decoded message and
// the outcome handed back.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "kestrix/parser/second_pass/usercmd/delta/player_command_state.h"
#include "kestrix/parser/second_pass/usercmd/delta/user_cmd_messages.h"
#include "tessel/usercmd/list_delta.h"

namespace kestrix::second_pass::usercmd_delta {

// A command with `delta_data` present and not empty is a delta; every other one is full
// (an absent `data` decodes as the empty command).
enum class CommandPath : uint8_t { Full, Delta };

// What became of one of the player's lists.
enum class ListEdit : uint8_t {
  Untouched,  // not edited: a full command, a failed decode, or a delta without base (sub-tick)
  Applied,    // every element applied (possibly none)
  Malformed,  // an element was malformed: the list kept its old entries
};

// Valid until the next apply(); `subtick_moves` may view the player's state, so it is
// valid only while that state is not changed either.
struct CommandOutcome {
  CommandPath path = CommandPath::Full;
  // False when the command did not decode: it changed nothing and stores nothing. The
  // message's later commands still apply.
  bool decoded = false;
  ListEdit history_edit = ListEdit::Untouched;
  ListEdit subtick_edit = ListEdit::Untouched;
  // The player's input history changed (replaced, resized or an entry written): a shared
  // history made from the old state is stale.
  bool history_changed = false;
  // The decoded message of the command's path (null when it did not decode). A full
  // command's input_history and base.subtick_moves have moved into the player's state.
  const CsgoUserCmdPb* full = nullptr;
  const DeltaCsgoUserCmdPb* delta = nullptr;
  // The sub-tick moves the command reports: a full command's every move; a delta's edited
  // moves in first-edit order; after a malformed sub-tick edit, the list it kept. Empty
  // when there are none.
  std::span<const CSubtickMoveStep> subtick_moves;

  // Whether the decoded command carries a base (and so stores props).
  bool has_base() const {
    return full != nullptr ? full->base.has_value() : delta != nullptr && delta->base.has_value();
  }
};

// Reusable: keeps its decoded messages and edit buffers from command to command.
class UserCmdApplier {
 public:
  // Applies `command` to `state` (the state of PlayerKey::of_slot(command.player_slot)):
  // decode() then apply_decoded(). Views in the outcome's messages borrow from the
  // command's bytes.
  CommandOutcome apply(const CMsgServerUserCmd& command, PlayerCommandState& state);

  // The two steps apart, for callers that time decoding and applying separately.
  // decode() reads the command's payload into the reused message of its path; false when
  // it does not decode. apply_decoded() applies what the last decode() read; after a
  // failed decode it changes nothing and reports the command as not decoded.
  bool decode(const CMsgServerUserCmd& command);
  CommandOutcome apply_decoded(PlayerCommandState& state);

 private:
  void apply_full(PlayerCommandState& state, CommandOutcome& out);
  void apply_delta(PlayerCommandState& state, CommandOutcome& out);

  CommandPath path_ = CommandPath::Full;
  bool decoded_ = false;
  CsgoUserCmdPb full_;
  DeltaCsgoUserCmdPb delta_;
  tessel::usercmd::ListDelta<CsgoInputHistoryEntryPb> history_delta_;
  tessel::usercmd::ListDelta<CSubtickMoveStep> subtick_delta_;
  std::vector<CSubtickMoveStep> edited_moves_;
};

}  // namespace kestrix::second_pass::usercmd_delta
