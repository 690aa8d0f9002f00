// Per-tick collection over the builder's small match: which parses collect rows at all, the
// velocity props of the general rows, and the projected texts of the fast rows.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <map>
#include <set>

#include "kestrix/parser/first_pass/prop_names.h"
#include "kestrix/parser/parse_demo.h"
#include "kestrix/parser/second_pass/fields/field_path.h"
#include "kestrix/parser/testing/column_text.h"
#include "tests/support/demo_builder/demo_builder.h"
#include "tests/support/demo_builder/scenarios.h"

namespace kestrix::second_pass {
namespace {

// The demo is built once, on the first call, and the same bytes serve later calls. A failed build
// records a test failure and yields an empty vector; error() is evaluated just on that path,
// because gtest streams the message only when the expectation fails.
const std::vector<uint8_t>& small_match_demo() {
  static const std::vector<uint8_t> bytes = [] {
    auto built = vantora::testing::build_demo(vantora::testing::small_match());
    EXPECT_TRUE(built.has_value()) << built.error().display();
    return built.has_value() ? built->bytes : std::vector<uint8_t>();
  }();
  return bytes;
}

// The loop pairs resolved and requested names by position, so it relies on
// resolve_wanted_prop_names keeping the order and count of the names given. An empty events list
// makes this a plain per-tick parse.
ParseSettings settings_for(const std::vector<std::string>& wanted, std::vector<std::string> events) {
  ParseSettings s;
  s.lookup_table = &field_path_lookup_table();
  s.parse_entities = true;
  s.option_6 = true;
  s.second_pass_mode = SecondPassMode::Single;
  s.wanted_events = std::move(events);
  s.wanted_player_props = *first_pass::resolve_wanted_prop_names(wanted);
  for (size_t i = 0; i < wanted.size(); ++i) s.real_name_to_user_name[s.wanted_player_props[i]] = wanted[i];
  return s;
}

// A failed parse returns an empty map but also fails the test, so it cannot pass for a parse that
// collected no rows.
std::map<std::string, std::vector<std::string>> columns_of(const ParseSettings& s) {
  auto out = run_parse(s, small_match_demo());
  EXPECT_TRUE(out.has_value()) << out.error().display();
  return out.has_value() ? testing::named_columns(*out) : std::map<std::string, std::vector<std::string>>{};
}

// The text is a one-character tag followed by the float's bit pattern in decimal, so 1065353216
// after the tag gives 1.0f. Copying the bits keeps the value exact for the equality checks.
// Callers must rule out "None" first, since stoul throws on its remainder "one".
float float_of(const std::string& text) {
  const uint32_t bits = static_cast<uint32_t>(std::stoul(text.substr(1)));
  float f;
  std::memcpy(&f, &bits, sizeof f);
  return f;
}

TEST(CollectTick, AnEventParseCollectsRowsOnlyWhenAVelocityPropNeedsThem) {
  EXPECT_TRUE(columns_of(settings_for({"health"}, {"all"})).empty());
  const auto with_velocity = columns_of(settings_for({"velocity_X", "X"}, {"all"}));
  const auto per_tick = columns_of(settings_for({"X"}, {}));
  ASSERT_FALSE(with_velocity.empty());
  EXPECT_EQ(with_velocity.at("tick"), per_tick.at("tick")) << "one row per player and tick, as without events";
  EXPECT_EQ(with_velocity.at("X"), per_tick.at("X"));

  // A player prop that the events also want as an other prop is listed twice under one id; its
  // column still holds one entry per row.
  ParseSettings both = settings_for({"velocity_X", "health"}, {"all"});
  both.wanted_other_props = {"CCSPlayerPawn.m_iHealth"};
  const auto twice = columns_of(both);
  ASSERT_TRUE(twice.count("health"));
  // Pushing both listings of the id would leave two entries per row here, twice the length of the
  // tick column.
  EXPECT_EQ(twice.at("health").size(), twice.at("tick").size());
  EXPECT_EQ(twice.at("health"), columns_of(settings_for({"health"}, {})).at("health"));
}

// Recomputes each velocity from the positions in the same output. With earlier X values 10.0 and
// then 10.5, the next row must hold 10.5 * 64 - 10.0 * 64 = 32, whatever its own X is. The
// combined velocity uses X and Y, not Z.
TEST(CollectTick, VelocityComesFromThePlayersTwoLatestEarlierRowsTimes64) {
  const auto c = columns_of(settings_for({"velocity_X", "velocity", "X", "Y"}, {}));
  const auto& steamids = c.at("steamid");
  std::map<std::string, std::vector<size_t>> rows_of;
  size_t checked = 0;
  size_t moving = 0;
  for (size_t r = 0; r < steamids.size(); ++r) {
    auto& earlier = rows_of[steamids[r]];
    if (earlier.size() < 2) {
      EXPECT_EQ(c.at("velocity_X")[r], "None") << "row " << r;
      EXPECT_EQ(c.at("velocity")[r], "None") << "row " << r;
    } else if (c.at("X")[earlier.back()] != "None" && c.at("X")[earlier[earlier.size() - 2]] != "None") {
      const size_t r1 = earlier.back(), r2 = earlier[earlier.size() - 2];
      const float vx = float_of(c.at("X")[r1]) * 64.0f - float_of(c.at("X")[r2]) * 64.0f;
      const float vy = float_of(c.at("Y")[r1]) * 64.0f - float_of(c.at("Y")[r2]) * 64.0f;
      ASSERT_EQ(float_of(c.at("velocity_X")[r]), vx) << "row " << r;
      ASSERT_EQ(float_of(c.at("velocity")[r]), std::sqrt(vx * vx + vy * vy)) << "row " << r;
      ++checked;
      moving += vx != 0.0f ? 1 : 0;
    }
    // Added after the checks, so a row's own position first counts for the player's next row.
    earlier.push_back(r);
  }
  // These floors stop the test from passing when the loop compared nothing or when all velocities
  // were zero.
  EXPECT_GT(checked, 100u);
  EXPECT_GT(moving, 10u) << "players move in the small match";
}

TEST(CollectTick, NamesAndWeaponNamesAreDictionaryTextsThatFollowRenames) {
  ParseSettings s = settings_for({"name", "active_weapon_name"}, {});
  auto out = run_parse(s, small_match_demo());
  ASSERT_TRUE(out.has_value()) << out.error().display();
  const auto& name = out->prop_columns.at(first_pass::kNamePropId);
  ASSERT_TRUE(name.column().has_value());
  EXPECT_EQ(name.column()->kind(), ColumnKind::SharedString);
  const auto c = testing::named_columns(*out);
  const auto players = vantora::testing::match_players();
  // Consecutive repeats are collapsed, so the list is the player's sequence of names over time.
  // One rename must give exactly two entries; a return to the old name would add a third.
  std::vector<std::string> names_of_third;
  for (size_t r = 0; r < c.at("steamid").size(); ++r) {
    if (c.at("steamid")[r] != "u" + std::to_string(players[2].xuid)) continue;
    if (names_of_third.empty() || names_of_third.back() != c.at("name")[r]) names_of_third.push_back(c.at("name")[r]);
  }
  EXPECT_EQ(names_of_third, (std::vector<std::string>{"s" + players[2].name, "sCobalt Blue"}));
  std::set<std::string> weapons(c.at("active_weapon_name").begin(), c.at("active_weapon_name").end());
  weapons.erase("None");
  EXPECT_FALSE(weapons.empty());
  for (const std::string& w : weapons) EXPECT_EQ(w[0], 's') << w;
}

}  // namespace
}  // namespace kestrix::second_pass

