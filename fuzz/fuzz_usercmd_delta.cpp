// Runs arbitrary bytes through the user-command decoders as a sequence of one player's
// commands (each: a flag byte, full or delta, a 2-byte length, the bytes) and checks what
// a malformed command or list edit must leave alone: a command that does not decode
// changes nothing, a malformed list edit keeps that list as it was, no list grows past the
// length bound. The same bytes are then tried as a whole user-commands message.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "kestrix/parser/second_pass/usercmd/delta/delta_merge.h"
#include "kestrix/parser/second_pass/usercmd/delta/user_cmd_applier.h"
#include "tessel/proto/wire/encoder.h"
#include "tessel/usercmd/list_delta.h"

namespace {

using namespace kestrix::second_pass::usercmd_delta;

template <class Entry>
std::vector<std::vector<uint8_t>> encoded(const std::vector<Entry>& list) {
  std::vector<std::vector<uint8_t>> out;
  for (const Entry& e : list) out.push_back(tessel::proto::encode(e));
  return out;
}

void check(bool holds) {
  if (!holds) __builtin_trap();
}

void apply_checked(UserCmdApplier& applier, const CMsgServerUserCmd& command, PlayerCommandState& state) {
  const auto history_before = encoded(state.input_history);
  const auto moves_before = encoded(state.subtick_moves);
  const size_t history_length = state.input_history.size(), moves_length = state.subtick_moves.size();
  const CommandOutcome out = applier.apply(command, state);
  const bool history_kept = encoded(state.input_history) == history_before;
  const bool moves_kept = encoded(state.subtick_moves) == moves_before;
  if (!out.decoded) check(history_kept && moves_kept);
  if (out.history_edit == ListEdit::Malformed) check(history_kept && !out.history_changed);
  if (out.subtick_edit == ListEdit::Malformed) check(moves_kept);
  if (out.path == CommandPath::Delta) {
    check(state.input_history.size() <= std::max<size_t>(history_length, tessel::usercmd::kMaxListDeltaLength));
    check(state.subtick_moves.size() <= std::max<size_t>(moves_length, tessel::usercmd::kMaxListDeltaLength));
    if (out.subtick_edit == ListEdit::Untouched) check(moves_kept);
    if (out.history_edit == ListEdit::Applied && !out.history_changed) check(history_kept);
  }
  check(out.has_base() || out.subtick_moves.empty());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  UserCmdApplier applier;
  PlayerCommandState state;
  std::span<const uint8_t> rest(data, size);
  while (rest.size() >= 3) {
    const bool delta = (rest[0] & 1) != 0;
    const size_t length = std::min<size_t>(rest.size() - 3, rest[1] | size_t{rest[2]} << 8);
    const std::span<const uint8_t> bytes = rest.subspan(3, length);
    rest = rest.subspan(3 + length);
    CMsgServerUserCmd command;
    auto& field = delta ? command.delta_data : command.data;
    field = tessel::proto::wire::ProtoBytes::borrow(bytes);
    apply_checked(applier, command, state);
  }

  CsvcMsgUserCommands message;
  if (decode_user_commands(std::span<const uint8_t>(data, size), message)) {
    PlayerCommandStates states;
    for (const CMsgServerUserCmd& command : message.commands) {
      apply_checked(applier, command, states.at(PlayerKey::of_slot(command.player_slot)));
    }
  }
  return 0;
}
