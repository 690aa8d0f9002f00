// The per-tick driver: which road a request takes, that every road gives the same columns
// row for row as one whole-file parse (recordings and builder demos), that channels which do
// not line up fall back to that parse, and that the tick, player and prop-state filters keep
// exactly the rows they name.
#include "kestrix/parser/row_channels.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <limits>
#include <set>
#include <stdexcept>
#include <thread>

#include "kestrix/parser/first_pass/prop_names.h"
#include "kestrix/parser/internal_error.h"
#include "kestrix/parser/segment_jobs.h"
#include "kestrix/parser/second_pass/fields/field_path.h"
#include "kestrix/parser/testing/column_text.h"
#include "kestrix/parser/testing/recordings.h"
#include "kestrix/parser/thread_pool.h"
#include "tests/support/demo_builder/demo_builder.h"
#include "tests/support/demo_builder/scenarios.h"

namespace kestrix {
namespace {

using Columns = std::map<std::string, std::vector<std::string>>;
using kestrix::testing::named_columns;

// The flags expected in the caller's settings after each road; they repeat the driver's own
// constants and have to change with them.
constexpr std::array<bool, 6> kRowChannelFlags{true, false, false, false, false, false};
constexpr std::array<bool, 6> kDefaultFlags{false, true, true, true, true, false};

// One pool of eight workers, made at the first call and shared by the tests that do not need a
// certain number of workers.
ThreadPool& pool() {
  static ThreadPool p(8);
  return p;
}

using Source = kestrix::testing::NamedDemo;

// Built once. The parameterised suites use positions in this list both for their range and for
// their test names, so it must not change between calls.
const std::vector<Source>& sources() {
  static const std::vector<Source> all = kestrix::testing::recordings_and_built(
      {{"small_match", vantora::testing::small_match()}, {"events_match", vantora::testing::events_match()}});
  return all;
}

// The resolved names are taken to be in the order of `wanted`, so entry i of one list is matched
// with entry i of the other. The resolve result is dereferenced unchecked: the names must be known
// ones.
ParseSettings tick_settings(const std::vector<std::string>& wanted) {
  ParseSettings s;
  s.lookup_table = &second_pass::field_path_lookup_table();
  s.parse_entities = true;
  s.option_6 = true;
  s.wanted_player_props = *first_pass::resolve_wanted_prop_names(wanted);
  for (size_t i = 0; i < wanted.size(); ++i) s.real_name_to_user_name[s.wanted_player_props[i]] = wanted[i];
  return s;
}

// One whole-file parse of every prop: what the fallback returns.
Columns reference(const ParseSettings& request, std::span<const uint8_t> demo) {
  ParseSettings s = request;
  // Single mode keeps this parse in one pass, so the columns the roads are measured against do not
  // depend on segments or on a join.
  s.second_pass_mode = SecondPassMode::Single;
  auto out = run_parse(s, demo, pool());
  EXPECT_TRUE(out.has_value()) << out.error().display();
  return out.has_value() ? named_columns(*out) : Columns{};
}

// What a test needs to know about one call: the columns as text by name, the road taken, and the
// settings as the driver left them.
struct Road {
  Columns columns;
  RowChannelPath path;
  ParseSettings settings_after;
};

// Works on a copy of the request, because the driver changes the settings it gets; the same
// request can so be used for several runs. The trace is taken by value, and its path is read after
// the call.
Road run_road(const ParseSettings& request, std::span<const uint8_t> demo, RowChannelTrace trace = {}) {
  ParseSettings s = request;
  auto out = run_row_channels(s, demo, pool(), &trace);
  EXPECT_TRUE(out.has_value()) << out.error().display();
  return {out.has_value() ? named_columns(*out) : Columns{}, trace.path, s};
}

// A result without a tick column counts as zero rows.
size_t row_count(const Columns& c) { return c.count("tick") ? c.at("tick").size() : 0; }

// No name here needs the whole file, so the request stays on the segmented road. kSplit mixes in
// props that do, which is what brings the two channels into play.
const std::vector<std::string> kSafe = {"X", "Y", "Z", "health", "is_alive", "team_num", "active_weapon_name"};
const std::vector<std::string> kSplit = {"X", "health", "m_pReserveAmmo",
                                         "CCSPlayerPawn.CCSPlayer_MovementServices.m_bDucked", "team_num"};
const std::vector<std::string> kUnsafeOnly = {"m_pReserveAmmo"};
// Pawn and controller props only: the rows resolve just the pawn, controller and rules entities.
const std::vector<std::string> kPlain = {"health", "CCSPlayerController.m_iTeamNum", "m_pReserveAmmo", "entity_id"};

class RowChannelRoads : public ::testing::TestWithParam<size_t> {
 protected:
  const Source& source() const { return sources().at(GetParam()); }
};

// Compares each road with the one-pass parse of the same request, column by column and row by row.
// It also checks that the key props added for the join are gone from the result, unless the
// request named them.
TEST_P(RowChannelRoads, EveryRoadGivesTheWholeFileParsesColumns) {
  struct Case {
    const char* name;
    const std::vector<std::string>& wanted;
    RowChannelPath path;
  };
  for (const Case& c : {Case{"segment-safe props", kSafe, RowChannelPath::Segmented},
                        Case{"safe and unsafe props", kSplit, RowChannelPath::Channels},
                        Case{"one unsafe prop", kUnsafeOnly, RowChannelPath::Channels},
                        Case{"plain props", kPlain, RowChannelPath::Channels}}) {
    SCOPED_TRACE(c.name);
    const ParseSettings request = tick_settings(c.wanted);
    const Columns expected = reference(request, source().bytes);
    // Without rows the comparisons below would hold for two empty results and prove nothing.
    ASSERT_GT(row_count(expected), 0u);
    const Road road = run_road(request, source().bytes);
    EXPECT_EQ(road.path, c.path);
    // The segmented and the channel road both leave the row-channel flags behind; a silent
    // fallback would have put the defaults back.
    EXPECT_EQ(road.settings_after.feature_flags, kRowChannelFlags);
    EXPECT_EQ(road.columns, expected);
    // Among these cases just kPlain asks for the entity id, so only there may the column remain.
    const bool wants_entity_id = std::find(c.wanted.begin(), c.wanted.end(), "entity_id") != c.wanted.end();
    EXPECT_EQ(road.columns.count("entity_id"), wants_entity_id ? 1u : 0u) << "only a wanted key prop is reported";
    EXPECT_EQ(road.columns.count("total_rounds_played"), 0u);
    // The second run has the variable at "0" and must give the same columns. It is unset right
    // after, so the next case starts from the usual state.
    setenv("TERVANDOLO_SPARSE_COLUMNS", "0", 1);
    const Road dense = run_road(request, source().bytes);
    unsetenv("TERVANDOLO_SPARSE_COLUMNS");
    EXPECT_EQ(dense.columns, expected) << "without sparse columns";
  }
}

// The range is fixed when the tests are registered, so the sources are already built then. The
// names go into the test names and must differ from each other.
INSTANTIATE_TEST_SUITE_P(Sources, RowChannelRoads, ::testing::Range<size_t>(0, sources().size()),
                         [](const auto& info) { return sources().at(info.param).name; });

// Picks the built match by name, as its position depends on which recordings are there; the first
// source stands in if it is missing.
const Source& events_source() {
  for (const Source& s : sources())
    if (s.name == "events_match") return s;
  return sources().front();
}

// Each case starts from a request that would take the channels and changes one setting, so this
// setting alone explains the other road.
TEST(RowChannels, RequestsTheChannelsCannotServeTakeThePlainParse) {
  struct Case {
    const char* name;
    std::function<void(ParseSettings&)> change;
  };
  const Case cases[] = {
      {"prop states", [](ParseSettings& s) { s.wanted_prop_states["CCSPlayerPawn.m_iHealth"] = second_pass::Variant::i32(100); }},
      {"events", [](ParseSettings& s) { s.wanted_events = {"all"}; }},
      {"other props", [](ParseSettings& s) { s.wanted_other_props = {"CCSTeam.m_iScore"}; }},
      {"infernos", [](ParseSettings& s) { s.parse_infernos = true; }},
      {"updated field names", [](ParseSettings& s) { s.list_updated_fields = true; }},
      {"no entities", [](ParseSettings& s) { s.parse_entities = false; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ParseSettings request = tick_settings(kSplit);
    c.change(request);
    const Road road = run_road(request, events_source().bytes);
    EXPECT_EQ(road.path, RowChannelPath::PlainParse);
    // A fresh trace already says PlainParse, so the path alone would not show much. Untouched
    // flags and mode prove that the driver left before changing the settings.
    EXPECT_EQ(road.settings_after.feature_flags, kDefaultFlags) << "settings unchanged";
    EXPECT_EQ(road.settings_after.second_pass_mode, SecondPassMode::ParallelWhenSafe);
  }
}

// Damages the two results between the second passes and the alignment check, one way per case. The
// answer must still be the right one, which shows that the fallback parses again instead of using
// the damaged columns.
TEST(RowChannels, ChannelsThatDoNotLineUpFallBackToTheWholeFileParse) {
  const ParseSettings request = tick_settings(kSplit);
  const Columns expected = reference(request, events_source().bytes);
  struct Case {
    const char* name;
    std::function<void(ParseOutput&, ParseOutput&)> spoil;
  };
  auto whole_column = [](ParseOutput& out, uint32_t id) -> second_pass::LazyColumn& { return out.prop_columns.at(id); };
  const Case cases[] = {
      {"a tick differs at one row",
       [&](ParseOutput&, ParseOutput& whole) {
         // One differing value in the middle is enough; the row counts still match, so the
         // comparison of values has to find it.
         auto& ticks = whole_column(whole, first_pass::kTickPropId).column()->get<second_pass::ColumnKind::I32>();
         ticks[ticks.size() / 2] = *ticks[ticks.size() / 2] + 1;
       }},
      {"a steamid missing in the segmented channel",
       [&](ParseOutput& segmented, ParseOutput&) {
         // An empty key in the segmented result is refused even though the number of rows is
         // right.
         segmented.prop_columns.at(first_pass::kSteamidPropId).column()->get<second_pass::ColumnKind::U64>()[0].reset();
       }},
      {"the entity ids of another kind",
       [&](ParseOutput&, ParseOutput& whole) {
         // Replaced by a column of the same length, so the row count cannot be what gives it away.
         second_pass::LazyColumn other;
         for (size_t i = 0; i < whole_column(whole, 100000003).row_count(); ++i) other.push_value(second_pass::Variant::u32(1));
         whole.prop_columns[100000003] = std::move(other);
       }},
      {"a whole-file column one row short",
       [&](ParseOutput&, ParseOutput& whole) {
         // Shortens the first filled column that is none of these three keys, then stops. Whether
         // it is the rounds key or a wanted prop, its size no longer equals the tick count.
         for (auto& [id, column] : whole.prop_columns) {
           if (id == first_pass::kTickPropId || id == first_pass::kSteamidPropId || id == 100000003) continue;
           if (!column.has_column()) continue;
           // Storage that is not a plain vector has no pop_back of its own, so its last row is
           // removed through rows().
           std::visit([](auto& xs) {
             if constexpr (requires { xs.pop_back(); }) xs.pop_back();
             else xs.rows().pop_back();
           }, column.column()->storage());
           return;
         }
       }},
      {"no rows", [&](ParseOutput& segmented, ParseOutput&) { segmented.prop_columns.clear(); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RowChannelTrace trace;
    // The damage goes in through the driver's own hook, which runs once both channels have
    // succeeded.
    trace.before_alignment = c.spoil;
    const Road road = run_road(request, events_source().bytes, std::move(trace));
    EXPECT_EQ(road.path, RowChannelPath::Fallback);
    EXPECT_EQ(road.settings_after.feature_flags, kDefaultFlags);
    // The mode starts as ParallelWhenSafe, so Single here comes from the fallback.
    EXPECT_EQ(road.settings_after.second_pass_mode, SecondPassMode::Single);
    EXPECT_EQ(road.columns, expected);
  }
}

// The velocity prop disqualifies the request after the first pass, before a channel starts. The
// second half cuts the demo short and expects the driver to report what a direct parse reports.
TEST(RowChannels, AVelocityPropFallsBackAndAFailingFirstPassIsReturned) {
  ParseSettings request = tick_settings({"m_pReserveAmmo", "velocity_X", "X", "health"});
  const Columns expected = reference(request, events_source().bytes);
  const Road road = run_road(request, events_source().bytes);
  EXPECT_EQ(road.path, RowChannelPath::Fallback);
  EXPECT_EQ(road.columns, expected);

  std::vector<uint8_t> broken = events_source().bytes;
  // Forty bytes are left of the file, too few for a match.
  broken.resize(40);
  RowChannelTrace trace;
  auto out = run_row_channels(request, broken, pool(), &trace);
  ParseSettings plain = tick_settings({"m_pReserveAmmo", "X"});
  auto direct = run_parse(plain, broken, pool());
  // Success or failure must agree with the direct parse; the messages can be compared only if both
  // failed.
  EXPECT_EQ(out.has_value(), direct.has_value());
  if (!out.has_value() && !direct.has_value()) {
    EXPECT_EQ(trace.path, RowChannelPath::FirstPassFailed);
    EXPECT_EQ(out.error().display(), direct.error().display());
  }
}

// --- Rows handed to a sink while the parse runs ---

struct Pieces {
  // Entry i of both vectors comes from the same sink call. The descriptors are copied, because the
  // sink gets them as a span that it does not own.
  std::vector<std::vector<first_pass::PropInfo>> descriptors;
  std::vector<second_pass::PropColumns> rows;
};

// A missing value becomes -1, and a piece without a tick column gives an empty list.
std::vector<int32_t> piece_ticks(const second_pass::PropColumns& rows) {
  std::vector<int32_t> out;
  const auto it = rows.find(first_pass::kTickPropId);
  if (it == rows.end() || !it->second.column()) return out;
  for (const auto& t : it->second.column()->get<second_pass::ColumnKind::I32>()) out.push_back(t.value_or(-1));
  return out;
}

// Runs three requests per demo with and without a sink. The pieces must come in tick order, carry
// the same descriptors as the plain result and give the same columns when put together again.
TEST(RowPieces, TheSinkTakesTheOutputsRowsInOrderSegmentBySegment) {
  std::vector<Source> demos;
  for (const Source& s : sources())
    if (s.name != "small_match") demos.push_back(s);
  auto built = vantora::testing::build_demo(vantora::testing::full_match());
  ASSERT_TRUE(built.has_value());
  demos.push_back({"full_match", std::move(built->bytes)});
  for (const Source& source : demos) {
    SCOPED_TRACE(source.name);
    // The even ticks from 0 to 6998: a filter that leaves gaps in the rows, and perhaps pieces
    // with no rows at all.
    ParseSettings every_other = tick_settings(kSafe);
    for (int32_t t = 0; t < 7000; t += 2) every_other.wanted_ticks.push_back(t);
    for (const ParseSettings& request : {tick_settings(kSafe), every_other, tick_settings(kSplit)}) {
      // The call changes its settings, so the run without a sink and the run with one each get
      // their own copy.
      ParseSettings plain = request;
      auto expected = run_row_channels(plain, source.bytes, pool());
      ASSERT_TRUE(expected.has_value());
      Pieces pieces;
      const RowPieceSink sink = [&](std::span<const first_pass::PropInfo> descriptors, second_pass::PropColumns rows) {
        // Runs on each hand-over; returning true asks for the next piece.
        pieces.descriptors.emplace_back(descriptors.begin(), descriptors.end());
        pieces.rows.push_back(std::move(rows));
        return true;
      };
      ParseSettings streamed = request;
      auto out = run_row_channels(streamed, source.bytes, pool(), nullptr, nullptr, &sink);
      ASSERT_TRUE(out.has_value()) << out.error().display();
      EXPECT_TRUE(out->prop_columns.empty()) << "the rows went to the sink";
      EXPECT_EQ(out->prop_controller.prop_infos(), expected->prop_controller.prop_infos());
      // The order and descriptor checks loop over the pieces, so they would pass without testing
      // anything if there were none.
      ASSERT_FALSE(pieces.rows.empty());
      for (const auto& d : pieces.descriptors) EXPECT_EQ(d, expected->prop_controller.prop_infos());
      // In order: no piece starts before the one before it ended.
      int32_t last = std::numeric_limits<int32_t>::min();
      for (const auto& rows : pieces.rows) {
        const std::vector<int32_t> ticks = piece_ticks(rows);
        if (ticks.empty()) continue;
        // Equal ticks are allowed, as a tick has a row for each player. The start value is the
        // smallest int32_t, so the first piece passes.
        EXPECT_GE(ticks.front(), last);
        EXPECT_TRUE(std::is_sorted(ticks.begin(), ticks.end()));
        last = ticks.back();
      }
      // The requests are told apart by the number of their props: seven in kSafe, with or without
      // the tick filter, and five in kSplit.
      const bool split = request.wanted_player_props.size() != tick_settings(kSafe).wanted_player_props.size();
      if (source.name == "full_match" && !split) {
        EXPECT_GT(pieces.rows.size(), 4u) << "a piece per segment";
      }
      if (split) {
        // The channels can be joined only when both are complete, so the sink gets a single piece.
        EXPECT_EQ(pieces.rows.size(), 1u) << "the joined channels come whole";
      }
      ParseOutput joined;
      joined.prop_controller = expected->prop_controller;
      // The pieces are moved into the merge, which is why this comes after the last check that
      // reads them.
      joined.prop_columns = merge_prop_column_maps(std::move(pieces.rows), false, nullptr);
      EXPECT_EQ(named_columns(joined), named_columns(*expected));
    }
  }
}

// The sink accepts the first piece and refuses the second, as 2 < 2 is false. The parse must then
// end with an error, and the count of two shows that no later piece was offered.
TEST(RowPieces, ASinkThatRefusesStopsTheParse) {
  auto built = vantora::testing::build_demo(vantora::testing::full_match());
  ASSERT_TRUE(built.has_value());
  size_t calls = 0;
  const RowPieceSink sink = [&](std::span<const first_pass::PropInfo>, second_pass::PropColumns) {
    return ++calls < 2;
  };
  ParseSettings request = tick_settings(kSafe);
  auto out = run_row_channels(request, built->bytes, pool(), nullptr, nullptr, &sink);
  ASSERT_FALSE(out.has_value());
  EXPECT_EQ(out.error().display(), "Cancelled");
  EXPECT_EQ(calls, 2u);
}

// --- A sink or a segment that throws ---

// Runs `call`, failing the test when it has not returned after a minute. A parse that never
// returns would hold the whole test binary, so the binary ends there.
void returns(const std::function<void()>& call) {
  // The task keeps an exception thrown by `call` and passes it on through the future, so it does
  // not end the runner thread.
  std::packaged_task<void()> task(call);
  std::future<void> done = task.get_future();
  std::thread runner(std::move(task));
  if (done.wait_for(std::chrono::minutes(1)) != std::future_status::ready) {
    ADD_FAILURE() << "the call never returned";
    // _Exit flushes no streams, so the failure message is written out first. It also skips the
    // destructors, which would otherwise run while the stuck thread is still working.
    std::fflush(nullptr);
    std::_Exit(1);
  }
  // The join comes before get(), because get() throws what the call threw, and destroying a thread
  // that is still joinable ends the program.
  runner.join();
  done.get();
}

// The message of what `call` throws; empty when it throws nothing.
std::string thrown_by(const std::function<void()>& call) {
  // Exceptions not derived from std::exception are not caught here and reach the caller.
  try {
    call();
  } catch (const std::exception& error) {
    return error.what();
  }
  return {};
}

// Lets the sink throw at the first, the third and the last piece, on pools of one to eight
// workers. The same exception must reach the caller, the parse must not hang, and the pool must
// still be usable.
TEST(RowPieces, AThrowingSinkFailsTheParseOnEveryPool) {
  auto built = vantora::testing::build_demo(vantora::testing::full_match());
  ASSERT_TRUE(built.has_value());
  size_t pieces = 0;
  // Counts the pieces and accepts each one; the total gives the number of the last call for the
  // cases below.
  const RowPieceSink count = [&](std::span<const first_pass::PropInfo>, second_pass::PropColumns) { return ++pieces > 0; };
  ParseSettings counted = tick_settings(kSafe);
  ASSERT_TRUE(run_row_channels(counted, built->bytes, pool(), nullptr, nullptr, &count).has_value());
  // Two workers have a window of four, so with more than eight pieces a throw at an early call
  // comes while segments are still waiting.
  ASSERT_GT(pieces, 8u) << "more segments than two workers' window";
  for (const size_t workers : {1u, 2u, 4u, 8u}) {
    ThreadPool workers_pool(workers);
    for (const size_t throwing_call : {size_t{1}, size_t{3}, pieces}) {
      SCOPED_TRACE(std::to_string(workers) + " workers, the sink throws at call " + std::to_string(throwing_call));
      // The counter has no lock, so the test depends on the sink's calls not overlapping.
      size_t calls = 0;
      const RowPieceSink sink = [&](std::span<const first_pass::PropInfo>, second_pass::PropColumns) {
        if (++calls == throwing_call) throw std::runtime_error("sink failed at call " + std::to_string(calls));
        return true;
      };
      ParseSettings request = tick_settings(kSafe);
      std::string error;
      returns([&] {
        // `error` is written on the runner thread and read once `returns` has joined it, so the
        // two cannot race.
        error = thrown_by([&] { (void)run_row_channels(request, built->bytes, workers_pool, nullptr, nullptr, &sink); });
      });
      EXPECT_EQ(error, "sink failed at call " + std::to_string(throwing_call));
      EXPECT_EQ(calls, throwing_call) << "nothing is handed on after the throw";
    }
    // A worker lost or blocked by the earlier throws would show up here, as this parse uses the
    // same pool.
    ParseSettings again = tick_settings(kSafe);
    EXPECT_TRUE(run_row_channels(again, built->bytes, workers_pool).has_value()) << "the pool runs on";
  }
}

// Tests run_segment_jobs directly with empty outputs, so that a throw can be placed at a chosen
// segment or hand-over, which a real demo would not allow.
TEST(RowPieces, AThrowingSegmentOrHandOverStopsEveryJob) {
  constexpr size_t kSegments = 40;
  // The schedule is 39, 38, down to 0, so position 17 of the schedule is slot 22. Code that mixes
  // up positions and slots fails the order check.
  std::vector<size_t> schedule(kSegments);
  for (size_t k = 0; k < kSegments; ++k) schedule[k] = kSegments - 1 - k;  // slot order differs from the schedule's
  struct Case {
    const char* name;
    bool delivered;            // the segments are handed on in order
    // Segment positions count from 0 and hand-over calls from 1. Each case sets one of the two, so
    // the expected message is clear.
    std::optional<size_t> segment_throws;  // at this position of the schedule
    std::optional<size_t> deliver_throws;  // at this call
  };
  const Case cases[] = {
      {"the first segment throws", true, 0, std::nullopt},
      {"a middle segment throws", true, 17, std::nullopt},
      {"the last segment throws", true, kSegments - 1, std::nullopt},
      {"the first hand-over throws", true, std::nullopt, 1},
      {"a middle hand-over throws", true, std::nullopt, 9},
      {"the last hand-over throws", true, std::nullopt, kSegments},
      {"a segment throws, nothing handed on", false, 5, std::nullopt},
  };
  for (const size_t workers : {1u, 2u, 3u, 4u, 8u}) {
    ThreadPool workers_pool(workers);
    for (const Case& c : cases) {
      SCOPED_TRACE(std::to_string(workers) + " workers, " + c.name);
      SegmentSlots slots(kSegments);
      std::vector<size_t> handed_on;
      const SegmentDelivery delivery{[&](size_t i) {
                                       // A slot has to be filled before it is handed on.
                                       EXPECT_TRUE(slots[i].has_value());
                                       handed_on.push_back(i);
                                       if (c.deliver_throws && handed_on.size() == *c.deliver_throws)
                                         throw std::runtime_error("hand-over failed");
                                       return true;
                                     },
                                     2 * workers};
      const auto run = [&](size_t i) -> Result<second_pass::SecondPassOutput> {
        if (c.segment_throws && i == schedule[*c.segment_throws]) throw InternalError("segment failed");
        // Waits from 0 to 300 microseconds depending on the slot, so that segments finish in
        // another order than they started.
        std::this_thread::sleep_for(std::chrono::microseconds(50 * (i % 7)));
        return second_pass::SecondPassOutput{};
      };
      std::string error;
      returns([&] {
        // Without a delivery the jobs only fill their slots, and an exception must still get out.
        error = thrown_by([&] { run_segment_jobs(workers_pool, schedule, slots, run, c.delivered ? &delivery : nullptr); });
      });
      EXPECT_EQ(error, c.segment_throws ? "segment failed" : "hand-over failed");
      if (c.deliver_throws) {
        EXPECT_EQ(handed_on.size(), *c.deliver_throws) << "nothing is handed on after the throw";
      }
      // If the segment at position 17 throws, at most positions 0 to 16 can be handed on, which is
      // 17 hand-overs. It may be fewer, as the jobs stop early.
      const size_t limit = c.segment_throws ? *c.segment_throws : kSegments;
      // An ASSERT, because std::equal reads as many schedule entries as were handed on and must
      // not run past the end.
      ASSERT_LE(handed_on.size(), limit) << "nothing passes the failed segment";
      EXPECT_TRUE(std::equal(handed_on.begin(), handed_on.end(), schedule.begin())) << "handed on in schedule order";
    }
  }
}

// The rows of `all` whose row index passes `keep`, column by column.
Columns rows_where(const Columns& all, const std::function<bool(size_t)>& keep) {
  // Builds the expected result of a filter from the unfiltered one: index r means the same row in
  // each column, so a test on one column selects the rows of all.
  Columns out;
  for (const auto& [name, rows] : all) {
    auto& kept = out[name];
    for (size_t r = 0; r < rows.size(); ++r)
      if (keep(r)) kept.push_back(rows[r]);
    // The erase ends the life of `kept`, so it has to be the last step for this column.
    if (kept.empty()) out.erase(name);  // a parse without rows reports no column
  }
  return out;
}

class RowFilters : public ::testing::TestWithParam<size_t> {};

// Each filter is checked against the unfiltered parse of the same source with the unwanted rows
// taken out, so both a lost row and an extra one are noticed.
TEST_P(RowFilters, TicksPlayersAndPropStatesKeepExactlyTheirRows) {
  const Source& source = sources().at(GetParam());
  const std::vector<std::string> wanted = {"X", "health", "is_alive", "team_num", "name"};
  const Columns all = reference(tick_settings(wanted), source.bytes);
  ASSERT_GT(row_count(all), 10u);
  const auto& ticks = all.at("tick");
  const auto& steamids = all.at("steamid");

  // The ticks of two real rows, one a third of the way in and one at the end. A set, as both could
  // be the same tick.
  const std::set<std::string> tick_set = {ticks[ticks.size() / 3], ticks[ticks.size() - 1]};
  ParseSettings by_tick = tick_settings(wanted);
  // The column texts have one character before the number, which has to go before the conversion.
  for (const std::string& t : tick_set) by_tick.wanted_ticks.push_back(std::stoi(t.substr(1)));
  by_tick.wanted_ticks.push_back(-5);  // no row has it
  EXPECT_EQ(run_road(by_tick, source.bytes).columns, rows_where(all, [&](size_t r) { return tick_set.count(ticks[r]); }));

  ParseSettings by_player = tick_settings(wanted);
  // The first row's player, so at least one row must remain.
  by_player.wanted_players = {std::stoull(steamids[0].substr(1))};
  EXPECT_EQ(run_road(by_player, source.bytes).columns,
            rows_where(all, [&](size_t r) { return steamids[r] == steamids[0]; }));

  struct State {
    const char* prop;
    second_pass::Variant value;
    const char* column;
  };
  // A state matches on kind as well as value: health holds i32 values, so the u32 of 100 is
  // expected to keep nothing.
  for (const State& s : {State{"is_alive", second_pass::Variant::boolean(true), "is_alive"},
                         State{"team_num", second_pass::Variant::u32(3), "team_num"},
                         State{"health", second_pass::Variant::i32(100), "health"},
                         State{"health", second_pass::Variant::u32(100), "health"}}) {  // another kind: no row
    SCOPED_TRACE(s.prop);
    ParseSettings by_state = tick_settings(wanted);
    // The filter is keyed by the resolved name, while the column in the result has the name the
    // request used.
    const std::string path = (*first_pass::resolve_wanted_prop_names({s.prop})).front();
    by_state.wanted_prop_states[path] = s.value;
    // Puts the value into a column of one row to get its text in the form used for the parsed
    // columns, kind included, so the two can be compared as strings.
    const std::string expected_text = kestrix::testing::column_texts([&] {
      second_pass::LazyColumn one;
      one.push_value(second_pass::Variant(s.value));
      return one;
    }())[0];
    // If no row has the state, rows_where drops each column, and the filtered parse must report
    // none either.
    const Columns kept = rows_where(all, [&](size_t r) { return all.at(s.column)[r] == expected_text; });
    EXPECT_EQ(run_road(by_state, source.bytes).columns, kept);
    // The small match kills the pawn at index 106 of 100..109: the living players after it keep
    // their rows, and each team's players keep theirs.
    if (source.name == "small_match" && (s.value.kind() != second_pass::VariantKind::U32 || s.column == std::string("team_num"))) {
      EXPECT_GT(row_count(kept), 0u);
      // Fewer rows than without the filter, so a filter that lets everything through cannot pass
      // on this source.
      EXPECT_LT(row_count(kept), row_count(all)) << "the state holds back some rows";
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Sources, RowFilters, ::testing::Range<size_t>(0, sources().size()),
                         [](const auto& info) { return sources().at(info.param).name; });

}  // namespace
}  // namespace kestrix