namespace kestrix::second_pass {
namespace {

// With the profile switches on, a segment reports its sparse columns and the property costs of
// exactly the rows it produced.
TEST(CollectTick, ProfileLinesCountTheSegmentsRowsAndSparseColumns) {
  setenv("TERVANDOLO_PROFILE", "", 1);
  setenv("TERVANDOLO_PROFILE_PROPERTIES", "1", 1);
  ::testing::internal::CaptureStderr();
  auto out = run_parse(settings_for({"health", "X"}, {}), small_match_demo());
  const std::string text = ::testing::internal::GetCapturedStderr();
  // The environment belongs to the whole process, so the switches are cleared before the first
  // assertion that can leave the test early.
  unsetenv("TERVANDOLO_PROFILE");
  unsetenv("TERVANDOLO_PROFILE_PROPERTIES");
  ASSERT_TRUE(out.has_value()) << out.error().display();
  const std::string rows = std::to_string(out->prop_columns.at(first_pass::kTickPropId).row_count());
  // The space after the count makes the match exact: "sparse_rows=12 " is not found in
  // "sparse_rows=120 ".
  EXPECT_NE(text.find("[tervandolo-profile] sparse_columns=1 sparse_rows=" + rows + " "), std::string::npos) << text;
  EXPECT_NE(text.find("[tervandolo-properties] rows=" + rows + " sampled_rows="), std::string::npos) << text;
  EXPECT_NE(text.find("deferred_columns=1 "), std::string::npos) << text;
}

}  // namespace
}  // namespace kestrix::second_pass
