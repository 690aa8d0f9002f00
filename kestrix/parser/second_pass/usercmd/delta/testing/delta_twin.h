// Test and benchmark support: turns the full commands of a user-commands message into
// delta commands against each player's previous command, so recordings that carry only
// full commands also drive the delta path. Sub-tick moves become list-delta edits of the
// moves that changed (the list only grows, so later commands leave unedited moves behind),
// zero values reset markers.
#pragma once

#include <cmath>
#include <cstdint>
#include <map>
#include <span>
#include <string_view>
#include <vector>

#include "kestrix/parser/second_pass/usercmd/delta/user_cmd_messages.h"
#include "tessel/proto/wire/decoder.h"
#include "tessel/proto/wire/encoder.h"
#include "tessel/proto/wire/testing/wire_builder.h"

namespace kestrix::second_pass::usercmd_delta::testing {

class DeltaTwinEncoder {
 public:
  // The twin of one encoded CsvcMsgUserCommands; none when it does not decode. Commands
  // without a decodable full command keep only their slot and number.
  std::optional<std::vector<uint8_t>> twin(std::span<const uint8_t> payload) {
    CsvcMsgUserCommands original;
    if (!tessel::proto::decode(payload, original).has_value()) return std::nullopt;
    CsvcMsgUserCommands twin;
    std::vector<std::vector<uint8_t>> storage;
    storage.reserve(original.commands.size());
    for (const CMsgServerUserCmd& command : original.commands) {
      CMsgServerUserCmd& out = twin.commands.emplace_back();
      out.player_slot = command.player_slot;
      out.cmd_number = command.cmd_number;
      CsgoUserCmdPb full;
      if (!command.data || !tessel::proto::decode(command.data->bytes(), full).has_value()) continue;
      storage.push_back(as_delta(full, previous_moves_[command.player_slot.value_or(-1)]));
      out.delta_data = tessel::proto::wire::ProtoBytes::borrow(std::span<const uint8_t>(storage.back()));
      ++twinned_;
    }
    return tessel::proto::encode(twin);
  }

  // Commands turned into deltas so far.
  uint64_t twinned() const { return twinned_; }

 private:
  using Builder = tessel::proto::wire::testing::WireBuilder;

  static void put_float(Builder& b, uint32_t field, const std::optional<float>& v) {
    if (!v) return;
    if (*v == 0.0f && !std::signbit(*v)) b.varint(field << 3 | 7);
    else b.floating(field, *v);
  }
  static void put_int(Builder& b, uint32_t field, const std::optional<int32_t>& v) {
    if (!v) return;
    if (*v == 0) b.varint(field << 3 | 7);
    else b.uint(field, static_cast<uint64_t>(int64_t{*v}));
  }
  static CSubtickMoveStep plain(const CSubtickMoveStep& m) {
    CSubtickMoveStep out = m;
    out.unknown_fields.clear();
    return out;
  }
  // A move in standard form, its positive zeros as reset markers after it.
  static std::vector<uint8_t> move_bytes(const CSubtickMoveStep& m) {
    CSubtickMoveStep standard = plain(m);
    std::vector<uint8_t> markers;
    auto zero_to_marker = [&markers](std::optional<float>& v, uint8_t field) {
      if (v && *v == 0.0f && !std::signbit(*v)) {
        v.reset();
        markers.push_back(static_cast<uint8_t>(field << 3 | 7));
      }
    };
    zero_to_marker(standard.when, 3);
    zero_to_marker(standard.analog_forward_delta, 4);
    zero_to_marker(standard.analog_left_delta, 5);
    zero_to_marker(standard.pitch_delta, 8);
    zero_to_marker(standard.yaw_delta, 9);
    std::vector<uint8_t> out = tessel::proto::encode(standard);
    out.insert(out.end(), markers.begin(), markers.end());
    return out;
  }

  static std::vector<uint8_t> as_delta(const CsgoUserCmdPb& full, std::vector<CSubtickMoveStep>& previous) {
    Builder cmd;
    if (full.base) {
      const CBaseUserCmdPb& base = *full.base;
      Builder b;
      if (base.buttons_pb) {
        Builder buttons;
        for (uint32_t i = 1; i <= 3; ++i) {
          const auto& plane = i == 1 ? base.buttons_pb->buttonstate1 : i == 2 ? base.buttons_pb->buttonstate2
                                                                              : base.buttons_pb->buttonstate3;
          if (plane && *plane == 0) buttons.varint(i << 3 | 7);
          else if (plane) buttons.uint(i, *plane);
        }
        b.message(3, buttons);
      }
      put_int(b, 8, base.impulse);
      put_int(b, 9, base.weaponselect);
      put_int(b, 11, base.mousedx);
      put_int(b, 12, base.mousedy);
      // The list only grows, so a shorter command leaves old moves behind that it did not
      // edit, and only the edited ones are the command's moves.
      Builder element;
      if (base.subtick_moves.size() > previous.size()) {
        element.varint(base.subtick_moves.size() << 3 | 7);
        previous.resize(base.subtick_moves.size());
      }
      for (size_t i = 0; i < base.subtick_moves.size(); ++i) {
        const std::vector<uint8_t> now = move_bytes(base.subtick_moves[i]);
        if (move_bytes(previous[i]) == now) continue;
        element.bytes(static_cast<uint32_t>(i), std::string_view(reinterpret_cast<const char*>(now.data()), now.size()));
        previous[i] = plain(base.subtick_moves[i]);
      }
      b.bytes(18, std::string_view(reinterpret_cast<const char*>(element.data().data()), element.data().size()));
      cmd.message(1, b);
    }
    if (full.left_hand_desired) {
      if (*full.left_hand_desired) cmd.uint(9, 1);
      else cmd.varint(9 << 3 | 7);
    }
    return cmd.data();
  }

  std::map<int32_t, std::vector<CSubtickMoveStep>> previous_moves_;
  uint64_t twinned_ = 0;
};

}  // namespace kestrix::second_pass::usercmd_delta::testing
