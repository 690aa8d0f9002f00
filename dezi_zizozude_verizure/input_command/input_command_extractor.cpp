/*
 * Picks user commands and player identities out of the demo stream and passes them to the
 * recorder, leaving the stream itself unchanged. Commands are decoded as full or delta messages
 * into reused member buffers and handed over as a `DecodedCommand` that points into them. A
 * message with a new tick first closes the previous one, and `finish()` closes the last. Failures
 * inside one command are counted and the run goes on; a message that can't be decoded as a whole
 * stops it.
 */
#include "dezi_zizozude_verizure/input_command/input_command_extractor.h"

#include "dezi_zizozude_verizure/input_command/track_encoding.h"
#include "dezi_zizozude_verizure/input_command/user_cmd_sanitizer.h"
#include "tessel/proto/messages/network_base_messages.h"
#include "tessel/proto/wire/decoder.h"

namespace dezi::input_command {
namespace {

using tessel::proto::CMsgServerUserCmd;

// Present but empty bytes count as absent.
bool has_bytes(const std::optional<tessel::proto::wire::ProtoBytes>& b) { return b && !b->empty(); }

}  // namespace

InputCommandExtractor::RewriteInterests InputCommandExtractor::interests() const {
  return RewriteInterests::PACKET_MESSAGE | RewriteInterests::STRING_TABLE_ENTRIES;
}

tessel::Result<InputCommandExtractor::RewriteAction> InputCommandExtractor::rewrite_packet_message(
    const tessel::parser::Context&, uint32_t tick, uint32_t message_type, std::span<const uint8_t> message) {
  if (message_type == tessel::proto::svc_UserCmds) VANTORA_TRY(handle_user_commands(tick, message));
  return RewriteAction::keep();
}

tessel::Status InputCommandExtractor::rewrite_string_table_entry(const tessel::parser::Context&, uint32_t tick,
                                                                 std::string_view table_name,
                                                                 tessel::string_table::StringTableEntryUpdate& update) {
  if (table_name == "userinfo" && update.value) handle_userinfo(tick, update.index, *update.value);
  return tessel::ok();
}

tessel::Status InputCommandExtractor::handle_user_commands(uint32_t tick, std::span<const uint8_t> message) {
  // Must come before any command of the new tick is recorded, or its presses would be counted into
  // the previous tick's mask. Several messages of one tick share a single flush.
  if (last_tick_ && *last_tick_ != tick) recorder_.flush_all(*last_tick_);
  last_tick_ = tick;
  VANTORA_TRY(tessel::proto::decode(message, message_));
  ++recorder_.recording().counters.svc_usercmd_messages;
  for (size_t i = 0; i < message_.commands.size(); ++i) handle_command(tick, i, message_.commands[i]);
  return tessel::ok();
}

void InputCommandExtractor::handle_command(uint32_t tick, uint64_t index, const CMsgServerUserCmd& command) {
  InputCounters& n = recorder_.recording().counters;
  ++n.commands;
  // Full data takes precedence when a command carries both kinds.
  if (has_bytes(command.data)) {
    ++n.full_commands;
    handle_full(tick, index, command);
  } else if (!has_bytes(command.delta_data)) {
    ++n.empty_commands;
  } else {
    ++n.delta_commands;
    handle_delta(tick, index, command);
  }
}

void InputCommandExtractor::handle_full(uint32_t tick, uint64_t index, const CMsgServerUserCmd& command) {
  if (!tessel::proto::decode(command.data->bytes(), full_).has_value()) {
    ++recorder_.recording().counters.full_decode_errors;
    return;
  }
  // A full command without a base is recorded as one with all base fields absent, so it still
  // resets the slot's values.
  static const tessel::proto::FullBaseUserCmdPb kAbsentBase;
  const auto& base = full_.base ? *full_.base : kAbsentBase;
  // After the previous call this buffer may hold a slot's old list, because the recorder swaps
  // lists instead of copying them.
  new_moves_.clear();
  for (const SubtickMovePb& step : base.subtick_moves) new_moves_.push_back(plain_subtick_move(step));
  DecodedCommand c;
  c.tick = tick;
  c.command_index = index;
  c.message = &command;
  c.encoding = CommandEncoding::Full;
  c.buttons = base.buttons_pb ? &*base.buttons_pb : nullptr;
  c.impulse = base.impulse;
  c.weaponselect = base.weaponselect;
  c.mousedx = base.mousedx;
  c.mousedy = base.mousedy;
  c.left_hand_desired = full_.left_hand_desired;
  c.subtick_evidence = base.subtick_moves;
  c.new_subtick_moves = &new_moves_;
  recorder_.record_decoded_command(c);
}

void InputCommandExtractor::handle_delta(uint32_t tick, uint64_t index, const CMsgServerUserCmd& command) {
  InputRecording& rec = recorder_.recording();
  sanitized_.clear();
  // On failure the command is dropped and the slot keeps its state; the same holds for the decode
  // below.
  if (!sanitize_delta_message(command.delta_data->bytes(), DeltaLevel::CsgoUserCmd, sanitized_)) {
    ++rec.counters.delta_sanitize_errors;
    return;
  }
  if (!tessel::proto::decode(std::span<const uint8_t>(sanitized_), delta_).has_value()) {
    ++rec.counters.delta_decode_errors;
    return;
  }
  DecodedCommand c;
  c.tick = tick;
  c.command_index = index;
  c.message = &command;
  c.encoding = CommandEncoding::Delta;
  c.left_hand_desired = delta_.left_hand_desired;
  if (delta_.base) {
    const auto& base = *delta_.base;
    // -1 has no slot state, so the subtick delta starts from an empty list and the recorder counts
    // the command as one without a slot.
    const int32_t slot = command.player_slot.value_or(-1);
    if (subtick_decoder_.decode(recorder_.current_subtick_moves(slot), base.subtick_moves_delta, new_moves_,
                                evidence_)) {
      c.new_subtick_moves = &new_moves_;
      c.subtick_evidence = evidence_;
    } else {
      // Only the subtick part is lost: `new_subtick_moves` stays null, which keeps the slot's
      // list, and buttons, mouse and the rest are still recorded.
      ++rec.counters.subtick_decode_errors;
      if (rec.subtick_decode_error_samples.size() < kMaxSubtickErrorSamples) {
        SubtickDecodeErrorSample sample{tick, slot, {}};
        for (const auto& p : base.subtick_moves_delta) sample.payloads_hex.push_back(hex_sample(p.bytes()));
        rec.subtick_decode_error_samples.push_back(std::move(sample));
      }
    }
    c.buttons = base.buttons_pb ? &*base.buttons_pb : nullptr;
    c.impulse = base.impulse;
    c.weaponselect = base.weaponselect;
    c.mousedx = base.mousedx;
    c.mousedy = base.mousedy;
    c.raw_payloads = base.subtick_moves_delta;
  }
  // Also reached without a base, since the command still counts for its slot and repeats the
  // values held there.
  recorder_.record_decoded_command(c);
}

void InputCommandExtractor::handle_userinfo(uint32_t tick, int32_t slot, std::span<const uint8_t> value) {
  tessel::proto::CMsgPlayerInfo info;
  if (!tessel::proto::decode(value, info).has_value()) return;
  PlayerIdentity identity{info.xuid.value_or(0), info.steamid.value_or(0), info.name ? info.name->str() : std::string()};
  // Entries that arrive without a tick are dated to tick 0.
  const uint32_t demo_tick = tick == kNoTick ? 0 : tick;
  auto it = identities_.find(slot);
  if (it != identities_.end()) {
    if (it->second == identity) return;
    // A new xuid or steamid means another player has the slot, so the input held there must not
    // carry over. A mere name change is listed as an update but keeps the state.
    if (it->second.xuid != identity.xuid || it->second.steamid != identity.steamid) {
      recorder_.reset_identity(slot, demo_tick);
    }
  }
  recorder_.recording().player_identity_updates.push_back(
      {demo_tick, slot, identity.xuid, identity.steamid, identity.name});
  identities_[slot] = std::move(identity);
}

InputRecording InputCommandExtractor::finish() {
  // `last_tick_` is empty when no user command message was seen. The flag keeps a second call from
  // flushing again, but the recording has been moved out by then.
  if (!finished_ && last_tick_) recorder_.flush_all(*last_tick_);
  finished_ = true;
  return std::move(recorder_.recording());
}

}  // namespace dezi::input_command
