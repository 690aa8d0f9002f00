// Decodes every user-commands message of a demo with the module's command state and checks
// it against the input-track extraction of the same messages: per command the decoded
// buttons, weapon selection, impulse, mouse, handedness and sub-tick moves, per message the
// players' sub-tick lists, and the values a player's props carry from command to command.
#include <gtest/gtest.h>

#include <filesystem>
#include <algorithm>
#include <array>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "dezi_zizozude_verizure/input_command/input_command_extractor.h"
#include "dezi_zizozude_verizure/input_command/track_encoding.h"
#include "kestrix/parser/second_pass/usercmd/delta/delta_merge.h"
#include "kestrix/parser/second_pass/usercmd/delta/testing/delta_twin.h"
#include "kestrix/parser/second_pass/usercmd/delta/user_cmd_applier.h"
#include "tessel/parser/context.h"
#include "tessel/parser/observer.h"
#include "tessel/parser/parser.h"
#include "tests/support/demo_builder/demo_builder.h"
#include "tests/support/demo_builder/scenarios.h"
#include "tests/support/recordings_dir.h"

namespace kestrix::second_pass::usercmd_delta {
namespace {

namespace ic = dezi::input_command;
using tessel::parser::CallbackResult;
using tessel::parser::Context;
using tessel::parser::Interests;

// The scalar values a player's props hold after a command: a full command's base sets them
// all (absent gives 0), a delta's only those it carries.
struct CarriedProps {
  // Three button planes in the order buttonstate1, buttonstate2, buttonstate3. They differ from
  // the scalars below: take_base touches them just when the base has a buttons message, so without
  // one they keep their values, even after a full command.
  uint64_t buttons[3] = {0, 0, 0};
  int32_t impulse = 0;
  int32_t weaponselect = 0;
  int32_t mousedx = 0;
  int32_t mousedy = 0;
  bool left_hand_desired = false;
};

// What one decoded command of a slot carried, as the comparison needs it.
struct CommandRecord {
  // Two levels of absence. The outer optional tells whether the base had a buttons message, the
  // inner ones which states it held: a message with just buttonstate2 = 8 gives {absent, 8,
  // absent}.
  std::optional<std::array<std::optional<uint64_t>, 3>> buttons;
  std::optional<int32_t> impulse, weaponselect, mousedx, mousedy;
  std::optional<bool> left_hand_desired;
  std::vector<CSubtickMoveStep> moves;
  // Decides whether the record is kept. It must agree with the extraction's own notion of input,
  // because the two lists are later paired by position.
  bool carried_input = false;
  // A copy of the slot's props as they stood after this command, so later commands do not alter
  // it.
  CarriedProps props;
  // Tick and index within the message identify the command when it is paired with the extraction's
  // evidence.
  uint32_t tick = 0;
  size_t index = 0;
};

// A template because full and delta bases are separate types whose fields share their names. It
// fills the record with what the command carried, and updates the props by the rule for its form.
template <class Base>
void take_base(const Base& base, bool full, CommandRecord& r, CarriedProps& props) {
  if (base.buttons_pb) {
    const auto& b = *base.buttons_pb;
    r.buttons = std::array<std::optional<uint64_t>, 3>{b.buttonstate1, b.buttonstate2, b.buttonstate3};
    const std::optional<uint64_t>* planes[3] = {&b.buttonstate1, &b.buttonstate2, &b.buttonstate3};
    for (int i = 0; i < 3; ++i) {
      // For planes {1, 2, 3} and a message with just buttonstate2 = 8, a delta gives {1, 8, 3} and
      // a full command {0, 8, 0}.
      if (full || planes[i]->has_value()) props.buttons[i] = planes[i]->value_or(0);
    }
  }
  // Copied as optionals, so that a present 0 and an absent value remain different when compared
  // with the raw updates.
  r.impulse = base.impulse;
  r.weaponselect = base.weaponselect;
  r.mousedx = base.mousedx;
  r.mousedy = base.mousedy;
  // The same rule for a plain scalar: an absent value becomes 0 in a full command and leaves the
  // prop alone in a delta.
  auto carry = [full](int32_t& into, const std::optional<int32_t>& v) {
    if (full || v) into = v.value_or(0);
  };
  carry(props.impulse, base.impulse);
  carry(props.weaponselect, base.weaponselect);
  carry(props.mousedx, base.mousedx);
  carry(props.mousedy, base.mousedy);
}

// Runs the extractor and the module's applier over the same payloads. Sub-tick lists are compared
// after each message, while the per-command records are kept for compare_evidence once the run has
// ended.
class CrossCheck : public tessel::parser::Observer {
 public:
  Interests interests() const override { return Interests::SVC_MESSAGE; }

