// User-command props through whole second passes: a builder demo with full and delta
// commands of two players (one pawn found only through its controller), event fields that
// name the props, the recordings checked against the input-track extraction and the demo
// library's decoding of the same messages, and the message loop reading user commands only
// while a "usercmd_" prop is wanted.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "kestrix/parser/first_pass/parser.h"
#include "kestrix/parser/second_pass/collectors/collect_data.h"
#include "kestrix/parser/second_pass/parser.h"
#include "kestrix/parser/second_pass/usercmd/usercmd_props.h"
#include "kestrix/parser/second_pass/usercmd/usercmd_test_support.h"
#include "kestrix/parser/testing/recordings.h"
#include "tests/support/demo_builder/demo_builder.h"
#include "tests/support/demo_builder/scenarios.h"

namespace kestrix::second_pass {
namespace {

// A first pass kept with its settings, from which second passes are made.
class UserCmdParse {
 public:
  UserCmdParse(std::vector<uint8_t> demo, std::vector<std::string> props, std::vector<std::string> events)
      : demo_(std::move(demo)) {
    settings_.lookup_table = &field_path_lookup_table();
    settings_.wanted_player_props = std::move(props);
    settings_.wanted_events = std::move(events);
    settings_.parse_entities = true;
    first_ = std::make_unique<first_pass::FirstPassParser>(settings_);
    auto out = first_->run(demo_);
    if (!out.has_value()) throw std::runtime_error(out.error().display());
    output_ = std::move(out).value();
  }

  SecondPassParser parser() const {
    return SecondPassParser(first_pass::clone_first_pass_output(output_), 16, true, std::nullopt,
                            settings_.feature_flags);
  }
  const std::vector<uint8_t>& demo() const { return demo_; }

 private:
  std::vector<uint8_t> demo_;
  ParseSettings settings_;
  std::unique_ptr<first_pass::FirstPassParser> first_;
  first_pass::FirstPassOutput output_;
};

const first_pass::PropInfo& prop_named(const SecondPassParser& parser, std::string_view name) {
  for (const auto& info : parser.prop_controller->prop_infos())
    if (info.prop_friendly_name == name) return info;
  throw std::runtime_error("no prop " + std::string(name));
}

// The value of a prop for the player whose controller is `controller`, as a row would read it.
std::optional<Variant> player_value(const SecondPassParser& parser, uint32_t controller, std::string_view name) {
  for (const auto& [pawn, record] : parser.player_table) {
    if (record.controller == controller) return collect_player_prop(parser, prop_named(parser, name), pawn, record);
  }
  return std::nullopt;
}

// Calls `sample` at every packet-entities message of a packet frame.
class Sampler : public PacketEntitiesObserver {
 public:
  explicit Sampler(std::function<void(const SecondPassParser&)> sample) : sample_(std::move(sample)) {}
  void on_packet_entities(const SecondPassParser& parser, bool from_full_packet) override {
    if (!from_full_packet) sample_(parser);
  }

