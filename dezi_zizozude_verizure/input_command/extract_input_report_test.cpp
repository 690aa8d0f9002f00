/*
 * Checks the whole path from a demo file to the report, on recordings where they are present and
 * on demos generated by the test. For recordings, the button tracks are compared with the
 * weapon_fire events found by a separate parser pass. The generated demos add chosen user commands
 * to a script, write it to a temporary file and check tracks, flushing and errors exactly.
 */
#include "dezi_zizozude_verizure/input_command/extract_input_report.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "dezi_zizozude_verizure/input_command/input_command_extractor.h"
#include "dezi_zizozude_verizure/input_command/testing/user_cmd_builder.h"
#include "tessel/event/game_event.h"
#include "tessel/parser/parser.h"
#include "tests/support/demo_builder/demo_builder.h"
#include "tests/support/demo_builder/scenarios.h"
#include "tests/support/recordings_dir.h"

namespace dezi::input_command {
namespace {

namespace fs = std::filesystem;

std::string demo_path(const char* name) { return vantora::testing::recordings_dir() + "/" + name; }

// (tick, slot) of every weapon_fire event, from an independent parser pass.
class WeaponFireObserver final : public tessel::parser::Observer {
 public:
  tessel::parser::Interests interests() const override { return tessel::parser::Interests::BASE_GAME_EVENT; }
  tessel::parser::CallbackResult on_game_event(const tessel::parser::Context& ctx,
                                               const tessel::event::GameEvent& e) override {
    // A weapon_fire that can't be assigned to a slot is returned as an error instead of being
    // skipped, so it can't silently drop out of the comparison.
    if (e.name() != "weapon_fire") return {};
    auto userid = e.get_value("userid");
    if (!userid.has_value()) return tessel::CallbackError("weapon_fire without userid");
    auto slot = (*userid)->try_into<int32_t>();
    if (!slot.has_value()) return tessel::CallbackError("weapon_fire userid is no integer");
    fires.push_back({ctx.tick, *slot});
    return {};
  }
  std::vector<std::pair<uint32_t, int32_t>> fires;
};

// The (tick, HUD mask) changes of an encoded track.
std::vector<HudChange> decode_track(const std::string& encoded) {
  // Entries are separated by commas, each a tick distance and a mask in base 36 with a dot between
  // them. Distances add up: "1.0,2.74" gives mask 0 at tick 1 and mask 7*36+4 = 256 at tick 3. An
  // empty string gives no changes.
  std::vector<HudChange> out;
  uint32_t tick = 0;
  size_t pos = 0;
  while (pos < encoded.size()) {
    const size_t dot = encoded.find('.', pos);
    size_t end = encoded.find(',', dot);
    // The last entry has no comma after it and ends with the string.
    if (end == std::string::npos) end = encoded.size();
    tick += static_cast<uint32_t>(std::stoul(encoded.substr(pos, dot - pos), nullptr, 36));
    out.push_back({tick, static_cast<uint16_t>(std::stoul(encoded.substr(dot + 1, end - dot - 1), nullptr, 36))});
    pos = end + 1;
  }
  return out;
}

constexpr uint16_t kHudAttack = 1u << 8;  // IN_ATTACK's HUD bit

class RealDemo : public ::testing::TestWithParam<const char*> {};

TEST_P(RealDemo, ButtonTracksAgreeWithWeaponFire) {
  const std::string path = demo_path(GetParam());
  // Recordings are optional, so a missing one skips the test instead of failing it.
  if (!fs::exists(path)) GTEST_SKIP() << "demo not present: " << path;
  auto report = extract_input_report(path, false);
  ASSERT_TRUE(report.has_value()) << report.error().message();
  const InputTrackReport& r = *report;
  const InputCounters& n = r.counters;
  EXPECT_EQ(r.source_bytes, fs::file_size(path));
  EXPECT_GT(n.svc_usercmd_messages, 0u);
  EXPECT_GT(n.commands, 0u);
  EXPECT_GT(n.button_updates, 0u);
  EXPECT_FALSE(r.tracks.empty());
  // A command falls into exactly one of the three classes, even when decoding it fails later.
  EXPECT_EQ(n.commands, n.full_commands + n.delta_commands + n.empty_commands);

  auto parser = tessel::parser::Parser::from_file(path);
  ASSERT_TRUE(parser.has_value());
  auto fires = parser->add_observer(WeaponFireObserver());
  ASSERT_TRUE(parser->run_to_end().has_value());
  std::map<int32_t, std::vector<HudChange>> tracks;
  for (const EncodedTrack& t : r.tracks) tracks[t.slot] = decode_track(t.encoded);
  // Every weapon_fire of a player with a button track falls on a tick whose HUD mask holds
  // IN_ATTACK (the mask of the last change at or before the event's tick).
  uint64_t overlapping = 0;
  for (const auto& [tick, slot] : fires->borrow()->fires) {
    auto it = tracks.find(slot);
    // A slot that fires without having a button track has nothing to be compared with.
    if (it == tracks.end()) continue;
    const HudChange* at = nullptr;
    // Changes are in ascending tick order, so the last match is the one in force. With changes at
    // ticks 10 and 14, a fire at tick 12 is judged by the mask of tick 10.
    for (const HudChange& c : it->second) {
      if (c.tick <= tick) at = &c;
    }
    ASSERT_NE(at, nullptr) << "fire at tick " << tick << " before the track starts";
    EXPECT_TRUE(at->mask & kHudAttack) << "slot " << slot << " fired at tick " << tick << " without IN_ATTACK";
    ++overlapping;
  }
  if (std::string(GetParam()) == "14090.dem") {
    EXPECT_EQ(overlapping, 2u);  // the host fires twice; the bots send no commands
    EXPECT_GT(n.subtick_steps, 0u);
    EXPECT_FALSE(r.button_edges.empty());
  }
  EXPECT_EQ(n.decode_errors(), 0u);
  EXPECT_FALSE(r.player_identity_updates.empty());
}

TEST(ExtractInputReport, EvidenceReportOfARecordingIsValidJson) {
  const std::string path = demo_path("14090.dem");
  if (!fs::exists(path)) GTEST_SKIP() << "demo not present: " << path;
  auto plain = extract_input_report(path, false);
  auto evidence = extract_input_report(path, true);
  ASSERT_TRUE(plain.has_value() && evidence.has_value());
  EXPECT_TRUE(plain->raw_evidence.empty());
  EXPECT_EQ(evidence->raw_evidence.size(), evidence->counters.commands);  // every command carries buttons
  // Parsing throws on malformed text, so reaching the next line already proves that the report is
  // valid JSON.
  const auto doc = nlohmann::ordered_json::parse(report_json(*evidence, true));
  // Collecting evidence must not alter the track itself.
  EXPECT_EQ(doc["tracks"][0]["encoded"], plain->tracks[0].encoded);
  EXPECT_EQ(doc["raw_evidence"].size(), evidence->raw_evidence.size());
}

// Synthetic demos: the schema zoo (no user commands of its own) with svc_UserCmds added.
class SyntheticDemo : public ::testing::Test {
 protected:
  std::string write(const vantora::testing::DemoScript& script) {
    // Process id and test name keep tests that run at the same time from sharing a file. A second
    // call within one test overwrites the first file.
    path_ = ::testing::TempDir() + "input_report_" + std::to_string(::getpid()) + "_" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name() + ".dem";
    auto written = vantora::testing::write_demo_file(script, path_);
    EXPECT_TRUE(written.has_value());
    return path_;
  }
  void TearDown() override {
    // The path stays empty when a test wrote no demo.
    if (!path_.empty()) fs::remove(path_);
  }
  static vantora::testing::RawMessage commands(const std::vector<testing::CommandSpec>& specs) {
    return {tessel::proto::svc_UserCmds, testing::user_commands(specs)};
  }
  // The planes are present with value 0, so a command carrying them counts as a button update; a
  // command without buttons would not.
  static tessel::proto::ButtonsPb zero_planes() {
    tessel::proto::ButtonsPb b;
    b.buttonstate1 = b.buttonstate2 = b.buttonstate3 = 0;
    return b;
  }
  std::string path_;
};

TEST_F(SyntheticDemo, DemoWithoutUserCommandsHasNoTrack) {
  auto report = extract_input_report(write(vantora::testing::schema_zoo()), false);
  ASSERT_FALSE(report.has_value());
  EXPECT_EQ(report.error().message(), kNoButtonTrackMessage);
}

TEST_F(SyntheticDemo, ZeroPlanesGiveOneChangePerSlot) {
  auto script = vantora::testing::schema_zoo();
  for (auto& tick : script.ticks) {
    tick.messages.push_back(commands({{.slot = 0, .data = testing::full_command(zero_planes())},
                                      {.slot = 4, .data = testing::full_command(zero_planes())}}));
  }
  auto report = extract_input_report(write(script), false);
  ASSERT_TRUE(report.has_value()) << report.error().message();
  ASSERT_EQ(report->tracks.size(), 2u);
  EXPECT_EQ(report->tracks[0].changes, 1u);
  EXPECT_EQ(report->tracks[1].slot, 4);
  // The first mask is stored even though it is 0, and the later ticks repeat it without adding a
  // change. Tick 1 and mask 0 encode as "1.0".
  EXPECT_EQ(report->tracks[1].encoded, "1.0");
  EXPECT_EQ(report->counters.svc_usercmd_messages, script.ticks.size());
}

TEST_F(SyntheticDemo, CommandsOfOneTickAreFlushedOnceAtTheEnd) {
  auto script = vantora::testing::schema_zoo();
  SubtickMovePb tap;
  tap.button = 1;  // IN_ATTACK pressed within the tick only
  tap.pressed = true;
  tap.when = 0.5f;
  script.ticks[1].messages.push_back(commands({{.data = testing::full_command(zero_planes())}}));
  // Same tick as the message before, so no tick change closes it; only `finish()` does. The planes
  // are 0, which leaves the subtick press as the only source of the mask.
  script.ticks[1].messages.push_back(commands({{.data = testing::full_command(zero_planes(), {tap})}}));
  auto report = extract_input_report(write(script), false);
  ASSERT_TRUE(report.has_value()) << report.error().message();
  ASSERT_EQ(report->tracks.size(), 1u);
  // A second flush of that tick would have replaced the press with mask 0 ("2.0").
  EXPECT_EQ(report->tracks[0].encoded, "2.74");
  ASSERT_EQ(report->button_edges.size(), 1u);
  EXPECT_EQ(report->button_edges[0].demo_tick, 2u);
}

TEST_F(SyntheticDemo, UndecodableUserCommandsStopTheRun) {
  auto script = vantora::testing::schema_zoo();
  // The message as a whole doesn't decode, which ends the run. A single command with undecodable
  // contents would only raise a counter.
  script.ticks[0].messages.push_back({tessel::proto::svc_UserCmds, {0x0a, 0x05, 0x01}});
  auto report = extract_input_report(write(script), false);
  ASSERT_FALSE(report.has_value());
  ASSERT_NE(report.error().parser_error(), nullptr);
  EXPECT_EQ(report.error().parser_error()->kind(), tessel::ErrorKind::ProtobufDecode);
}

TEST_F(SyntheticDemo, MatchWithIdentitiesAndTracks) {
  const auto script = vantora::testing::small_match();
  auto report = extract_input_report(write(script), false);
  ASSERT_TRUE(report.has_value()) << report.error().message();
  EXPECT_EQ(report->tracks.size(), 10u);
  EXPECT_EQ(report->slot_stats.size(), 10u);
  EXPECT_GE(report->player_identity_updates.size(), 10u);
  // Attack is held on ticks that are multiples of 8 and released 4 ticks later, so the
  // track alternates between the two masks.
  const auto changes = decode_track(report->tracks[0].encoded);
  ASSERT_GE(changes.size(), 2u);
  for (const HudChange& c : changes) {
    SCOPED_TRACE(c.tick);
    // A change at tick 16 must show attack and one at tick 20 must show 0, as 20 % 8 = 4.
    EXPECT_EQ(c.mask, c.tick % 8 == 0 ? kHudAttack : 0);
  }
}

TEST(ExtractInputReport, MissingInput) {
  auto report = extract_input_report("/nonexistent/vantora/none.dem", false);
  ASSERT_FALSE(report.has_value());
  // The message is the context alone; the system's error code remains available through
  // `os_error()`.
  EXPECT_EQ(report.error().message(), "failed to stat /nonexistent/vantora/none.dem");
  EXPECT_EQ(report.error().os_error(), ENOENT);
}

INSTANTIATE_TEST_SUITE_P(Recordings, RealDemo, ::testing::Values("14090.dem", "14132.dem", "14150_ag2.dem"));

}  // namespace
}  // namespace dezi::input_command
