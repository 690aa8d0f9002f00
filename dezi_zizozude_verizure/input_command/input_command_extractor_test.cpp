/*
 * Feeds hand-built command messages and player records into an InputCommandExtractor and checks
 * the recording that results. Each test, or each table case, starts with a fresh extractor,
 * because counters, slot states, move lists and the last tick carry over from call to call, so the
 * order of calls inside a test matters. The recording is mostly read through recording() while the
 * last tick is still open; finish() closes that tick. The helpers build the messages, and unhex
 * supplies exact delta bytes, including markers that standard protobuf encoding does not produce.
 */
#include "dezi_zizozude_verizure/input_command/input_command_extractor.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dezi_zizozude_verizure/input_command/testing/hex.h"
#include "dezi_zizozude_verizure/input_command/testing/user_cmd_builder.h"
#include "tessel/parser/context.h"
#include "tessel/proto/messages/game_event_messages.h"
#include "tessel/proto/messages/network_base_messages.h"

namespace dezi::input_command {
namespace {

using testing::CommandSpec;
using testing::full_command;
using testing::unhex;
using testing::user_commands;

// Fills the three button-state words in the order buttonstate1, 2, 3. A test that needs a held
// button sets the first one, as in planes(0x8, 0, 0).
tessel::proto::ButtonsPb planes(uint64_t s1, uint64_t s2, uint64_t s3) {
  tessel::proto::ButtonsPb b;
  b.buttonstate1 = s1;
  b.buttonstate2 = s2;
  b.buttonstate3 = s3;
  return b;
}

SubtickMovePb press(uint64_t button, bool pressed, float when) {
  SubtickMovePb s;
  s.button = button;
  s.pressed = pressed;
  s.when = when;
  return s;
}

TEST(InputCommandExtractor, ClassifiesAndCountsCommands) {
  struct Case {
    const char* name;
    CommandSpec spec;
    InputCounters expected;  // only the classification counters are compared
  };
  // The order is the command kind (full, delta, empty), then the errors (full decode, delta
  // sanitize, delta decode), then button updates. So counts(1, 0, 0, 1, 0, 0, 0) is a command
  // counted as full and also as a decode error: the kind is counted even when decoding fails.
  auto counts = [](uint64_t full, uint64_t delta, uint64_t empty, uint64_t full_err, uint64_t sanitize_err,
                   uint64_t decode_err, uint64_t button_updates) {
    InputCounters n;
    n.full_commands = full;
    n.delta_commands = delta;
    n.empty_commands = empty;
    n.full_decode_errors = full_err;
    n.delta_sanitize_errors = sanitize_err;
    n.delta_decode_errors = decode_err;
    n.button_updates = button_updates;
    return n;
  };
  // Non-empty full data wins over a delta, empty data counts as absent, and a command with neither
  // is empty. A lone 0f delta gives a button update because the marker supplies a default base,
  // while the last case has no base and so updates no buttons.
  const Case cases[] = {
      {"full with delta too reads as full", {.data = full_command(planes(1, 0, 0)), .delta_data = unhex("0f")},
       counts(1, 0, 0, 0, 0, 0, 1)},
      {"empty data and empty delta", {.data = std::vector<uint8_t>{}, .delta_data = std::vector<uint8_t>{}},
       counts(0, 0, 1, 0, 0, 0, 0)},
      {"neither data nor delta", {}, counts(0, 0, 1, 0, 0, 0, 0)},
      {"empty data falls through to the delta", {.data = std::vector<uint8_t>{}, .delta_data = unhex("0f")},
       counts(0, 1, 0, 0, 0, 0, 1)},
      {"full command with a marker does not decode", {.data = unhex("0f")}, counts(1, 0, 0, 1, 0, 0, 0)},
      {"delta with a marker on base tag 13", {.delta_data = unhex("0a 01 6f")}, counts(0, 1, 0, 0, 1, 0, 0)},
      {"delta whose standard form does not decode", {.delta_data = unhex("4d 00 00 00 00")},
       counts(0, 1, 0, 0, 0, 1, 0)},
      {"delta without base", {.delta_data = unhex("48 01")}, counts(0, 1, 0, 0, 0, 0, 0)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    InputCommandExtractor x(false);
    // The message itself must succeed in every case, since a malformed command is counted and
    // skipped rather than reported as a failure.
    ASSERT_TRUE(x.handle_user_commands(3, user_commands({c.spec})).has_value());
    const InputCounters& n = x.recording().counters;
    EXPECT_EQ(n.svc_usercmd_messages, 1u);
    EXPECT_EQ(n.commands, 1u);
    EXPECT_EQ(n.full_commands, c.expected.full_commands);
    EXPECT_EQ(n.delta_commands, c.expected.delta_commands);
    EXPECT_EQ(n.empty_commands, c.expected.empty_commands);
    EXPECT_EQ(n.full_decode_errors, c.expected.full_decode_errors);
    EXPECT_EQ(n.delta_sanitize_errors, c.expected.delta_sanitize_errors);
    EXPECT_EQ(n.delta_decode_errors, c.expected.delta_decode_errors);
    EXPECT_EQ(n.button_updates, c.expected.button_updates);
  }
}

// A marker in place of the base stands for a base with default values, so buttons, impulse, weapon
// selection and mouse all register an update although no value was sent. Subtick moves differ: no
// step is counted and no payload is kept as evidence.
TEST(InputCommandExtractor, DeltaBaseMarkerGivesDefaults) {
  InputCommandExtractor x(true);
  ASSERT_TRUE(x.handle_user_commands(3, user_commands({{.slot = 2, .delta_data = unhex("0f")}})).has_value());
  const InputRecording& rec = x.recording();
  const SlotState& slot = rec.slots.at(2);
  EXPECT_TRUE(slot.button_state_present);
  EXPECT_TRUE(slot.mouse_seen);
  EXPECT_EQ(rec.counters.impulse_updates, 1u);
  EXPECT_EQ(rec.counters.weaponselect_updates, 1u);
  EXPECT_EQ(rec.counters.mouse_updates, 1u);
  EXPECT_EQ(rec.counters.subtick_steps, 0u);
  ASSERT_EQ(rec.raw_evidence.size(), 1u);
  EXPECT_EQ(rec.raw_evidence[0].command.encoding, CommandEncoding::Delta);
  EXPECT_TRUE(rec.raw_evidence[0].raw_subtick_delta_payloads_hex.empty());
}

TEST(InputCommandExtractor, VarintFieldsKeepTheirLow32Bits) {
  InputCommandExtractor x(false);
  // impulse as a ten-byte -1, weaponselect as 2^32 + 5 (overlong forms are shortened first).
  const auto delta = unhex("0a 11 40 ff ff ff ff ff ff ff ff ff 01 48 85 80 80 80 10");
  // The bytes 85 80 80 80 10 give 5 + 16 * 2^28 = 2^32 + 5, which leaves 5 in the low 32 bits. The
  // ten-byte -1 has all 64 bits set, so its low half is again -1.
  ASSERT_TRUE(x.handle_user_commands(1, user_commands({{.delta_data = delta}})).has_value());
  ASSERT_EQ(x.recording().counters.delta_decode_errors, 0u);
  EXPECT_EQ(x.recording().slots.at(0).impulse, -1);
  EXPECT_EQ(x.recording().slots.at(0).weaponselect, 5);
}

TEST(InputCommandExtractor, SubtickListPersistsPerSlot) {
  InputCommandExtractor x(true);
  // Slot 0: declare two moves, index 0 updated with an empty element; then press index 1.
  const auto first = unhex("0a 06 92 01 03 17 02 00");
  const auto second = unhex("0a 08 92 01 05 0a 03 08 01 17");
  ASSERT_TRUE(x.handle_user_commands(1, user_commands({{.delta_data = first}})).has_value());
  EXPECT_EQ(x.recording().slots.at(0).current_subtick_moves.size(), 2u);
  // The declaration sizes the list to two, but only the one updated move counts as a step. That
  // element is empty and names no button, hence the second counter.
  EXPECT_EQ(x.recording().counters.subtick_steps, 1u);
  EXPECT_EQ(x.recording().counters.subtick_without_button, 1u);
  ASSERT_TRUE(x.handle_user_commands(1, user_commands({{.delta_data = second}})).has_value());
  // The second delta declares no size and touches only index 1, so it works only because the slot
  // kept its two moves from the call before. The marker on pressed resolves to false.
  const auto& moves = x.recording().slots.at(0).current_subtick_moves;
  ASSERT_EQ(moves.size(), 2u);
  EXPECT_EQ(moves[1].button, 1u);
  EXPECT_EQ(moves[1].pressed, false);
  EXPECT_EQ(x.recording().counters.subtick_steps, 2u);
  ASSERT_EQ(x.recording().raw_evidence.size(), 2u);
  EXPECT_EQ(x.recording().raw_evidence[1].raw_subtick_delta_payloads_hex, (std::vector<std::string>{"0a03080117"}));
  // Another slot starts from an empty list, so index 1 does not exist there.
  ASSERT_TRUE(x.handle_user_commands(1, user_commands({{.slot = 5, .delta_data = second}})).has_value());
  EXPECT_EQ(x.recording().counters.subtick_decode_errors, 1u);
}

TEST(InputCommandExtractor, SubtickFailuresKeepTheListAndSampleAtMostEight) {
  InputCommandExtractor x(false);
  ASSERT_TRUE(x.handle_user_commands(1, user_commands({{.delta_data = unhex("0a 06 92 01 03 17 02 00")}})).has_value());
  // Payload with a second declaration: fails, list stays at two moves.
  const auto bad = unhex("0a 08 92 01 01 17 92 01 01 17");
  // Nine commands for the default slot 0 and one without a slot give ten errors, two more than the
  // sample limit of eight. The counter goes on after sampling stops.
  std::vector<CommandSpec> specs(9, CommandSpec{.delta_data = bad});
  specs.push_back({.slot = std::nullopt, .delta_data = bad});
  ASSERT_TRUE(x.handle_user_commands(2, user_commands(specs)).has_value());
  const InputRecording& rec = x.recording();
  EXPECT_EQ(rec.counters.subtick_decode_errors, 10u);
  ASSERT_EQ(rec.subtick_decode_error_samples.size(), kMaxSubtickErrorSamples);
  EXPECT_EQ(rec.subtick_decode_error_samples[0].demo_tick, 2u);
  EXPECT_EQ(rec.subtick_decode_error_samples[0].player_slot, 0);
  // Both payloads of the command are kept in order, although it is the second one that repeats the
  // declaration.
  EXPECT_EQ(rec.subtick_decode_error_samples[0].payloads_hex, (std::vector<std::string>{"17", "17"}));
  // A failed decode must not leave a half-updated list: the two moves declared at tick 1 are still
  // there for later deltas to build on.
  EXPECT_EQ(rec.slots.at(0).current_subtick_moves.size(), 2u);
  EXPECT_EQ(rec.counters.commands_without_player_slot, 1u);
}

TEST(InputCommandExtractor, UndecodableMessageFailsTheRun) {
  InputCommandExtractor x(false);
  // The length byte announces five bytes but only one follows, so the outer message is cut short.
  const auto status = x.handle_user_commands(1, unhex("0a 05 01"));
  ASSERT_FALSE(status.has_value());
  EXPECT_EQ(status.error().kind(), tessel::ErrorKind::ProtobufDecode);
  // A message is counted only once it has decoded, so a rejected one leaves the counter at zero.
  EXPECT_EQ(x.recording().counters.svc_usercmd_messages, 0u);
}

TEST(InputCommandExtractor, FlushesOnTickChangeAndOnceAtTheEnd) {
  InputCommandExtractor x(false);
  const auto held = user_commands({{.data = full_command(planes(0x8, 0, 0))}});
  ASSERT_TRUE(x.handle_user_commands(4, held).has_value());
  ASSERT_TRUE(x.handle_user_commands(4, held).has_value());  // same tick: no flush
  // Tick 4 stays open because more commands for it may still arrive; its result is written when a
  // command for another tick comes in.
  EXPECT_TRUE(x.recording().slots.at(0).changes.empty());
  // A press seen only as a subtick step at the last tick must survive the final flush.
  const auto tap = user_commands({{.data = full_command(planes(0, 0, 0), {press(0x1, true, 0.5f)})}});
  ASSERT_TRUE(x.handle_user_commands(6, tap).has_value());
  // The first command of tick 6 closed tick 4. The recorded value is a HUD mask, not the button
  // word: button 0x8 appears as 0x1 and, in the final check, button 0x1 as 0x100.
  EXPECT_EQ(x.recording().slots.at(0).changes, (std::vector<HudChange>{{4, 0x1}}));
  const InputRecording rec = x.finish();
  // The button state of tick 6 is zero, so 0x100 can only come from the subtick press. The earlier
  // 0x1 is gone because 0x8 is no longer held.
  EXPECT_EQ(rec.slots.at(0).changes, (std::vector<HudChange>{{4, 0x1}, {6, 0x100}}));
  EXPECT_EQ(x.last_tick(), 6u);
}

TEST(InputCommandExtractor, FinishWithoutCommandsFlushesNothing) {
  InputCommandExtractor x(false);
  // With no tick seen there is nothing to close, and finish() must not create a slot.
  EXPECT_TRUE(x.finish().slots.empty());
}

// Encodes a userinfo value the way handle_userinfo expects it. The player slot is not part of what
// is set here; the tests pass it separately.
std::vector<uint8_t> player_info(uint64_t xuid, uint64_t steamid, std::string name) {
  tessel::proto::CMsgPlayerInfo info;
  info.xuid = xuid;
  info.steamid = steamid;
  info.name = std::move(name);
  return tessel::proto::encode(info);
}

TEST(InputCommandExtractor, PlayerIdentities) {
  InputCommandExtractor x(false);
  ASSERT_TRUE(x.handle_user_commands(2, user_commands({{.slot = 1, .data = full_command(planes(1, 0, 0))}})).has_value());
  x.handle_userinfo(kNoTick, 1, player_info(7, 8, "alice"));   // before the first tick: tick 0
  x.handle_userinfo(3, 1, player_info(7, 8, "alice"));         // repeated: nothing
  x.handle_userinfo(4, 1, player_info(7, 8, "alice2"));        // new name: update, no reset
  EXPECT_EQ(x.recording().slots.at(1).buttonstate1, 1u);
  x.handle_userinfo(5, 1, player_info(9, 8, "bob"));           // new player: reset at tick 5
  x.handle_userinfo(6, 1, unhex("0a 09"));                     // undecodable: ignored
  x.handle_userinfo(6, 3, player_info(0, 0, ""));              // slot without commands: update only
  const InputRecording& rec = x.recording();
  // Six calls give four updates: the repeated identity and the undecodable bytes add none.
  ASSERT_EQ(rec.player_identity_updates.size(), 4u);
  EXPECT_EQ(rec.player_identity_updates[0].demo_tick, 0u);
  EXPECT_EQ(rec.player_identity_updates[1].name, "alice2");
  EXPECT_EQ(rec.player_identity_updates[2].xuid, 9u);
  EXPECT_EQ(rec.player_identity_updates[3].player_slot, 3);
  // The xuid changed from 7 to 9 while steamid stayed 8, and that was enough for a reset; the name
  // change at tick 4 was not. Without the reset the new player would inherit the button held by
  // the previous one.
  EXPECT_EQ(rec.slots.at(1).buttonstate1, 0u);
  EXPECT_EQ(rec.slots.at(1).changes, (std::vector<HudChange>{{5, 0}}));
  // An identity alone does not create input state for a slot.
  EXPECT_EQ(rec.slots.count(3), 0u);
  EXPECT_EQ(x.identities().at(1).name, "bob");
}

// Random delta bytes (seeded, so failures repeat) must only ever be counted, never crash or
// lose a command from the classification.
TEST(InputCommandExtractor, RandomDeltasAreCountedNotFatal) {
  InputCommandExtractor x(true);
  // The generator uses only shifts and xors, so the state must start non-zero; from zero it would
  // return zero forever.
  uint64_t state = 0x9e3779b97f4a7c15u;
  auto next = [&] {
    state ^= state << 13;
    state ^= state >> 7;
    state ^= state << 17;
    return state;
  };
  const uint8_t interesting[] = {0x0a, 0x0f, 0x17, 0x1a, 0x1f, 0x3f, 0x92, 0x01, 0x02, 0x07, 0x00, 0xff, 0x80};
  uint64_t commands = 0;
  for (int round = 0; round < 3000; ++round) {
    std::vector<CommandSpec> specs;
    for (int c = 0; c < 4; ++c) {
      // Lengths run from 0 to 23. A length of 0 makes an empty command, which is why the sum
      // checked at the end includes empty_commands.
      std::vector<uint8_t> bytes(next() % 24);
      // About half of the bytes come from the list above and the rest are arbitrary, so that more
      // inputs get past the first tag than with purely random bytes.
      for (auto& b : bytes) b = (next() & 1) ? interesting[next() % sizeof interesting] : static_cast<uint8_t>(next());
      specs.push_back({.slot = static_cast<int32_t>(next() % 3), .delta_data = std::move(bytes)});
    }
    commands += specs.size();
    // Ten rounds share a tick, so ticks rise from 0 to 299 without going back, and both repeated
    // and changed ticks are exercised.
    ASSERT_TRUE(x.handle_user_commands(static_cast<uint32_t>(round / 10), user_commands(specs)).has_value());
  }
  const InputCounters& n = x.recording().counters;
  EXPECT_EQ(n.commands, commands);
  EXPECT_EQ(n.full_commands + n.delta_commands + n.empty_commands, commands);
  // Shows that the generated bytes did reach the failure paths; otherwise the test could pass
  // without exercising them.
  EXPECT_GT(n.delta_sanitize_errors + n.delta_decode_errors, 0u);
  EXPECT_LE(x.recording().subtick_decode_error_samples.size(), kMaxSubtickErrorSamples);
  for (const auto& [slot, state_of_slot] : x.recording().slots) {
    // List sizes are declared by the input, so the limit has to hold for random declarations too.
    EXPECT_LE(state_of_slot.current_subtick_moves.size(), kMaxSubtickMoves);
  }
}

TEST(InputCommandExtractor, PluginReadsButNeverChanges) {
  InputCommandExtractor x(false);
  EXPECT_EQ(x.interests().bits(), 18u);  // PACKET_MESSAGE | STRING_TABLE_ENTRIES
  const tessel::parser::Context ctx;
  const auto cmds = user_commands({{.data = full_command(planes(1, 0, 0))}});
  const uint32_t types[] = {tessel::proto::svc_UserCmds, tessel::proto::net_Tick,
                            tessel::proto::GE_Source1LegacyGameEvent};
  for (const uint32_t type : types) {
    SCOPED_TRACE(type);
    // The same bytes are passed under three message types, so the single count checked after the
    // loop shows that the type decides whether they are read.
    auto action = x.rewrite_packet_message(ctx, 9, type, cmds);
    ASSERT_TRUE(action.has_value());
    EXPECT_TRUE(action->is_keep());
  }
  EXPECT_EQ(x.recording().counters.svc_usercmd_messages, 1u);  // only the user commands are read
  // A decode failure comes back as an error in place of a keep action, so it reaches the caller of
  // the plug-in.
  auto bad = x.rewrite_packet_message(ctx, 9, tessel::proto::svc_UserCmds, unhex("0a 05 01"));
  ASSERT_FALSE(bad.has_value());
  EXPECT_EQ(bad.error().kind(), tessel::ErrorKind::ProtobufDecode);

  tessel::string_table::StringTableEntryUpdate entry;
  // The entry index serves as the player slot, so 2 here must come back as player_slot 2.
  entry.index = 2;
  entry.value = player_info(5, 6, "p");
  ASSERT_TRUE(x.rewrite_string_table_entry(ctx, 9, "userinfo", entry).has_value());
  ASSERT_TRUE(x.rewrite_string_table_entry(ctx, 9, "userinfo2", entry).has_value());
  EXPECT_FALSE(entry.changed);
  ASSERT_EQ(x.recording().player_identity_updates.size(), 1u);
  EXPECT_EQ(x.recording().player_identity_updates[0].player_slot, 2);
}

}  // namespace
}  // namespace dezi::input_command
