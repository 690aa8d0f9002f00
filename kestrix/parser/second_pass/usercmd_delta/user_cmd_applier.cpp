/*
 * Decodes a player's user command and brings the input history and sub-tick moves kept for that
 * player up to date. A full command replaces both lists, while a delta command edits them. The
 * outcome points at messages owned by the applier, so it must be read before the next command of
 * the same kind is applied.
 */
#include "kestrix/parser/second_pass/usercmd_delta/user_cmd_applier.h"

#include "kestrix/parser/second_pass/usercmd_delta/delta_merge.h"

namespace kestrix::second_pass::usercmd_delta {

// An empty delta field counts as no delta, and a command with neither field goes on as a full
// command with no bytes.
CommandOutcome UserCmdApplier::apply(const CMsgServerUserCmd& command, PlayerCommandState& state) {
  if (command.delta_data && !command.delta_data->empty()) return apply_delta(command.delta_data->bytes(), state);
  return apply_full(command.data ? command.data->bytes() : std::span<const uint8_t>(), state);
}

CommandOutcome UserCmdApplier::apply_full(std::span<const uint8_t> data, PlayerCommandState& state) {
  CommandOutcome out;
  out.path = CommandPath::Full;
  // The history buffer goes back and forth between the state and the decoded command, so
  // a player's full commands reuse its capacity.
  std::vector<CsgoInputHistoryEntryPb> history = std::move(full_.input_history);
  history.clear();
  full_ = {};
  full_.input_history = std::move(history);
  // Nothing in the state has changed yet, so a command that fails to decode leaves the player's
  // lists intact.
  if (!merge(full_, data)) return out;
  out.decoded = true;
  out.full = &full_;
  // After the swaps full_ holds the player's previous lists, so the new ones must be read from the
  // state and not through out.full.
  state.input_history.swap(full_.input_history);
  out.history_changed = true;
  if (full_.base) {
    state.subtick_moves.swap(full_.base->subtick_moves);
  } else {
    state.subtick_moves.clear();
  }
  out.subtick_moves = state.subtick_moves;
  return out;
}

CommandOutcome UserCmdApplier::apply_delta(std::span<const uint8_t> delta_data, PlayerCommandState& state) {
  CommandOutcome out;
  out.path = CommandPath::Delta;
  delta_ = {};
  if (!merge(delta_, delta_data)) return out;
  out.decoded = true;
  out.delta = &delta_;

  // The history is edited before the base is checked, so a delta without a base still updates it.
  // A malformed history edit does not stop the sub-tick edit.
  if (history_delta_.apply(state.input_history, delta_.input_history_delta, &merge_input_history_entries)) {
    out.history_edit = ListEdit::Applied;
    out.history_changed = history_delta_.changed();
  } else {
    out.history_edit = ListEdit::Malformed;
  }
  if (!delta_.base) return out;

  if (subtick_delta_.apply(state.subtick_moves, delta_.base->subtick_moves_delta, &merge_subtick_move)) {
    out.subtick_edit = ListEdit::Applied;
    // Only the entries named by this edit are reported; the player's whole list stays in the
    // state.
    edited_moves_.clear();
    for (const auto& edited : subtick_delta_.pending()) edited_moves_.push_back(edited.entry);
    out.subtick_moves = edited_moves_;
  } else {
    // The edit is dropped whole; the player keeps the old list, and that list is reported.
    out.subtick_edit = ListEdit::Malformed;
    out.subtick_moves = state.subtick_moves;
  }
  return out;
}

}  // namespace kestrix::second_pass::usercmd_delta
