/*
 * Picks a command's path from delta_data, merges the payload into the applier's own message for
 * that path, then swaps or edits the player's lists. decode() leaves the path, a one-shot success
 * flag and the message in members, and apply_decoded() acts on what it finds there, so they run in
 * that order. The outcome points into those members and into the player's state.
 */
#include "kestrix/parser/second_pass/usercmd/delta/user_cmd_applier.h"

#include "kestrix/parser/second_pass/usercmd/delta/delta_merge.h"

namespace kestrix::second_pass::usercmd_delta {

CommandOutcome UserCmdApplier::apply(const CMsgServerUserCmd& command, PlayerCommandState& state) {
  decode(command);
  return apply_decoded(state);
}

bool UserCmdApplier::decode(const CMsgServerUserCmd& command) {
  if (command.delta_data && !command.delta_data->empty()) {
    path_ = CommandPath::Delta;
    delta_ = {};
    decoded_ = merge(delta_, command.delta_data->bytes());
    return decoded_;
  }
  path_ = CommandPath::Full;
  // The history buffer goes back and forth between the state and the decoded command, so
  // a player's full commands reuse its capacity.
  std::vector<CsgoInputHistoryEntryPb> history = std::move(full_.input_history);
  // After an earlier swap this buffer holds some player's old entries, and an absent payload adds
  // none, so without the clear they would become this player's history.
  history.clear();
  full_ = {};
  full_.input_history = std::move(history);
  decoded_ = merge(full_, command.data ? command.data->bytes() : std::span<const uint8_t>());
  return decoded_;
}

CommandOutcome UserCmdApplier::apply_decoded(PlayerCommandState& state) {
  CommandOutcome out;
  out.path = path_;
  if (!decoded_) return out;
  // A full command leaves the player's previous lists in full_, so a second run would swap them
  // back in.
  decoded_ = false;  // a decoded command applies once
  out.decoded = true;
  if (path_ == CommandPath::Full) {
    apply_full(state, out);
  } else {
    apply_delta(state, out);
  }
  return out;
}

void UserCmdApplier::apply_full(PlayerCommandState& state, CommandOutcome& out) {
  out.full = &full_;
  state.input_history.swap(full_.input_history);
  out.history_changed = true;
  if (full_.base) {
    state.subtick_moves.swap(full_.base->subtick_moves);
  } else {
    state.subtick_moves.clear();
  }
  out.subtick_moves = state.subtick_moves;
}

void UserCmdApplier::apply_delta(PlayerCommandState& state, CommandOutcome& out) {
  out.delta = &delta_;
  if (history_delta_.apply(state.input_history, delta_.input_history_delta, &merge_input_history_entries)) {
    out.history_edit = ListEdit::Applied;
    out.history_changed = history_delta_.changed();
  } else {
    out.history_edit = ListEdit::Malformed;
  }
  if (!delta_.base) return;

  if (subtick_delta_.apply(state.subtick_moves, delta_.base->subtick_moves_delta, &merge_subtick_move)) {
    out.subtick_edit = ListEdit::Applied;
    edited_moves_.clear();
    // A delta that writes only index 1 of a two-move list reports that one move, not both.
    for (const auto& edited : subtick_delta_.pending()) edited_moves_.push_back(edited.entry);
    out.subtick_moves = edited_moves_;
  } else {
    // The edit is dropped whole; the player keeps the old list, and that list is reported.
    out.subtick_edit = ListEdit::Malformed;
    out.subtick_moves = state.subtick_moves;
  }
}

}  // namespace kestrix::second_pass::usercmd_delta
