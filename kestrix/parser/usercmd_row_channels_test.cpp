// The "usercmd_" columns through the parse driver. The row channels (the props in the
// whole-file channel beside the segments), one whole-file segment, and one segment without
// sparse columns give the same rows; on the recordings the host's rows hold what the
// input-track extraction and the demo library read from the same commands, and every shot of
// the host falls on a row whose attack button is down; on the builder demo both players' rows
// hold what their full and delta commands sent.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "kestrix/parser/parse_demo.h"
#include "kestrix/parser/row_channels.h"
#include "kestrix/parser/second_pass/fields/field_path.h"
#include "kestrix/parser/second_pass/usercmd/usercmd_test_support.h"
#include "kestrix/parser/testing/recordings.h"
#include "kestrix/parser/thread_pool.h"
#include "tests/support/demo_builder/scenarios.h"

namespace kestrix {
namespace {

using second_pass::ColumnKind;
using second_pass::HostSample;
using second_pass::LazyColumn;
using second_pass::UserCmdSubtickMove;
using second_pass::VariantKind;

// One player row of the five host props.
struct UserCmdRow {
  int32_t tick = 0;
  uint64_t steamid = 0;
  std::optional<uint64_t> buttons1;
  std::optional<float> forward;
  std::optional<float> pitch;
  std::optional<int32_t> weapon_select;
  std::vector<UserCmdSubtickMove> moves;
  friend bool operator==(const UserCmdRow&, const UserCmdRow&) = default;
};

std::string describe(const UserCmdRow& r) {
  auto opt = [](const auto& v) { return v ? std::to_string(*v) : std::string("-"); };
  return "tick " + std::to_string(r.tick) + " steamid " + std::to_string(r.steamid) + " b1=" + opt(r.buttons1) +
         " fwd=" + opt(r.forward) + " pitch=" + opt(r.pitch) + " wsel=" + opt(r.weapon_select) +
         " moves=" + std::to_string(r.moves.size());
}

uint32_t prop_id(const ParseOutput& out, std::string_view friendly) {
  for (const auto& info : out.prop_controller.prop_infos())
    if (info.prop_friendly_name == friendly) return info.prop_id;
  throw std::runtime_error("no prop " + std::string(friendly));
}

// Column `id` of the output as kind K, n rows; an absent column (no row has a value) gives
// n missing values.
template <ColumnKind K, class Element>
std::vector<Element> column(const ParseOutput& out, uint32_t id, size_t n) {
  const auto it = out.prop_columns.find(id);
  if (it == out.prop_columns.end()) throw std::runtime_error("no column " + std::to_string(id));
  if (it->second.row_count() != n) throw std::runtime_error("column " + std::to_string(id) + " has another length");
  if (!it->second.column()) return std::vector<Element>(n);
  if (it->second.column()->kind() != K) throw std::runtime_error("column " + std::to_string(id) + " of another kind");
  return it->second.column()->get<K>();
}

std::vector<UserCmdRow> user_cmd_rows(const ParseOutput& out) {
  const auto tick_it = out.prop_columns.find(first_pass::kTickPropId);
  if (tick_it == out.prop_columns.end() || !tick_it->second.column()) throw std::runtime_error("no ticks");
  const size_t n = tick_it->second.row_count();
  const auto ticks = column<ColumnKind::I32, std::optional<int32_t>>(out, first_pass::kTickPropId, n);
  const auto steamids = column<ColumnKind::U64, std::optional<uint64_t>>(out, first_pass::kSteamidPropId, n);
  const auto b1 = column<ColumnKind::U64, std::optional<uint64_t>>(out, prop_id(out, "usercmd_buttonstate_1"), n);
  const auto fwd = column<ColumnKind::F32, std::optional<float>>(out, prop_id(out, "usercmd_forward_move"), n);
  const auto pitch = column<ColumnKind::F32, std::optional<float>>(out, prop_id(out, "usercmd_viewangle_x"), n);
  const auto wsel = column<ColumnKind::I32, std::optional<int32_t>>(out, prop_id(out, "usercmd_weapon_select"), n);
  const auto moves = column<ColumnKind::UserCmdSubtickMoves, second_pass::SharedList<UserCmdSubtickMove>>(
      out, prop_id(out, "usercmd_subtick_moves"), n);
  std::vector<UserCmdRow> rows(n);
  for (size_t i = 0; i < n; ++i) {
    rows[i] = {ticks[i].value_or(-1), steamids[i].value_or(0), b1[i], fwd[i], pitch[i], wsel[i], {}};
    if (moves[i]) rows[i].moves.assign(moves[i]->begin(), moves[i]->end());
  }
  return rows;
}

ParseSettings user_cmd_settings() {
  ParseSettings s;
  s.lookup_table = &second_pass::field_path_lookup_table();
  s.parse_entities = true;
  s.wanted_player_props = second_pass::kHostProps;
  return s;
}

// The rows of the three driver roads, checked to be equal; the row channels must have split.
std::vector<UserCmdRow> rows_of_every_road(const std::vector<uint8_t>& demo) {
  ThreadPool pool(8);
  ParseSettings channels = user_cmd_settings();
  RowChannelTrace trace;
  auto by_channels = run_row_channels(channels, demo, pool, &trace);
  EXPECT_EQ(trace.path, RowChannelPath::Channels);
  if (!by_channels.has_value()) throw std::runtime_error(by_channels.error().display());
  const std::vector<UserCmdRow> rows = user_cmd_rows(*by_channels);

  ParseSettings single = user_cmd_settings();
  single.second_pass_mode = SecondPassMode::Single;
  auto one_segment = run_parse(single, demo, pool);
  if (!one_segment.has_value()) throw std::runtime_error(one_segment.error().display());
  setenv("TERVANDOLO_SPARSE_COLUMNS", "0", 1);
  auto without_sparse = run_parse(single, demo, pool);
  unsetenv("TERVANDOLO_SPARSE_COLUMNS");
  if (!without_sparse.has_value()) throw std::runtime_error(without_sparse.error().display());

  const struct {
    const char* road;
    std::vector<UserCmdRow> rows;
  } others[] = {{"one segment", user_cmd_rows(*one_segment)}, {"no sparse columns", user_cmd_rows(*without_sparse)}};
  for (const auto& other : others) {
    SCOPED_TRACE(other.road);
    EXPECT_EQ(other.rows.size(), rows.size());
    const auto diff = std::mismatch(rows.begin(), rows.end(), other.rows.begin(), other.rows.end());
    if (diff.first != rows.end() && diff.second != other.rows.end())
      ADD_FAILURE() << "row " << (diff.first - rows.begin()) << ": " << describe(*diff.first) << " vs "
                    << describe(*diff.second);
  }
  return rows;
}

bool any_value(const UserCmdRow& r) { return r.buttons1 || r.forward || r.pitch || r.weapon_select; }

TEST(UserCmdRowChannels, BuilderDemoRowsHoldBothPlayersCommands) {
  const std::vector<uint8_t> demo = second_pass::built(second_pass::two_player_commands());
  const std::vector<UserCmdRow> rows = rows_of_every_road(demo);
  const auto players = vantora::testing::match_players();
  size_t slot0 = 0, slot1 = 0;
  for (const UserCmdRow& r : rows) {
    SCOPED_TRACE(describe(r));
    // The builder writes a tick's commands after its entities: a row sees the tick before.
    const int32_t seen = r.tick - 1;
    if (r.steamid == players[0].xuid) {
      if (seen < 2) continue;
      ++slot0;
      ASSERT_TRUE(r.forward);
      EXPECT_EQ(*r.forward, *second_pass::slot0_forward(static_cast<uint32_t>(seen)));
      EXPECT_TRUE(r.moves.empty());
    } else if (r.steamid == players[1].xuid) {
      if (seen < 2) continue;
      ++slot1;
      ASSERT_TRUE(r.forward && r.buttons1);
      EXPECT_EQ(*r.forward, second_pass::slot1_forward(static_cast<uint32_t>(seen)));
      EXPECT_EQ(*r.buttons1, second_pass::slot1_buttons(static_cast<uint32_t>(seen)));
      // Deltas without a view angle or weapon selection leave those props unset.
      EXPECT_FALSE(r.pitch || r.weapon_select);
    } else {
      EXPECT_FALSE(any_value(r));
    }
  }
  EXPECT_GT(slot0, 300u);
  EXPECT_GT(slot1, 300u);
}

// The host's shots: the ticks of the "weapon_fire" events whose shooter is `steamid`.
std::vector<int32_t> shot_ticks(const std::vector<uint8_t>& demo, uint64_t steamid) {
  ParseSettings s = user_cmd_settings();
  s.wanted_player_props.clear();
  s.wanted_events = {"weapon_fire"};
  auto out = run_parse(s, demo);
  if (!out.has_value()) throw std::runtime_error(out.error().display());
  std::vector<int32_t> ticks;
  for (const second_pass::EventRow& row : out->events) {
    const auto field = std::find_if(row.fields.begin(), row.fields.end(),
                                    [](const second_pass::EventField& f) { return f.name == "user_steamid"; });
    if (field != row.fields.end() && field->value &&
        field->value->get<VariantKind::String>() == std::to_string(steamid))
      ticks.push_back(row.tick);
  }
  return ticks;
}

class RecordedUserCmdColumns : public ::testing::TestWithParam<std::string> {
 protected:
  void SetUp() override {
    if (!testing::recording_exists(GetParam())) GTEST_SKIP() << "recording absent";
  }
};

TEST_P(RecordedUserCmdColumns, HostRowsAgreeWithTheExtractionAndEveryShotHasTheAttackButtonDown) {
  const std::string path = testing::recording_path(GetParam());
  const std::vector<uint8_t> demo = testing::read_file(path);
  const std::vector<UserCmdRow> rows = rows_of_every_road(demo);
  const second_pass::Reference ref = second_pass::reference_walk(path);

  // Only the host's rows carry values.
  std::optional<uint64_t> host;
  std::vector<const UserCmdRow*> host_rows;
  for (const UserCmdRow& r : rows) {
    if (!any_value(r)) continue;
    if (!host) host = r.steamid;
    ASSERT_EQ(r.steamid, *host) << describe(r);
  }
  ASSERT_TRUE(host.has_value());
  for (const UserCmdRow& r : rows)
    if (r.steamid == *host) host_rows.push_back(&r);

  // Row by row against the reference sample of the same collection point (same tick, in order).
  size_t cursor = 0, compared = 0, with_values = 0, mismatches = 0;
  std::string first;
  for (const UserCmdRow* r : host_rows) {
    while (cursor < ref.samples.size() && ref.samples[cursor].tick != static_cast<uint32_t>(r->tick)) ++cursor;
    ASSERT_LT(cursor, ref.samples.size()) << "no reference sample at " << describe(*r);
    const HostSample& expected = ref.samples[cursor++];
    // No pawn to store on before the host's entities exist.
    if (!r->forward && expected.any && with_values == 0) continue;
    ++compared;
    with_values += r->forward.has_value();
    const HostSample got{r->buttons1, r->weapon_select, r->forward, r->pitch, r->moves, r->forward.has_value(), 0};
    if (got == expected) continue;
    if (mismatches++ == 0) first = describe(*r) + " vs " + second_pass::describe(expected);
  }
  EXPECT_EQ(mismatches, 0u) << first;
  EXPECT_GT(with_values, host_rows.size() / 2);

  // A shot's command may follow its event in the packet: the row at or before the shot, or
  // the first one after it, has the attack button down.
  constexpr uint64_t kAttack = 1;
  auto down = [&](const UserCmdRow* r) { return r->buttons1 && (*r->buttons1 & kAttack) != 0; };
  for (const int32_t tick : shot_ticks(demo, *host)) {
    const auto after = std::find_if(host_rows.begin(), host_rows.end(), [&](const UserCmdRow* r) { return r->tick > tick; });
    const bool before_down = after != host_rows.begin() && down(*std::prev(after));
    EXPECT_TRUE(before_down || (after != host_rows.end() && down(*after))) << "shot at tick " << tick;
  }
}

INSTANTIATE_TEST_SUITE_P(Recordings, RecordedUserCmdColumns, ::testing::ValuesIn(testing::recording_names()),
                         [](const auto& info) { return info.param; });

}  // namespace
}  // namespace kestrix