  CallbackResult on_svc_message(const Context& ctx, uint32_t type, std::span<const uint8_t> payload) override {
    if (type != tessel::proto::svc_UserCmds) return {};
    return handle(ctx.tick, payload);
  }

  // The extractor takes the whole message in one call, the module one command at a time. The lists
  // can therefore be compared just after the last command; in between, the extractor's state would
  // already be ahead.
  CallbackResult handle(uint32_t tick, std::span<const uint8_t> payload) {
    ++messages;
    // A payload that one side cannot decode ends the handling with an error naming that side,
    // before any command of it is applied to the module's states.
    if (!extractor.handle_user_commands(tick, payload).has_value()) return tessel::CallbackError("tool");
    if (!decode_user_commands(payload, message)) return tessel::CallbackError("module");
    for (size_t i = 0; i < message.commands.size(); ++i) apply(tick, i, message.commands[i]);
    compare_lists(tick);
    return {};
  }

  void apply(uint32_t tick, size_t index, const CMsgServerUserCmd& command) {
    PlayerCommandState& state = states.at(PlayerKey::of_slot(command.player_slot));
    const CommandOutcome out = applier.apply(command, state);
    ++commands;
    // A command without a usable slot has still been applied and counted by now, but gets no
    // record, since the props are kept by slot number.
    if (!out.decoded || !command.player_slot || *command.player_slot < 0) return;
    const int32_t slot = *command.player_slot;
    // The first command of a slot creates its props with zeros. The reference lets the code below
    // update them in place.
    CarriedProps& props = carried[slot];
    CommandRecord r;
    if (out.full != nullptr) {
      ++full_commands;
      r.left_hand_desired = out.full->left_hand_desired;
      if (out.full->base) {
        take_base(*out.full->base, true, r, props);
        if (out.full->base->viewangles) ++with_view_angles;
      }
      // Handedness sits on the command and not on its base, so a full command without a base
      // resets it to false too.
      props.left_hand_desired = out.full->left_hand_desired.value_or(false);
    } else {
      ++delta_commands;
      r.left_hand_desired = out.delta->left_hand_desired;
      if (out.delta->base) {
        take_base(*out.delta->base, false, r, props);
        // A list edit counts as input even if it leaves no changed move behind. A length header
        // that merely shortens the list is such a case: r.moves stays empty.
        r.carried_input |= !out.delta->base->subtick_moves_delta.empty();
      }
      if (out.delta->left_hand_desired) props.left_hand_desired = *out.delta->left_hand_desired;
    }
    r.moves.assign(out.subtick_moves.begin(), out.subtick_moves.end());
    // Presence counts, not value: a mousedx of 0 that was sent is input. The |= preserves the flag
    // a delta's list edit may have set above.
    r.carried_input |= r.buttons || r.left_hand_desired || r.weaponselect || r.impulse || r.mousedx || r.mousedy ||
                       !r.moves.empty();
    // Taken after the updates above, because the evidence is compared with the values that hold
    // once the command has been applied.
    r.props = props;
    r.tick = tick;
    r.index = index;
    // The extraction keeps evidence only of commands that carried some input.
    if (r.carried_input) records.push_back(std::move(r));
  }

  // Walks the slots the extractor knows, so a slot known to the module alone is not reported here.
  void compare_lists(uint32_t tick) {
    for (const auto& [slot, tool_state] : extractor.recording().slots) {
      const PlayerCommandState* mine = states.find(PlayerKey::of_slot(slot));
      const std::string where = "tick " + std::to_string(tick) + " slot " + std::to_string(slot);
      if (mine == nullptr) {
        mismatches.push_back(where + ": no module state");
        continue;
      }
      if (!same_moves(mine->subtick_moves, tool_state.current_subtick_moves)) {
        mismatches.push_back(where + ": sub-tick lists differ");
      }
    }
  }

  // Equal sizes are checked first, which keeps b[i] in range. The values must match exactly,
  // without tolerance, and a button that is absent does not equal a button of 0.
  static bool same_moves(std::span<const CSubtickMoveStep> a, std::span<const CSubtickMoveStep> b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
      if (a[i].button != b[i].button || a[i].pressed != b[i].pressed || a[i].when != b[i].when ||
          a[i].analog_forward_delta != b[i].analog_forward_delta || a[i].analog_left_delta != b[i].analog_left_delta ||
          a[i].pitch_delta != b[i].pitch_delta || a[i].yaw_delta != b[i].yaw_delta) {
        return false;
      }
    }
    return true;
  }

