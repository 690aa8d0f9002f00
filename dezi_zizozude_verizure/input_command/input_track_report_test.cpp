/*
 * Checks the report's JSON by running hand-built user-command messages through the extractor,
 * building a report from the finished recording and parsing the serialized text back. The cases go
 * through report_of, so they cover extraction, report building and writing together instead of
 * filling the structs by hand. Parsed documents are held as ordered_json because the order of keys
 * is part of what is checked. The pretty form is tested twice: on small literal strings, and on a
 * real report compared with its compact twin.
 */
#include "dezi_zizozude_verizure/input_command/input_track_report.h"

#include <gtest/gtest.h>

#include <limits>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "dezi_zizozude_verizure/input_command/input_command_extractor.h"
#include "dezi_zizozude_verizure/input_command/testing/user_cmd_builder.h"

namespace dezi::input_command {
namespace {

using nlohmann::ordered_json;
using testing::full_command;
using testing::user_commands;

// Takes the three bit planes as whole masks, so one bit position across the three arguments
// describes one button. For example, planes(0x9, 0, 0) sets bits 0 and 3 in the first plane and
// leaves the other two clear.
tessel::proto::ButtonsPb planes(uint64_t s1, uint64_t s2, uint64_t s3) {
  tessel::proto::ButtonsPb b;
  b.buttonstate1 = s1;
  b.buttonstate2 = s2;
  b.buttonstate3 = s3;
  return b;
}

// Ticks are given out by position: the first message is handled at tick 100, the second at 101,
// and the encoded tracks checked below depend on that. A message the extractor refuses fails the
// test but does not stop it, since the check is an EXPECT inside a function that returns a value.
// The name, size and time passed on are fixed so that tests can compare them exactly.
InputTrackReport report_of(bool evidence, const std::vector<std::vector<uint8_t>>& messages) {
  InputCommandExtractor x(evidence);
  uint32_t tick = 100;
  for (const auto& m : messages) EXPECT_TRUE(x.handle_user_commands(tick++, m).has_value());
  return build_input_track_report(x.finish(), "in.dem", 1234, 2.5);
}

// Returns the keys in the order they stand in the text. That works because ordered_json keeps
// insertion order; the plain nlohmann::json type would sort them and hide a misplaced key.
std::vector<std::string> keys(const ordered_json& object) {
  std::vector<std::string> out;
  for (const auto& item : object.items()) out.push_back(item.key());
  return out;
}

TEST(InputTrackReport, TopLevelKeysInReportOrder) {
  // Evidence is switched on and the command presses a button, so that the optional last key,
  // raw_evidence, is present and has an element to inspect.
  const InputTrackReport r = report_of(true, {user_commands({{.data = full_command(planes(1, 0, 0))}})});
  const ordered_json doc = ordered_json::parse(report_json(r, false));
  const std::vector<std::string> expected = {
      "format_version", "source_demo", "source_bytes", "elapsed_seconds", "carrier", "button_state_model",
      "subtick_delta_model", "svc_usercmd_messages", "commands", "full_commands", "delta_commands",
      "empty_commands", "button_updates", "subtick_steps", "subtick_button_steps", "subtick_without_button",
      "subtick_pressed_missing", "subtick_when_missing", "subtick_when_non_finite", "subtick_when_below_zero",
      "subtick_when_above_one", "subtick_when_min", "subtick_when_max", "subtick_when_out_of_order",
      "commands_without_player_slot", "full_decode_errors", "delta_sanitize_errors", "delta_decode_errors",
      "subtick_decode_errors", "subtick_decode_error_samples", "decode_errors", "observed_mask_hex",
      "known_buttons", "state_codes", "observed_bits", "weaponselect_updates", "weaponselect_requests",
      "weaponselect_values", "impulse_updates", "impulse_commands", "impulse_values", "left_hand_desired_updates",
      "handedness_changes", "mouse_updates", "mouse_nonzero_commands", "mouse_tracks", "button_edges",
      "player_identity_updates", "slot_stats", "tracks", "raw_evidence"};
  // The whole list is compared, so a key that is added, dropped or moved in the writer fails here
  // until the expected list is changed with it.
  EXPECT_EQ(keys(doc), expected);
  EXPECT_EQ(doc["format_version"], 10);
  EXPECT_EQ(doc["source_demo"], "in.dem");
  // 2.5 has an exact binary form, so comparing the parsed double for equality involves no
  // rounding.
  EXPECT_EQ(doc["elapsed_seconds"], 2.5);
  EXPECT_EQ(doc["carrier"], std::string(kCarrierText));
  // The size must hold before index 17, the last of the 18 entries, is read; ASSERT ends the test
  // if it does not.
  ASSERT_EQ(doc["known_buttons"].size(), 18u);
  EXPECT_EQ(keys(doc["known_buttons"][0]), (std::vector<std::string>{"name", "bit", "mask_hex", "common_binding"}));
  EXPECT_EQ(doc["known_buttons"][17]["name"], "IN_LOOK_AT_WEAPON");
  EXPECT_EQ(doc["state_codes"][7]["name"], "UP_DOWN_UP_DOWN");
  EXPECT_EQ(keys(doc["raw_evidence"][0]),
            (std::vector<std::string>{"demo_tick", "player_slot", "command_index", "cmd_number",
                                      "server_tick_executed", "client_tick", "encoding", "raw_button_update",
                                      "raw_impulse_update", "impulse", "raw_weaponselect_update", "weaponselect",
                                      "raw_left_hand_desired_update", "left_hand_desired", "raw_mousedx_update",
                                      "raw_mousedy_update", "mousedx", "mousedy", "buttonstate1_hex",
                                      "buttonstate2_hex", "buttonstate3_hex", "rising_mask_hex", "falling_mask_hex",
                                      "raw_subtick_delta_payloads_hex", "subtick_updates"}));
  EXPECT_EQ(keys(doc["slot_stats"][0]),
            (std::vector<std::string>{"slot", "commands", "button_updates", "final_buttonstate1_hex",
                                      "final_buttonstate2_hex", "final_buttonstate3_hex", "final_impulse",
                                      "final_left_hand_desired"}));
}

TEST(InputTrackReport, EvidenceKeyOnlyWithEvidence) {
  const auto cmd = user_commands({{.data = full_command(planes(1, 0, 0))}});
  // The same command yields evidence in the test above, so here it is the flag alone that keeps
  // the key out.
  EXPECT_FALSE(ordered_json::parse(report_json(report_of(false, {cmd}), false)).contains("raw_evidence"));
  // With evidence asked for but no command carrying input (a delta with no base carries nothing).
  const auto nothing = user_commands({{.delta_data = std::vector<uint8_t>{0x48, 0x00}}});
  // 0x48 0x00 is left_hand_desired: input; a delta of an unknown tag carries none.
  const auto unknown = user_commands({{.delta_data = std::vector<uint8_t>{0x50, 0x01}}});
  EXPECT_TRUE(ordered_json::parse(report_json(report_of(true, {nothing}), false)).contains("raw_evidence"));
  // Evidence was requested this time too, but the list stayed empty. The key therefore follows the
  // content of the list, not the flag.
  EXPECT_FALSE(ordered_json::parse(report_json(report_of(true, {unknown}), false)).contains("raw_evidence"));
}

TEST(InputTrackReport, TracksStatsAndNulls) {
  // A NaN time checks two things at once: it must be counted without entering the minimum and
  // maximum, and it must come out as null, because JSON has no way to write NaN.
  SubtickMovePb nan_step;
  nan_step.button = 1;
  nan_step.pressed = true;
  nan_step.when = std::numeric_limits<float>::quiet_NaN();
  // Slot 3 comes before slot 1 in the first message so that the ascending order expected in the
  // output cannot come from arrival order. The second message releases slot 1's buttons one tick
  // later, which gives its track a second change.
  const InputTrackReport r = report_of(
      false, {user_commands({{.slot = 3, .data = full_command(planes(0, 0, 0))},
                             {.slot = 1, .data = full_command(planes(0x9, 0, 0), {nan_step}, 4)}}),
              user_commands({{.slot = 1, .data = full_command(planes(0, 0, 0))}})});
  const ordered_json doc = ordered_json::parse(report_json(r, false));
  // The only subtick step has a non-finite time, so no minimum or maximum was ever set and both
  // optionals are written as null.
  EXPECT_TRUE(doc["subtick_when_min"].is_null());
  EXPECT_TRUE(doc["subtick_when_max"].is_null());
  EXPECT_EQ(doc["subtick_when_non_finite"], 1);
  ASSERT_EQ(doc["tracks"].size(), 2u);
  EXPECT_EQ(doc["tracks"][0]["slot"], 1);  // ascending by slot
  // In base 36, 2s is 2*36+28 = 100, the tick of the first message. The second entry starts with
  // 1, the step from tick 100 to 101, and its mask is 0 because the planes were cleared there.
  EXPECT_EQ(doc["tracks"][0]["encoded"], "2s.75,1.0");
  EXPECT_EQ(doc["tracks"][1]["encoded"], "2s.0");  // planes all 0: one change with mask 0
  EXPECT_EQ(doc["slot_stats"][0]["final_buttonstate1_hex"], "0x0000000000000000");
  EXPECT_EQ(doc["weaponselect_values"][0]["weaponselect"], 4);
  EXPECT_EQ(doc["weaponselect_values"][0]["requests"], 1);
  const auto& edge = doc["button_edges"][0];
  EXPECT_EQ(edge["source"], "subtick");
  EXPECT_TRUE(edge["when"].is_null());
  // The mask gathers what was seen during the recording: 0x9 remains although slot 1 ended with
  // all planes at 0.
  EXPECT_EQ(doc["observed_mask_hex"], "0x0000000000000009");
  // An unusable time value is not a decoding failure, so it leaves this total at 0.
  EXPECT_EQ(doc["decode_errors"], 0);
  EXPECT_TRUE(doc["mouse_tracks"].empty());
}

TEST(InputTrackReport, PrettyForm) {
  struct Case {
    const char* name;
    const char* compact;
    const char* pretty;
  };
  // The punctuation case matters most: braces, commas and colons inside a string must not cause
  // breaks, and the escaped quote in the value must not be taken for the end of the string, or the
  // following ],[: would be laid out as structure.
  const Case cases[] = {
      {"empty containers", R"({"a":[],"b":{}})", "{\n  \"a\": [],\n  \"b\": {}\n}"},
      {"nesting", R"({"a":[1,{"b":null}]})", "{\n  \"a\": [\n    1,\n    {\n      \"b\": null\n    }\n  ]\n}"},
      {"punctuation inside strings", R"({"k:,{":"v\"],[:"})", "{\n  \"k:,{\": \"v\\\"],[:\"\n}"},
      {"empty top level", "{}", "{}"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(pretty_json(c.compact), c.pretty);
  }
  const InputTrackReport r = report_of(true, {user_commands({{.data = full_command(planes(1, 0, 0))}})});
  const std::string pretty = report_json(r, true);
  const std::string compact = report_json(r, false);
  EXPECT_EQ(compact.find('\n'), std::string::npos);
  EXPECT_NE(pretty.back(), '\n');
  // Parsing both texts shows that indentation changes layout only and loses no member or value.
  EXPECT_EQ(ordered_json::parse(pretty), ordered_json::parse(compact));
  EXPECT_NE(pretty.find("\n  \"format_version\": 10,\n"), std::string::npos);
}

}  // namespace
}  // namespace dezi::input_command
