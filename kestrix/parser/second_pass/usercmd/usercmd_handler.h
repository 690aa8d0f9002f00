// The user-command messages of the second pass: each CsvcMsgUserCommands is decoded, every
// command is applied to its player's command state (full commands replace the input history
// and sub-tick moves, delta commands edit them), and a command with a base stores the
// "usercmd_" props on its player's pawn. Called only while a "usercmd_" prop is wanted.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <unordered_map>

#include "kestrix/parser/second_pass/usercmd/delta/player_command_state.h"
#include "kestrix/parser/second_pass/usercmd/delta/user_cmd_applier.h"
#include "kestrix/parser/second_pass/usercmd/usercmd_props.h"
#include "kestrix/parser/second_pass/values/variant.h"

namespace kestrix::second_pass {

struct SecondPassParser;

// The user-command state of one segment (a segment starts with none).
struct UserCmdState {
  usercmd_delta::PlayerCommandStates players;
  // Each player's input history as the prop value, made on first use after the history
  // changed and handed out by reference until the next change.
  std::unordered_map<usercmd_delta::PlayerKey, SharedList<InputHistory>> shared_histories;
  // Receives the changes of the scalar props (none: the segment's sparse scalar columns when
  // it has them, else nothing listens).
  ScalarChangeSink* scalar_changes = nullptr;
  // Reused from message to message.
  usercmd_delta::UserCmdApplier applier;
  usercmd_delta::CsvcMsgUserCommands message;
};

// Applies one message's commands in order. Never fails: a message that does not decode
// changes nothing; a command that does not decode is skipped, the later ones still apply; a
// command whose pawn is not found stores nothing (its list edits still apply).
void apply_user_commands(SecondPassParser& parser, std::span<const uint8_t> payload);

// The pawn entity index a delta command of player `key` names: the base's handle unless it
// is absent or 0xFFFFFF, else the controller's pawn handle, else the first player record of
// that controller. Nothing when none of them gives an index. The entity need not exist.
std::optional<uint32_t> delta_command_pawn(const SecondPassParser& parser, usercmd_delta::PlayerKey key,
                                           std::optional<uint32_t> pawn_handle);

}  // namespace kestrix::second_pass
