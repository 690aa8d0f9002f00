// Test helpers: encoded svc_UserCmds messages made of full commands (from records) and
// delta commands (from raw delta bytes).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "tessel/proto/messages/server_messages.h"
#include "tessel/proto/messages/user_cmd_full_messages.h"
#include "tessel/proto/wire/encoder.h"

namespace dezi::input_command::testing {

inline std::string as_string(const std::vector<uint8_t>& bytes) { return std::string(bytes.begin(), bytes.end()); }

// One command of the message. An empty optional leaves its field out of the encoding, so a test
// can build a command without a slot, or with neither kind of data; both kinds may also be set
// together.
struct CommandSpec {
  std::optional<int32_t> slot = 0;
  std::optional<std::vector<uint8_t>> data{};        // full command bytes
  std::optional<std::vector<uint8_t>> delta_data{};  // delta command bytes
  int32_t cmd_number = 1;
};

// Encodes one entry per spec, in the order given. Data that is present but empty is still
// assigned, as an empty string, unlike data that is absent.
inline std::vector<uint8_t> user_commands(const std::vector<CommandSpec>& specs) {
  tessel::proto::CSvcMsgUserCommands message;
  for (const CommandSpec& s : specs) {
    tessel::proto::CMsgServerUserCmd& c = message.commands.emplace_back();
    c.player_slot = s.slot;
    c.cmd_number = s.cmd_number;
    if (s.data) c.data = as_string(*s.data);
    if (s.delta_data) c.delta_data = as_string(*s.delta_data);
  }
  return tessel::proto::encode(message);
}

inline std::vector<uint8_t> full_command(std::optional<tessel::proto::ButtonsPb> buttons,
                                         std::vector<tessel::proto::SubtickMovePb> moves = {},
                                         std::optional<int32_t> weaponselect = std::nullopt) {
  tessel::proto::FullCsgoUserCmdPb cmd;
  // The base is created even when no argument is given, so a full command from this helper has
  // one, with the buttons and weaponselect absent unless passed.
  auto& base = cmd.base.emplace();
  base.buttons_pb = buttons;
  base.subtick_moves = std::move(moves);
  base.weaponselect = weaponselect;
  return tessel::proto::encode(cmd);
}

}  // namespace dezi::input_command::testing
