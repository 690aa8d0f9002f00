// Replay files of the recordings: the row-channel parse of the replay props at every tick,
// written with rounds given in shuffled order and one tick given twice, then read back round
// by round. Each round holds exactly the parse's rows of its ticks, in parse order, with the
// parse's values (checked against the parse columns themselves, not through the writer's
// column view). The file written while the parse runs holds the same rounds as the file
// written from the finished parse.
#include <gtest/gtest.h>

#include <algorithm>
#include <charconv>
#include <map>
#include <optional>
#include <random>

#include <nlohmann/json.hpp>

#include "kestrix/parser/first_pass/prop_controller.h"
#include "kestrix/parser/row_channels.h"
#include "kestrix/parser/second_pass/fields/field_path.h"
#include "kestrix/parser/testing/recordings.h"
#include "kestrix/replay/replay_parse_columns.h"
#include "kestrix/replay/replay_round_reader.h"
#include "kestrix/replay/testing/round_text.h"
#include "kestrix/replay/testing/scratch_dir.h"
#include "tests/support/demo_builder/scenarios.h"

namespace kestrix::replay {
namespace {

using second_pass::ColumnKind;
using second_pass::ColumnValues;

const std::vector<std::string> kProps = {"X",        "Y",          "Z",           "yaw",     "health",
                                         "team_num", "is_alive",   "has_helmet",  "balance", "flash_duration",
                                         "inventory", "active_weapon_name", "player_color"};

template <typename T>
std::string number_text(const std::optional<T>& v) {
  // A missing value must be spelled as the round reader's text spells it, because the lines are
  // compared as whole strings.
  return v ? std::to_string(*v) : "None";
}

// A parse value as the round reader's text shows it.
std::string parse_value_text(const ColumnValues& c, size_t row) {
  switch (c.kind()) {
    case ColumnKind::U32: return number_text(c.get<ColumnKind::U32>()[row]);
    case ColumnKind::U64: return number_text(c.get<ColumnKind::U64>()[row]);
    case ColumnKind::I32: return number_text(c.get<ColumnKind::I32>()[row]);
    case ColumnKind::Bool: {
      const uint8_t b = c.get<ColumnKind::Bool>()[row];
      // Missing is tested first; otherwise it would be shown as False.
      return b == second_pass::kBoolMissing ? "None" : (b == second_pass::kBoolTrue ? "True" : "False");
    }
    case ColumnKind::F32: {
      const std::optional<float> f = c.get<ColumnKind::F32>()[row];
      if (!f) return "None";
      char buf[64];
      // Without a precision, to_chars gives the shortest digits that read back to the same double.
      // Widening first therefore matters: 0.1f is shown as 0.10000000149011612, not 0.1. No
      // terminator is written, so the end comes from r.ptr.
      const auto r = std::to_chars(buf, buf + sizeof buf, static_cast<double>(*f));
      return std::string(buf, r.ptr);
    }
    case ColumnKind::String: {
      const auto& s = c.get<ColumnKind::String>()[row];
      return s ? "'" + *s + "'" : "None";
    }
    case ColumnKind::SharedString: {
      const auto& d = c.get<ColumnKind::SharedString>();
      // None covers a row past the end of the column as well as an id that has no text. The row
      // test comes first because the second one indexes with it.
      if (row >= d.rows().size() || d.rows()[row] >= d.value_count()) return "None";
      return "'" + std::string(d.text(d.rows()[row])) + "'";
    }
    case ColumnKind::StringVec: {
      const auto& lists = c.get<ColumnKind::StringVec>();
      // A row past the end of the lists is expected as '[]', the same as a row with an empty list.
      return "'" + nlohmann::json(row < lists.size() ? lists[row] : std::vector<std::string>{}).dump() + "'";
    }
    // Puts the kind's name into the expected line, so a mismatch tells which kind turned up.
    default: return "unwritable " + std::string(second_pass::column_kind_name(c.kind()));
  }
}

TEST(ReplayRecorded, RoundsHoldTheParseRowsOfTheirTicks) {
  // Counts the recordings that were really tested, so that a checkout without them is reported as
  // skipped and not as passed.
  int checked = 0;
  for (const std::string& name : kestrix::testing::recording_names()) {
    if (!kestrix::testing::recording_exists(name)) continue;
    SCOPED_TRACE(name);
    const std::vector<uint8_t> demo = kestrix::testing::read_file(kestrix::testing::recording_path(name));
    std::vector<int32_t> ticks(700);
    for (int32_t t = 0; t < 700; ++t) ticks[static_cast<size_t>(t)] = t;
    // The seed is fixed, so repeated runs of the same build use the same order.
    std::shuffle(ticks.begin(), ticks.end(), std::mt19937(16));
    std::vector<int32_t> rounds;
    // Deals the shuffled ticks out to rounds -1 to 3, 140 each, so a round's ticks are scattered
    // over the demo and both a negative number and zero occur as rounds.
    for (size_t i = 0; i < ticks.size(); ++i) rounds.push_back(static_cast<int32_t>(i % 5) - 1);
    // The first tick was dealt to round -1 and is now given again with round 11.
    ticks.push_back(ticks.front());
    rounds.push_back(11);
    std::map<int32_t, int32_t> round_of;
    // Later pairs overwrite earlier ones, so the repeated tick ends up in round 11 and round -1
    // keeps 139 ticks.
    for (size_t i = 0; i < ticks.size(); ++i) round_of[ticks[i]] = rounds[i];

    ParseSettings settings;
    // The request does not set the lookup table, so it has to be in place before the parse.
    settings.lookup_table = &second_pass::field_path_lookup_table();
    set_replay_parse_request(settings, kProps, ticks);
    Result<ParseOutput> output = run_row_channels(settings, demo);
    ASSERT_TRUE(output.has_value()) << output.error().display();
    testing::ScratchDir dir;
    ReplayResult<ReplayWriteResult> written = write_replay_from_parse(*output, dir.file("r.parquet"), ticks, rounds);
    ASSERT_TRUE(written.has_value()) << written.error().message;

    // The parse's rows of each round, in parse order.
    const ColumnValues& tick = *output->prop_columns.at(first_pass::kTickPropId).column();
    // The map is sorted by round number, which is the order of the row groups, and each list keeps
    // parse order because rows are visited in ascending order. A round whose ticks have no rows
    // gets no entry.
    std::map<int32_t, std::vector<size_t>> rows_of;
    for (size_t r = 0; r < tick.size(); ++r) {
      const std::optional<int32_t> t = tick.get<ColumnKind::I32>()[r];
      // Rows without a tick, or with one that was not asked for, belong to no round.
      if (t && round_of.contains(*t)) rows_of[round_of.at(*t)].push_back(r);
    }
    // Stops the test on a mismatch, because the loop below indexes row_groups once per expected
    // round.
    ASSERT_EQ(written->row_groups.size(), rows_of.size());
    size_t k = 0;
    for (const auto& [round, rows] : rows_of) {
      SCOPED_TRACE("round " + std::to_string(round));
      EXPECT_EQ(written->row_groups[k].round_number, round);
      EXPECT_EQ(written->row_groups[k].rows, rows.size());
      // round_number is not a parse column; the file repeats the round for each of its rows. Two
      // rows of round 3 give "round_number: 3, 3".
      std::vector<std::string> expected = {"round_number:"};
      for (size_t i = 0; i < rows.size(); ++i) expected[0] += (i == 0 ? " " : ", ") + std::to_string(round);
      // Follows the descriptors and skips those without data, which gives the column order and the
      // omissions expected of the file.
      for (const first_pass::PropInfo& info : output->prop_controller.prop_infos()) {
        const auto it = output->prop_columns.find(info.prop_id);
        if (it == output->prop_columns.end() || !it->second.has_column()) continue;
        std::string line = info.prop_friendly_name + ":";
        for (size_t i = 0; i < rows.size(); ++i) line += (i == 0 ? " " : ", ") + parse_value_text(*it->second.column(), rows[i]);
        expected.push_back(line);
      }
      // Row groups are read by position, not by round number, so k moves in step with the sorted
      // map.
      ReplayResult<ReplayRound> read = read_replay_round(dir.file("r.parquet"), k);
      ASSERT_TRUE(read.has_value()) << read.error().message;
      EXPECT_EQ(testing::round_text(*read), expected);
      ++k;
    }
    // The tick given twice is only in its later round.
    for (const auto& [round, rows] : rows_of) {
      for (size_t r : rows) {
        if (tick.get<ColumnKind::I32>()[r] == ticks.front()) {
          EXPECT_EQ(round, 11);
        }
      }
    }
    ++checked;
  }
  if (checked == 0) GTEST_SKIP() << "no recordings";
}

// Every round of the file at `path`, as the round reader's text shows it.
std::vector<std::vector<std::string>> all_rounds(const std::string& path, size_t groups) {
  std::vector<std::vector<std::string>> out;
  for (size_t g = 0; g < groups; ++g) {
    ReplayResult<ReplayRound> read = read_replay_round(path, g);
    if (!read.has_value()) {
      // An unreadable round still takes its place in the list, so later rounds keep their indexes
      // and the message shows up in the comparison.
      out.push_back({"error: " + read.error().message});
      continue;
    }
    out.push_back(testing::round_text(*read));
  }
  return out;
}

TEST(ReplayRecorded, WritingWhileParsingGivesTheFileWrittenAfterTheParse) {
  // The built match has many full packets, so its parse runs in many segments and the file
  // takes many pieces; the recordings hold one.
  const std::vector<kestrix::testing::NamedDemo> demos =
      kestrix::testing::recordings_and_built({{"full_match", vantora::testing::full_match()}});
  for (const kestrix::testing::NamedDemo& demo : demos) {
    SCOPED_TRACE(demo.name);
    // Every third tick of the demo, rounds of a sixth of it given from the last to the first,
    // so rounds begin and end inside the segments.
    ParseSettings probe;
    probe.lookup_table = &second_pass::field_path_lookup_table();
    // A first parse with a wide tick filter, 0 to 199999, and a single prop finds out how far the
    // demo goes.
    std::vector<int32_t> every(200000);
    for (size_t t = 0; t < every.size(); ++t) every[t] = static_cast<int32_t>(t);
    set_replay_parse_request(probe, {"X"}, every);
    Result<ParseOutput> probed = run_row_channels(probe, demo.bytes);
    ASSERT_TRUE(probed.has_value()) << probed.error().display();
    const auto& probe_ticks = probed->prop_columns.at(first_pass::kTickPropId).column()->get<ColumnKind::I32>();
    ASSERT_FALSE(probe_ticks.empty());
    // The tick of the last row is taken as the end of the demo.
    const int32_t last_tick = *probe_ticks.back();
    std::vector<int32_t> ticks;
    std::vector<int32_t> rounds;
    for (int32_t t = last_tick; t >= 0; t -= 3) {
      ticks.push_back(t);
      // Adding 1 keeps the divisor above zero for a short demo and the highest round at 5. With a
      // last tick of 1000 the divisor is 167: tick 1000 falls in round 5, tick 166 in round 0.
      // Counting down gives the rounds in the reverse of their order in the file.
      rounds.push_back(t / (last_tick / 6 + 1));
    }

    testing::ScratchDir dir;
    for (SecondPassMode mode : {SecondPassMode::Parallel, SecondPassMode::ParallelWhenSafe}) {
      SCOPED_TRACE(mode == SecondPassMode::Parallel ? "parallel segments" : "parallel segments when safe");
      ParseSettings after_settings;
      after_settings.lookup_table = &second_pass::field_path_lookup_table();
      set_replay_parse_request(after_settings, kProps, ticks);
      // Has to follow the request, which sets a mode of its own.
      after_settings.second_pass_mode = mode;
      // Copied before the first parse, because running the row channels changes the settings they
      // are given.
      ParseSettings while_settings = after_settings;

      Result<ParseOutput> output = run_row_channels(after_settings, demo.bytes);
      ASSERT_TRUE(output.has_value()) << output.error().display();
      ReplayResult<ReplayWriteResult> after = write_replay_from_parse(*output, dir.file("after.parquet"), ticks, rounds);
      ASSERT_TRUE(after.has_value()) << after.error().message;

      std::optional<ReplayResult<ReplayWriteResult>> during;
      Result<ParseOutput> streamed =
          parse_into_replay_file(while_settings, demo.bytes, nullptr, dir.file("while.parquet"), ticks, rounds, during);
      ASSERT_TRUE(streamed.has_value()) << streamed.error().display();
      // Holds on both routes, whether the rows were streamed or the demo was parsed a second time.
      EXPECT_TRUE(streamed->prop_columns.empty());
      // There are two layers to check: the optional shows that the write was reached, and the
      // result inside it shows whether it succeeded.
      ASSERT_TRUE(during.has_value());
      ASSERT_TRUE(during->has_value()) << during->error().message;

      EXPECT_EQ((*during)->rows, after->rows);
      EXPECT_EQ((*during)->parquet_rows, after->parquet_rows);
      // Must match before the loop, which uses one index for both lists.
      ASSERT_EQ((*during)->row_groups.size(), after->row_groups.size());
      for (size_t g = 0; g < after->row_groups.size(); ++g) {
        EXPECT_EQ((*during)->row_groups[g].round_number, after->row_groups[g].round_number);
        EXPECT_EQ((*during)->row_groups[g].rows, after->row_groups[g].rows);
      }
      // Compares what the two files read back as, not their bytes, so the files may differ in
      // layout but not in rows, values or column order.
      EXPECT_EQ(all_rounds(dir.file("while.parquet"), after->row_groups.size()),
                all_rounds(dir.file("after.parquet"), after->row_groups.size()));
      // At most six rounds are possible, 0 to 5. Requiring five makes sure that the comparison
      // covered several round changes.
      EXPECT_GE(after->row_groups.size(), 5u);
    }
  }
}

}  // namespace
}  // namespace kestrix::replay