 private:
  std::function<void(const SecondPassParser&)> sample_;
};

const UserCmdParse& two_players() {
  static const UserCmdParse parse(built(two_player_commands()), {"usercmd_forward_move", "usercmd_buttonstate_1"},
                                  {"weapon_fire"});
  return parse;
}

TEST(UserCmdParse, TwoPlayersFullAndDeltaCommandsReachTheirPawns) {
  SecondPassParser parser = two_players().parser();
  ASSERT_TRUE(parser.usercmd_wanted);
  size_t samples = 0;
  std::vector<std::string> mismatches;
  Sampler sampler([&](const SecondPassParser& p) {
    // The builder writes a tick's commands after its entities: a sample sees the tick before.
    const uint32_t seen = static_cast<uint32_t>(p.frame_tick) - 1;
    if (seen < 2) return;
    ++samples;
    const auto fwd0 = player_value(p, 1, "usercmd_forward_move");
    const auto fwd1 = player_value(p, 2, "usercmd_forward_move");
    const auto buttons1 = player_value(p, 2, "usercmd_buttonstate_1");
    const auto expected0 = slot0_forward(seen);
    const std::string at = "tick " + std::to_string(p.frame_tick);
    if (!fwd0 || fwd0->get<VariantKind::F32>() != *expected0) mismatches.push_back(at + " slot 0 forward");
    if (!fwd1 || fwd1->get<VariantKind::F32>() != slot1_forward(seen)) mismatches.push_back(at + " slot 1 forward");
    if (!buttons1 || buttons1->get<VariantKind::U64>() != slot1_buttons(seen))
      mismatches.push_back(at + " slot 1 buttons");
    // Nobody else sends commands.
    if (player_value(p, 3, "usercmd_forward_move")) mismatches.push_back(at + " slot 2 has a value");
  });
  parser.entity_observer = &sampler;
  ASSERT_TRUE(parser.run(two_players().demo()).has_value());
  EXPECT_GT(samples, 300u);
  EXPECT_TRUE(mismatches.empty()) << mismatches.size() << " mismatches, first " << mismatches.front();
  EXPECT_EQ(parser.usercmd.players.size(), 2u);
}

TEST(UserCmdParse, EventFieldsNameTheProps) {
  SecondPassParser parser = two_players().parser();
  ASSERT_TRUE(parser.run(two_players().demo()).has_value());
  size_t checked = 0;
  for (const EventRow& row : parser.events) {
    if (row.name != "weapon_fire") continue;
    const auto field = std::find_if(row.fields.begin(), row.fields.end(),
                                    [](const EventField& f) { return f.name == "user_usercmd_forward_move"; });
    ASSERT_NE(field, row.fields.end());
    // The shooters of the match are slots 0 to 4; only slots 0 and 1 send commands.
    const auto steamid = std::find_if(row.fields.begin(), row.fields.end(),
                                      [](const EventField& f) { return f.name == "user_steamid"; });
    ASSERT_NE(steamid, row.fields.end());
    const auto players = vantora::testing::match_players();
    const uint32_t seen = static_cast<uint32_t>(row.tick) - 1;
    if (steamid->value && steamid->value->get<VariantKind::String>() == std::to_string(players[0].xuid)) {
      ASSERT_TRUE(field->value);
      EXPECT_EQ(field->value->get<VariantKind::F32>(), *slot0_forward(seen)) << row.tick;
      ++checked;
    } else if (steamid->value && steamid->value->get<VariantKind::String>() == std::to_string(players[1].xuid)) {
      ASSERT_TRUE(field->value);
      EXPECT_EQ(field->value->get<VariantKind::F32>(), slot1_forward(seen)) << row.tick;
      ++checked;
    } else {
      EXPECT_FALSE(field->value) << row.tick;
    }
  }
  EXPECT_GE(checked, 4u);
}

// Profile counters of the user-command phases after a whole pass.
struct PhaseCalls {
  uint64_t usercmd, delta_decode, full_decode, full_apply, delta_apply;
};
PhaseCalls phase_calls(const UserCmdParse& parse) {
  SecondPassParser parser = parse.parser();
  parser.profile_enabled = true;
  EXPECT_TRUE(parser.run(parse.demo()).has_value());
  const auto& c = parser.profile.phase_calls;
  return {c[2], c[4], c[5], c[6], c[7]};
}

TEST(UserCmdParse, UserCommandsAreReadOnlyWhileAPropWantsThem) {
  const PhaseCalls wanted = phase_calls(two_players());
  EXPECT_EQ(wanted.usercmd, 319u);  // one message per tick from tick 2
  EXPECT_EQ(wanted.full_decode, 106u);
  EXPECT_EQ(wanted.full_apply, 106u);
  EXPECT_EQ(wanted.delta_decode, 2 * 319u - 106u);
  EXPECT_EQ(wanted.delta_apply, 2 * 319u - 106u);

  const UserCmdParse without(two_players().demo(), {"is_alive"}, {"weapon_fire"});
  const PhaseCalls off = phase_calls(without);
  EXPECT_EQ(off.usercmd + off.delta_decode + off.full_decode + off.full_apply + off.delta_apply, 0u);
}

HostSample module_sample(const SecondPassParser& p, uint32_t controller) {
  HostSample s;
  auto value = [&](const char* name) { return player_value(p, controller, name); };
  if (const auto v = value("usercmd_buttonstate_1")) s.buttons1 = v->get<VariantKind::U64>();
  if (const auto v = value("usercmd_weapon_select")) s.weapon_select = v->get<VariantKind::I32>();
  if (const auto v = value("usercmd_forward_move")) s.forward = v->get<VariantKind::F32>();
  if (const auto v = value("usercmd_viewangle_x")) s.pitch = v->get<VariantKind::F32>();
  if (const auto v = value("usercmd_subtick_moves"))
    s.moves.assign(v->get<VariantKind::UserCmdSubtickMoves>()->begin(),
                   v->get<VariantKind::UserCmdSubtickMoves>()->end());
  s.any = s.forward.has_value();
  s.tick = static_cast<uint32_t>(p.frame_tick);
  return s;
}

TEST(UserCmdParse, TheHostsPropsAgreeWithTheExtractionOnRecordings) {
  constexpr uint64_t kAttack = 1;
  bool seen = false;
  size_t shots = 0;
  for (const std::string& name : testing::recording_names()) {
    if (!testing::recording_exists(name)) continue;
    seen = true;
    SCOPED_TRACE(name);
    const std::string path = testing::recording_path(name);
    const Reference ref = reference_walk(path);
    ASSERT_TRUE(ref.host.has_value());
    EXPECT_EQ(ref.delta_commands, 0u);  // the recordings hold full commands only
    const uint32_t controller = static_cast<uint32_t>(*ref.host + 1);

    const UserCmdParse parse(testing::read_file(path), kHostProps, {"weapon_fire"});
    SecondPassParser parser = parse.parser();
    std::vector<HostSample> samples;
    Sampler sampler([&](const SecondPassParser& p) { samples.push_back(module_sample(p, controller)); });
    parser.entity_observer = &sampler;
    ASSERT_TRUE(parser.run(parse.demo()).has_value());

    ASSERT_EQ(samples.size(), ref.samples.size());
    size_t mismatches = 0, with_values = 0;
    std::string first;
    for (size_t i = 0; i < samples.size(); ++i) {
      // The module has no pawn to store on before the host's entities exist.
      if (!samples[i].any && ref.samples[i].any && mismatches == 0 && with_values == 0) continue;
      with_values += samples[i].any;
      if (samples[i] == ref.samples[i]) continue;
      if (mismatches++ == 0) first = "sample " + std::to_string(i) + ": " + describe(samples[i]) + " vs " +
                                     describe(ref.samples[i]);
    }
    EXPECT_EQ(mismatches, 0u) << first;
    EXPECT_GT(with_values, samples.size() / 2);

    // Every shot of the host falls on a command whose attack button is down.
    const PlayerRecord* host = nullptr;
    for (const auto& [pawn, record] : parser.player_table)
      if (record.controller == controller) host = &record;
    ASSERT_NE(host, nullptr);
    ASSERT_TRUE(host->steamid.has_value());
    for (const EventRow& row : parser.events) {
      if (row.name != "weapon_fire") continue;
      const EventField* steamid = nullptr;
      const EventField* buttons = nullptr;
      for (const EventField& f : row.fields) {
        if (f.name == "user_steamid") steamid = &f;
        if (f.name == "user_usercmd_buttonstate_1") buttons = &f;
      }
      if (steamid == nullptr || !steamid->value ||
          steamid->value->get<VariantKind::String>() != std::to_string(*host->steamid))
        continue;
      ++shots;
      ASSERT_NE(buttons, nullptr);
      ASSERT_TRUE(buttons->value) << "tick " << row.tick;
      // The event sees the commands before it; the shot's own command may follow it in the
      // packet, so the value after the packet counts as well.
      const auto after = std::find_if(samples.begin(), samples.end(),
                                      [&](const HostSample& s) { return s.tick > static_cast<uint32_t>(row.tick); });
      const bool before_down = (buttons->value->get<VariantKind::U64>() & kAttack) != 0;
      const bool after_down = after != samples.end() && after->buttons1 && (*after->buttons1 & kAttack) != 0;
      EXPECT_TRUE(before_down || after_down) << "tick " << row.tick;
    }
  }
  if (!seen) GTEST_SKIP() << "no recordings";
  // Most shots of the recordings name no player; 14090 has shots of the host.
  EXPECT_GT(shots, 0u);
}

}  // namespace
}  // namespace kestrix::second_pass
