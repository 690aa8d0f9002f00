/*
 * Builds a small demo whose user commands have known outcomes, and reads a real recording through
 * a second, independent route to give values to compare with. The script strips the commands the
 * base match brings and writes its own. The slot functions follow the same tick rules as that
 * script, so a change to one side needs the same change on the other. The reference walk keeps one
 * running sample, updates it at each user-commands message and copies it at each packet-entities
 * message, so the order of messages inside a packet decides what a sample shows.
 */
#include "kestrix/parser/second_pass/usercmd/usercmd_test_support.h"

#include <stdexcept>

#include "dezi_zizozude_verizure/input_command/input_command_extractor.h"
#include "kestrix/parser/second_pass/usercmd/usercmd_props.h"
#include "kestrix/parser/testing/demo_frames.h"
#include "kestrix/parser/testing/recordings.h"
#include "tessel/proto/messages/server_messages.h"
#include "tessel/proto/wire/decoder.h"
#include "tessel/proto/wire/encoder.h"
#include "tessel/stream/reader/demo_frame.h"
#include "tests/support/demo_builder/scenarios.h"

namespace kestrix::second_pass {
namespace {

using tessel::stream::kDemPacket;
using tessel::stream::kDemSignonPacket;

using vantora::testing::MatchLayout;
namespace ic = dezi::input_command;

using tessel::proto::svc_PacketEntities, tessel::proto::svc_UserCmds;

std::string as_string(const std::vector<uint8_t>& b) { return std::string(b.begin(), b.end()); }

// A delta command's bytes: field 1 holding the encoded base.
std::string delta_with_base(const tessel::proto::DeltaBaseUserCmdPb& base) {
  // 0x0A is the tag of field 1 with a length-delimited value (1 << 3 | 2). The length is written
  // as a single byte, which is a complete varint only up to 127, so the base must stay small.
  const auto encoded_base = tessel::proto::encode(base);
  std::vector<uint8_t> bytes = {0x0A, static_cast<uint8_t>(encoded_base.size())};
  bytes.insert(bytes.end(), encoded_base.begin(), encoded_base.end());
  return as_string(bytes);
}

}  // namespace

vantora::testing::DemoScript two_player_commands() {
  vantora::testing::DemoScript script = vantora::testing::small_match();
  for (auto& tick : script.ticks) {
    // This runs before the tick check, so ticks 0 and 1 end up with no user commands at all.
    std::erase_if(tick.messages, [](const vantora::testing::RawMessage& m) { return m.type == svc_UserCmds; });
    if (tick.tick < 2) continue;
    const uint32_t t = tick.tick;
    tessel::proto::CSvcMsgUserCommands message;
    auto& a = message.commands.emplace_back();
    a.player_slot = 0;
    // Tick 3 sends a full command with forward move 3 and button state 1; tick 6 sends one with 6
    // and 0.
    if (t % 3 == 0) {
      tessel::proto::CSGOUserCmdPb full;
      auto& base = full.base.emplace();
      base.pawn_entity_handle = vantora::testing::entity_handle(MatchLayout::kPawn, 1);
      base.forwardmove = static_cast<float>(t);
      base.buttons_pb.emplace().buttonstate1 = t % 2;
      a.data = as_string(tessel::proto::encode(full));
    } else {
      tessel::proto::DeltaBaseUserCmdPb base;
      base.pawn_entity_handle = vantora::testing::entity_handle(MatchLayout::kPawn, 1);
      // Tick 4 sends 4. Tick 5 leaves the field out, so slot 0 must still show 4 there.
      if (t % 2 == 0) base.forwardmove = static_cast<float>(t);
      a.delta_data = delta_with_base(base);
    }
    auto& b = message.commands.emplace_back();
    b.player_slot = 1;
    tessel::proto::DeltaBaseUserCmdPb base;
    base.pawn_entity_handle = 0xFFFFFF;
    base.forwardmove = slot1_forward(t);
    base.buttons_pb.emplace().buttonstate1 = slot1_buttons(t);
    b.delta_data = delta_with_base(base);
    tick.messages.push_back({svc_UserCmds, tessel::proto::encode(message)});
  }
  return script;
}

std::vector<uint8_t> built(const vantora::testing::DemoScript& script) {
  auto demo = vantora::testing::build_demo(script);
  if (!demo.has_value()) throw std::runtime_error(demo.error().display());
  return std::move(demo->bytes);
}

// Steps back from t to the newest tick that carried a forward move: 5 is neither even nor a
// multiple of three, so the answer is 4. Below tick 2 nothing was sent and there is no value.
std::optional<float> slot0_forward(uint32_t t) {
  for (uint32_t k = t; k >= 2; --k)
    if (k % 3 == 0 || k % 2 == 0) return static_cast<float>(k);
  return std::nullopt;
}

// Slot 1 sends both values on each of its ticks, so no search backwards is needed: tick 10 gives
// -10 and button state 1.
float slot1_forward(uint32_t t) { return -static_cast<float>(t); }
uint64_t slot1_buttons(uint32_t t) { return t % 5 == 0 ? 1 : 0; }

// Absent values print as "-". Moves show only as a count, so two unequal samples can print the
// same text.
std::string describe(const HostSample& s) {
  auto opt = [](const auto& v) { return v ? std::to_string(*v) : std::string("-"); };
  return "b1=" + opt(s.buttons1) + " wsel=" + opt(s.weapon_select) + " fwd=" + opt(s.forward) +
         " pitch=" + opt(s.pitch) + " moves=" + std::to_string(s.moves.size());
}

Reference reference_walk(const std::string& path) {
  Reference ref;
  ic::InputCommandExtractor extractor(false);
  HostSample current;
  uint32_t counter = 0;
  for (const testing::Frame& frame : testing::split_frames(testing::read_file(path))) {
    if (frame.command != kDemPacket && frame.command != kDemSignonPacket) continue;
    for (const testing::InnerMessage& m : testing::packet_messages(frame.payload)) {
      if (m.id == svc_PacketEntities) {
        current.tick = frame.tick;
        // The sample is copied at this point of the packet, so commands that come later in the
        // same packet first show in the next sample.
        ref.samples.push_back(current);
        continue;
      }
      if (m.id != svc_UserCmds) continue;
      // The extractor takes the whole message before the loop below, so its slot state already
      // covers every command in it.
      if (!extractor.handle_user_commands(++counter, m.bytes).has_value())
        throw std::runtime_error("the extraction rejects a user-commands message");
      tessel::proto::CSvcMsgUserCommands message;
      if (!tessel::proto::decode(m.bytes, message).has_value())
        throw std::runtime_error("a user-commands message does not decode");
      for (const auto& command : message.commands) {
        const int32_t slot = command.player_slot.value_or(-1);
        // The first command seen fixes the host, and a command without a slot counts as slot -1.
        if (!ref.host) ref.host = slot;
        if (slot != *ref.host) throw std::runtime_error("a second player's commands");
        // Deltas are only counted here: forward move and pitch come from full commands alone.
        if (command.delta_data && !command.delta_data->empty()) {
          ++ref.delta_commands;
          continue;
        }
        tessel::proto::CSGOUserCmdPb full;
        // A command without data, without a base or with undecodable data is passed over and
        // leaves the sample as it was.
        if (!command.data || !tessel::proto::decode(command.data->bytes(), full).has_value() || !full.base) continue;
        current.any = true;
        // An absent forward move resets to 0, while absent view angles keep the last pitch, as
        // store_full_command_props does.
        current.forward = full.base->forwardmove.value_or(0.0f);
        if (full.base->viewangles) current.pitch = full.base->viewangles->x.value_or(0.0f);
      }
      const auto& slots = extractor.recording().slots;
      const auto state = ref.host ? slots.find(*ref.host) : slots.end();
      if (state == slots.end()) continue;
      // A missing button state keeps the previous one, but the moves are replaced whole, so an
      // empty list clears them.
      if (state->second.button_state_present) current.buttons1 = state->second.buttonstate1;
      current.weapon_select = state->second.weaponselect;
      current.moves.clear();
      for (const auto& step : state->second.current_subtick_moves) current.moves.push_back(to_subtick_move(step));
    }
  }
  return ref;
}

}  // namespace kestrix::second_pass