  ic::InputCommandExtractor extractor{true};
  PlayerCommandStates states;
  UserCmdApplier applier;
  CsvcMsgUserCommands message;
  // Props by slot, living across messages because a delta command builds on what earlier commands
  // left.
  std::map<int32_t, CarriedProps> carried;
  std::vector<CommandRecord> records;  // in command order
  std::vector<std::string> mismatches;
  uint64_t messages = 0, commands = 0, full_commands = 0, delta_commands = 0, with_view_angles = 0;
};

// Feeds both decoders the delta twin of each message.
class DeltaTwin : public CrossCheck {
 public:
  CallbackResult on_svc_message(const Context& ctx, uint32_t type, std::span<const uint8_t> payload) override {
    if (type != tessel::proto::svc_UserCmds) return {};
    // Both decoders are given the twin and not the payload, so what is compared is their reading
    // of the same delta bytes.
    const auto bytes = encoder.twin(payload);
    if (!bytes) return tessel::CallbackError("original");
    return handle(ctx.tick, *bytes);
  }

  // One encoder for the whole run; its twinned() count is compared with delta_commands afterwards.
  testing::DeltaTwinEncoder encoder;
};

// The evidence holds masks as text, so the module's number is formatted the same way. Absence is
// passed through instead of becoming the text for 0.
std::optional<std::string> hex(const std::optional<uint64_t>& v) {
  if (!v) return std::nullopt;
  return ic::mask_hex(*v);
}

// Compares the tool's per-command evidence with the module's record of the same command.
void compare_evidence(const CrossCheck& check, std::vector<std::string>& mismatches) {
  const auto& evidence = check.extractor.recording().raw_evidence;
  // A difference in length fails without ending the function, and the loop bound below then covers
  // the shorter list, so the first diverging command is still named.
  EXPECT_EQ(evidence.size(), check.records.size());
  for (size_t n = 0; n < std::min(evidence.size(), check.records.size()); ++n) {
    const ic::RawCommandEvidence& ev = evidence[n];
    const CommandRecord& r = check.records[n];
    const std::string where = "tick " + std::to_string(ev.command.demo_tick) + " command " +
                              std::to_string(ev.command.command_index);
    // Pairing is by position: one surplus entry on either side shifts the rest. Such pairs are
    // reported once and skipped, as comparing their values would tell nothing.
    if (ev.command.demo_tick != r.tick || ev.command.command_index != r.index) {
      mismatches.push_back(where + ": another command");
      continue;
    }
    // Takes the result of an equality test: true means agreement and adds nothing.
    auto differ = [&](const char* what, bool same) {
      if (!same) mismatches.push_back(where + ": " + what);
    };
    // Presence is compared first, and the three masks just when both sides have an update, so a
    // missing message counts as one mismatch instead of four.
    differ("button update", ev.raw_button_update.has_value() == r.buttons.has_value());
    if (ev.raw_button_update && r.buttons) {
      differ("buttonstate1", ev.raw_button_update->buttonstate1_hex == hex((*r.buttons)[0]));
      differ("buttonstate2", ev.raw_button_update->buttonstate2_hex == hex((*r.buttons)[1]));
      differ("buttonstate3", ev.raw_button_update->buttonstate3_hex == hex((*r.buttons)[2]));
    }
    differ("impulse update", ev.raw_impulse_update == r.impulse);
    differ("weapon select update", ev.raw_weaponselect_update == r.weaponselect);
    differ("mouse dx update", ev.raw_mousedx_update == r.mousedx);
    differ("mouse dy update", ev.raw_mousedy_update == r.mousedy);
    differ("handedness update", ev.raw_left_hand_desired_update == r.left_hand_desired);
    // From here on the values are those in force after the command, whether it sent them or an
    // earlier one did.
    differ("carried buttons", ev.buttonstate1_hex == ic::mask_hex(r.props.buttons[0]) &&
                                  ev.buttonstate2_hex == ic::mask_hex(r.props.buttons[1]) &&
                                  ev.buttonstate3_hex == ic::mask_hex(r.props.buttons[2]));
    differ("carried weapon select", ev.weaponselect == r.props.weaponselect);
    differ("carried impulse", ev.impulse == r.props.impulse);
    differ("carried mouse", ev.mousedx == r.props.mousedx && ev.mousedy == r.props.mousedy);
    differ("carried handedness", ev.left_hand_desired == r.props.left_hand_desired);
    // A difference in length settles the result and keeps the loop from running, so neither list
    // is read past its end.
    bool same_moves = ev.subtick_updates.size() == r.moves.size();
    for (size_t i = 0; same_moves && i < r.moves.size(); ++i) {
      const ic::RawSubtickEvidence& t = ev.subtick_updates[i];
      const CSubtickMoveStep& m = r.moves[i];
      same_moves = t.button_mask_hex == hex(m.button) && t.pressed == m.pressed && t.when == m.when &&
                   t.analog_forward_delta == m.analog_forward_delta && t.analog_left_delta == m.analog_left_delta &&
                   t.pitch_delta == m.pitch_delta && t.yaw_delta == m.yaw_delta;
    }
    differ("sub-tick moves", same_moves);
  }
}

void expect_agreement(const CrossCheck& check) {
  // Works on a copy because the check is const here; the evidence mismatches are added behind
  // those collected during the run.
  std::vector<std::string> mismatches = check.mismatches;
  compare_evidence(check, mismatches);
  // Prints at most ten: 3 mismatches give min(10, 3) = 3. The explicit type is needed because
  // std::min wants both arguments of one type.
  const std::vector<std::string> first(mismatches.begin(), mismatches.begin() + std::min<std::ptrdiff_t>(10, std::ssize(mismatches)));
  EXPECT_TRUE(mismatches.empty()) << mismatches.size() << " mismatches, first: " << ::testing::PrintToString(first);
}

template <class Check = CrossCheck>
tessel::parser::Shared<Check> run(tessel::parser::Parser& parser) {
  // The parser takes the observer over, so its results are read through the returned handle after
  // the run.
  auto check = parser.add_observer(Check());
  const tessel::Status status = parser.run_to_end();
  EXPECT_TRUE(status.has_value()) << (status.has_value() ? "" : status.error().display());
  return check;
}

// Runs a check of kind `Check` over every recording present and hands it to `expect`;
// false when there is none.
template <class Check, class Expect>
bool on_each_recording(Expect expect) {
  bool seen = false;
  for (const char* name : {"14090.dem", "14132.dem", "14150_ag2.dem"}) {
    const std::string path = vantora::testing::recordings_dir() + "/" + name;
    if (!std::filesystem::exists(path)) continue;
    // Set before the file is opened: a recording that exists but cannot be opened is a failure and
    // does not turn the test into a skipped one.
    seen = true;
    SCOPED_TRACE(name);
    auto parser = tessel::parser::Parser::from_file(path);
    if (!parser.has_value()) {
      ADD_FAILURE() << parser.error().display();
      continue;
    }
    auto handle = run<Check>(*parser);
    auto check = handle->borrow();
    expect_agreement(*check);
    expect(*check);
  }
  return seen;
}

TEST(UserCmdRecording, AgreesWithTheInputTrackExtractionOnRecordings) {
  const bool seen = on_each_recording<CrossCheck>([](const CrossCheck& check) {
    // Two empty lists would agree as well, so the counts make sure that something was compared.
    EXPECT_GT(check.messages, 0u);
    EXPECT_GT(check.full_commands, 0u);
    // The host's full commands carry view angles every time.
    EXPECT_EQ(check.with_view_angles, check.full_commands);
  });
  if (!seen) GTEST_SKIP() << "no recordings in " << vantora::testing::recordings_dir();
}

TEST(UserCmdRecording, AgreesOnDeltaTwinsOfTheRecordings) {
  const bool seen = on_each_recording<DeltaTwin>([](const DeltaTwin& check) {
    EXPECT_GT(check.encoder.twinned(), 0u);
    // Each command the encoder rewrote must have been decoded as a delta, and no other command may
    // have been.
    EXPECT_EQ(check.delta_commands, check.encoder.twinned());
  });
  if (!seen) GTEST_SKIP() << "no recordings in " << vantora::testing::recordings_dir();
}

// The builder's match sends both forms, deltas with view-angle markers included.
TEST(UserCmdRecording, AgreesWithTheInputTrackExtractionOnABuilderMatch) {
  // Built in memory, so this test also runs where there are no recordings.
  auto built = vantora::testing::build_demo(vantora::testing::small_match());
  ASSERT_TRUE(built.has_value());
  auto parser = tessel::parser::Parser::from_bytes(built->bytes);
  ASSERT_TRUE(parser.has_value());
  auto handle = run(*parser);
  auto check = handle->borrow();
  expect_agreement(*check);
  EXPECT_GT(check->full_commands, 0u);
  EXPECT_GT(check->delta_commands, 0u);
  EXPECT_EQ(check->states.size(), 10u);
}

}  // namespace
}  // namespace kestrix::second_pass::usercmd_delta
