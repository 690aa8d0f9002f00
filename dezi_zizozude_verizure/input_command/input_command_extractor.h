// InputCommandExtractor: a read-only demo-writer plug-in that collects every player's user
// commands (svc_UserCmds) and identities ("userinfo") into an InputRecording.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "dezi_zizozude_verizure/input_command/command_recorder.h"
#include "dezi_zizozude_verizure/input_command/subtick_delta.h"
#include "tessel/parser/demo/writer/rewriter.h"
#include "tessel/proto/messages/server_messages.h"
#include "tessel/proto/messages/user_cmd_delta_messages.h"
#include "tessel/proto/messages/user_cmd_full_messages.h"

namespace dezi::input_command {

inline constexpr size_t kMaxSubtickErrorSamples = 8;
inline constexpr uint32_t kNoTick = 0xFFFFFFFFu;

struct PlayerIdentity {
  uint64_t xuid = 0;
  uint64_t steamid = 0;
  std::string name;
  friend bool operator==(const PlayerIdentity&, const PlayerIdentity&) = default;
};

class InputCommandExtractor final : public tessel::parser::demo::writer::DemoRewriter {
 public:
  using RewriteAction = tessel::parser::demo::writer::RewriteAction;
  using RewriteInterests = tessel::parser::demo::writer::RewriteInterests;

  explicit InputCommandExtractor(bool include_evidence) : recorder_(include_evidence) {}

  // PACKET_MESSAGE | STRING_TABLE_ENTRIES (18).
  RewriteInterests interests() const override;
  // svc_UserCmds are read; every message is kept unchanged.
  tessel::Result<RewriteAction> rewrite_packet_message(const tessel::parser::Context& ctx, uint32_t tick,
                                                       uint32_t message_type,
                                                       std::span<const uint8_t> message) override;
  // "userinfo" entries update identities; the entry is kept unchanged.
  tessel::Status rewrite_string_table_entry(const tessel::parser::Context& ctx, uint32_t tick,
                                            std::string_view table_name,
                                            tessel::string_table::StringTableEntryUpdate& update) override;

  // One svc_UserCmds message at tick `tick`. Fails only when the message does not decode;
  // malformed single commands are counted and skipped.
  tessel::Status handle_user_commands(uint32_t tick, std::span<const uint8_t> message);
  // One "userinfo" entry value for player slot `slot`; undecodable values are ignored.
  void handle_userinfo(uint32_t tick, int32_t slot, std::span<const uint8_t> value);

  // Closes the last tick (once, however often it is called) and hands the recording over.
  InputRecording finish();

  std::optional<uint32_t> last_tick() const { return last_tick_; }
  const InputRecording& recording() const { return recorder_.recording(); }
  const std::map<int32_t, PlayerIdentity>& identities() const { return identities_; }

 private:
  void handle_command(uint32_t tick, uint64_t index, const tessel::proto::CMsgServerUserCmd& command);
  void handle_full(uint32_t tick, uint64_t index, const tessel::proto::CMsgServerUserCmd& command);
  void handle_delta(uint32_t tick, uint64_t index, const tessel::proto::CMsgServerUserCmd& command);

  CommandRecorder recorder_;
  std::optional<uint32_t> last_tick_;
  bool finished_ = false;
  std::map<int32_t, PlayerIdentity> identities_;

  // Decoding buffers, reused from message to message.
  tessel::proto::CSvcMsgUserCommands message_;
  tessel::proto::FullCsgoUserCmdPb full_;
  tessel::proto::DeltaCsgoUserCmdPb delta_;
  std::vector<uint8_t> sanitized_;
  SubtickDeltaDecoder subtick_decoder_;
  std::vector<SubtickMovePb> new_moves_;
  std::vector<SubtickMovePb> evidence_;
};

}  // namespace dezi::input_command
