/*
 * Checks the written report against a second derivation of the same rows that shares no lookup
 * code with Targets. Snapshots watches the demo in a parser run of its own and expected_rows turns
 * its maps into a change log, while report_rows reads the JSON back into the same RowKey tuples,
 * so the two vectors compare directly, order included. The fixture gives each test a folder of its
 * own, which also shows whether a refused run left files behind. Real recordings go through the
 * same comparison when they are present.
 */
#include "dezi_zizozude_verizure/target_report/target_report.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <tuple>
#include <vector>

#include "dezi_zizozude_verizure/json/json_value.h"
#include "tessel/parser/parser.h"
#include "tests/support/demo_builder/demo_builder.h"
#include "tests/support/demo_builder/scenarios.h"
#include "tests/support/recordings_dir.h"

namespace dezi::target_report {
namespace {

namespace fs = std::filesystem;
using tessel::entity::Entity;

// The part of a row this test checks independently: (tick, slot, name, pawn or -1, pawn
// handle or -1, alive, valid, takeover).
using RowKey = std::tuple<uint32_t, uint32_t, std::string, int64_t, int64_t, bool, bool, bool>;

// Widens the four integer types tested here to int64_t, so a uint32_t handle above 2^31 stays
// positive. A missing value or another stored type gives nullopt. The name must match exactly; the
// last-component fallback of field() is not repeated here.
std::optional<int64_t> integer(const Entity& e, std::string_view name) {
  auto v = e.get_property(name);
  if (!v.has_value() || *v == nullptr) return std::nullopt;
  const auto& s = (*v)->storage();
  if (auto* i = std::get_if<int32_t>(&s)) return *i;
  if (auto* u = std::get_if<uint32_t>(&s)) return *u;
  if (auto* u8 = std::get_if<uint8_t>(&s)) return *u8;
  if (auto* u16 = std::get_if<uint16_t>(&s)) return *u16;
  return std::nullopt;
}

// Snapshots every controller at every tick end of the range with plain lookups of its own.
class Snapshots final : public tessel::parser::Observer {
 public:
  struct Snap {
    std::string name;
    int64_t pawn = -1, pawn_handle = -1;
    bool alive = false, valid = false, takeover = false;
    // expected_rows relies on this equality: a slot whose Snap equals that of the tick before adds
    // no row.
    bool operator==(const Snap&) const = default;
  };
  Snapshots(uint32_t start, uint32_t end) : start_(start), end_(end) {}
  tessel::parser::Interests interests() const override {
    return tessel::parser::Interests::TICK_END | tessel::parser::Interests::ENTITY_STATE;
  }
  tessel::parser::CallbackResult on_tick_end(const tessel::parser::Context& ctx) override {
    // Recorded before the range check, so all_ticks lists tick ends outside the range as well; the
    // recordings test picks its range from it.
    all_ticks.push_back(ctx.tick);
    if (ctx.tick < start_ || ctx.tick > end_) return {};
    // The entry is created even if no controller is found. An empty map lets expected_rows see
    // that the slots of the tick before are gone.
    std::map<uint32_t, Snap>& now = by_tick[ctx.tick];
    for (uint32_t i = 1; i <= 64; ++i) {
      const Entity& c = ctx.entities.slot(i);
      if (!c.occupied() || c.entity_class->name != "CCSPlayerController") continue;
      Snap s;
      if (auto n = c.get_property("m_iszPlayerName"); n.has_value() && *n) {
        if (auto* text = std::get_if<std::string>(&(*n)->storage())) s.name = *text;
      }
      auto bot = c.get_property("m_bControllingBot");
      s.takeover = bot.has_value() && *bot && **bot == tessel::entity::FieldValue(true);
      const auto h = integer(c, s.takeover ? "m_hPawn" : "m_hPlayerPawn");
      if (h && *h >= 0) {
        // Kept before the pawn is looked up, so a handle that leads to no pawn is still reported,
        // with pawn at -1.
        s.pawn_handle = *h;
        auto p = ctx.entities.get_by_handle(static_cast<uint64_t>(*h));
        // The whole handle is compared, not just the slot it leads to, so another entity now in
        // that slot is not taken for the pawn.
        if (p.has_value() && (*p)->handle() == *h && (*p)->entity_class->name == "CCSPlayerPawn") {
          s.pawn = (*p)->index;
          const auto life = integer(**p, "m_lifeState");
          const auto health = integer(**p, "m_iHealth");
          // Both conditions count: life state 0 with health 0 is not alive, and an absent life
          // state is an empty optional, which never equals 0.
          s.alive = life == std::optional<int64_t>(0) && health && *health > 0;
          s.valid = s.alive && integer(**p, "m_hController") == std::optional<int64_t>(c.handle());
        }
      }
      now[i] = s;
    }
    return {};
  }
  // The change log the report must hold.
  std::vector<RowKey> expected_rows() const {
    std::vector<RowKey> rows;
    // Points into by_tick, whose map nodes stay in place while this const method runs, so the
    // address remains usable in the next round.
    const std::map<uint32_t, Snap>* before = nullptr;
    for (const auto& [tick, now] : by_tick) {
      for (const auto& [slot, s] : now) {
        // The first tick has nothing before it and yields a row for each controller. Later a slot
        // is logged if it is new or its Snap changed.
        if (before && before->count(slot) && before->at(slot) == s) continue;
        rows.emplace_back(tick, slot, s.name, s.pawn, s.pawn_handle, s.alive, s.valid, s.takeover);
      }
      if (before) {
        for (const auto& [slot, s] : *before) {
          // A vanished slot keeps its last name and pawn handle but loses the pawn and all three
          // flags. These rows follow the present slots of the tick, the order in which tick_ended
          // appends them; another order would fail the vector comparison.
          if (!now.count(slot)) rows.emplace_back(tick, slot, s.name, -1, s.pawn_handle, false, false, false);
        }
      }
      before = &now;
    }
    return rows;
  }
  std::map<uint32_t, std::map<uint32_t, Snap>> by_tick;
  std::vector<uint32_t> all_ticks;

 private:
  uint32_t start_, end_;
};

Snapshots snapshot(const fs::path& demo, uint32_t start, uint32_t end) {
  auto parser = tessel::parser::Parser::from_file(demo.string());
  EXPECT_TRUE(parser.has_value());
  auto s = parser->add_observer(Snapshots(start, end));
  EXPECT_TRUE(parser->run_to_end().has_value());
  // Returns a copy, because the parser that ran the observer is local to this function.
  return *s->borrow();
}

// Returns null for an absent key, which int_or then turns into its fallback value.
const json::JsonValue* member(const json::JsonValue& v, std::string_view key) {
  for (const auto& m : v.members) {
    if (m.key == key) return &m.value;
  }
  return nullptr;
}

int64_t int_or(const json::JsonValue* v, int64_t absent) {
  return v == nullptr || v->type != json::JsonType::Number ? absent : std::stoll(v->text);
}

std::vector<RowKey> report_rows(const json::JsonValue& report) {
  std::vector<RowKey> rows;
  for (const json::JsonValue& r : member(report, "rows")->items) {
    const json::JsonValue* name = member(r, "name");
    // A null pawn or pawn handle becomes -1, the value Snap uses for none. A tick or slot that is
    // no number becomes -2, which wraps to 4294967294 in the unsigned tuple fields and so does not
    // match an expected slot of 1 to 64.
    rows.emplace_back(int_or(member(r, "tick"), -2), int_or(member(r, "slot"), -2),
                      name->type == json::JsonType::String ? name->text : "", int_or(member(r, "pawn"), -1),
                      int_or(member(r, "pawnHandle"), -1), member(r, "alive")->boolean, member(r, "valid")->boolean,
                      member(r, "takeover")->boolean);
  }
  return rows;
}

class TargetReportTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Process id and test name keep tests that run at the same time apart; the removal below
    // clears leftovers of an earlier process that had the same id.
    dir_ = fs::temp_directory_path() / ("target_report_" + std::to_string(::getpid()) + "_" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  fs::path synthetic() {
    const fs::path p = dir_ / "match.dem";
    EXPECT_TRUE(vantora::testing::write_demo_file(vantora::testing::small_match(), p.string()).has_value());
    return p;
  }
  static std::string read(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }
  // Only the named files exist in the test folder.
  void expect_only(std::vector<fs::path> files) {
    std::vector<fs::path> found;
    for (const auto& e : fs::directory_iterator(dir_)) found.push_back(e.path());
    // Directory iteration has no defined order, so both lists are sorted before they are compared.
    // A forgotten temporary file would appear as an extra entry.
    std::sort(found.begin(), found.end());
    std::sort(files.begin(), files.end());
    EXPECT_EQ(found, files);
  }
  // Runs the report and checks it against the independent snapshots.
  void expect_report_matches(const fs::path& demo, uint32_t start, uint32_t end) {
    const fs::path out = dir_ / "targets.json";
    // run_target_report refuses an existing output, and a test may call this helper more than once
    // in the same folder.
    fs::remove(out);
    Status s = run_target_report({demo, out, start, end});
    ASSERT_TRUE(s.has_value()) << s.error().message();
    const std::string text = read(out);
    ASSERT_FALSE(text.empty());
    EXPECT_EQ(text.find('\n'), std::string::npos);  // compact, no final line break
    EXPECT_EQ(text.back(), '}');
    auto report = json::parse_json(text);
    ASSERT_TRUE(report.has_value());
    EXPECT_EQ(int_or(member(*report, "start"), -1), start);
    EXPECT_EQ(int_or(member(*report, "end"), -1), end);
    EXPECT_EQ(int_or(member(*report, "version"), -1), 1);
    const Snapshots expected = snapshot(demo, start, end);
    EXPECT_EQ(report_rows(*report), expected.expected_rows());
  }

  fs::path dir_;
};

TEST_F(TargetReportTest, SyntheticMatchRowsMatchIndependentSnapshots) {
  const fs::path demo = synthetic();
  expect_report_matches(demo, 95, 205);  // a rename at 100, a death at 200
  // A range of one tick is one full snapshot of every controller, each row with that tick.
  expect_report_matches(demo, 50, 50);
  // The second call replaced the first report, so the file now holds only the range 50 to 50.
  auto report = json::parse_json(read(dir_ / "targets.json"));
  ASSERT_TRUE(report.has_value());
  const auto& rows = member(*report, "rows")->items;
  ASSERT_EQ(rows.size(), 10u);
  for (const auto& r : rows) EXPECT_EQ(int_or(member(r, "tick"), -1), 50);
  EXPECT_EQ(member(rows[0], "name")->text, vantora::testing::match_players()[0].name);
  expect_only({demo, dir_ / "targets.json"});
}

TEST_F(TargetReportTest, RefusalsTouchNoFile) {
  const fs::path demo = synthetic();
  const fs::path out = dir_ / "targets.json";
  struct Case {
    const char* name;
    TargetReportOptions options;
    std::string message;
  };
  // The two absent-tick cases fail only after the whole demo is parsed, yet before the temporary
  // file is created, so the folder must still hold nothing but the demo.
  const Case cases[] = {
      // The input is not even opened for a reversed range.
      {"reversed range", {dir_ / "missing.dem", out, 100, 99}, "invalid range or output already exists"},
      {"start tick never ends", {demo, out, 400, 500}, "requested ticks absent from demo"},
      {"end beyond the demo", {demo, out, 300, 400}, "requested ticks absent from demo"},
      {"missing input", {dir_ / "missing.dem", out, 1, 2}, os_error_text(ENOENT)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Status s = run_target_report(c.options);
    ASSERT_FALSE(s.has_value());
    EXPECT_EQ(s.error().message(), c.message);
    expect_only({demo});
  }

  { std::ofstream(out) << "earlier report"; }
  // Here the range is in order and the input exists, so the earlier report alone causes the
  // refusal, and its content must survive.
  Status s = run_target_report({demo, out, 1, 2});
  ASSERT_FALSE(s.has_value());
  EXPECT_EQ(s.error().message(), "invalid range or output already exists");
  EXPECT_EQ(read(out), "earlier report");
  expect_only({demo, out});
}

TEST_F(TargetReportTest, RealRecordingsMatchIndependentSnapshots) {
  for (const char* file : {"14090.dem", "14150_ag2.dem", "14132.dem"}) {
    SCOPED_TRACE(file);
    const fs::path demo = fs::path(vantora::testing::recordings_dir()) / file;
    if (!fs::exists(demo)) GTEST_SKIP() << "recording not present: " << demo;
    // This pass serves only to collect all_ticks; the range 0 to 0 keeps the snapshots themselves
    // small.
    const Snapshots all = snapshot(demo, 0, 0);
    // More than 20 entries keep both picks in bounds and in order: with 21 ticks they are indexes
    // 5 and 16.
    ASSERT_GT(all.all_ticks.size(), 20u);
    // Whole tick ends inside the demo (the one before the first tick is not a demo tick).
    const uint32_t start = all.all_ticks[5];
    const uint32_t end = all.all_ticks[all.all_ticks.size() - 5];
    expect_report_matches(demo, start, end);
  }
}

}  // namespace
}  // namespace dezi::target_report
