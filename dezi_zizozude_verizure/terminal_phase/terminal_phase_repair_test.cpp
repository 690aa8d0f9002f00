/*
 * Runs the whole repair on demo files generated from scripts, and on real recordings when they are
 * present. Each test works in its own temporary directory, and listing that directory before or
 * after a call shows whether an output or a stray temporary file was left. Scripts are varied by
 * swapping one phase value for another, which yields demos with no terminal phase or with no live
 * phase before it.
 */
#include "dezi_zizozude_verizure/terminal_phase/terminal_phase_repair.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "dezi_zizozude_verizure/header/demo_layout.h"
#include "dezi_zizozude_verizure/verify/sha256_file.h"
#include "tests/support/demo_builder/demo_builder.h"
#include "tests/support/demo_builder/scenarios.h"
#include "tests/support/recordings_dir.h"

namespace dezi::terminal_phase {
namespace {

namespace fs = std::filesystem;
using vantora::testing::DemoScript;

// Replaces every scripted m_gamePhase value `from` by `to`.
DemoScript with_phase_replaced(DemoScript script, int32_t from, int32_t to) {
  // The script is taken by value, so the edits stay in this copy.
  for (auto& tick : script.ticks)
    for (auto& op : tick.entities)
      for (auto& f : op.fields)
        if (f.name == "m_pGameRules.m_gamePhase" && f.value == tessel::entity::FieldValue(from))
          f.value = tessel::entity::FieldValue(to);
  return script;
}

// Gives each test an empty directory and removes it afterwards. Tests write demos into it and
// compare its listing.
class TerminalPhaseRepairTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id and the test name keep parallel runs out of each other's directory.
    dir_ = fs::temp_directory_path() / ("terminal_phase_repair_test_" + std::to_string(::getpid()) + "_" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // Clears leftovers of an aborted run that had the same process id; they would upset the exact
    // listings.
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  fs::path write(const std::string& name, const DemoScript& script) {
    const fs::path p = dir_ / name;
    auto truth = vantora::testing::write_demo_file(script, p.string());
    // The non-fatal form is needed because gtest's fatal assertions work only in functions
    // returning void.
    EXPECT_TRUE(truth.has_value()) << truth.error().display();
    return p;
  }
  // Lists the top level only, and sorts because directory iteration has no fixed order.
  std::vector<std::string> files() const {
    std::vector<std::string> out;
    for (const auto& e : fs::directory_iterator(dir_)) out.push_back(e.path().filename().string());
    std::sort(out.begin(), out.end());
    return out;
  }

  fs::path dir_;
};

// Follows one demo from the input hash through the repair to the committed file, and checks the
// report against hashes and audits computed separately.
TEST_F(TerminalPhaseRepairTest, LiveThenTerminalIsRepairedAndVerified) {
  const fs::path input = write("match.dem", vantora::testing::small_match());
  const auto input_hash = verify::sha256_file(input);
  auto report = repair_terminal_phase(input, dir_ / "fixed.dem");
  ASSERT_TRUE(report.has_value()) << report.error().message();

  EXPECT_TRUE(report->changed);
  EXPECT_EQ(report->input_sha256, *input_hash);
  ASSERT_TRUE(report->output_sha256.has_value());
  EXPECT_EQ(*report->output_sha256, *verify::sha256_file(dir_ / "fixed.dem"));
  EXPECT_EQ(*verify::sha256_file(input), *input_hash);  // input untouched
  EXPECT_EQ(files(), (std::vector<std::string>{"fixed.dem", "match.dem"}));  // no temporary file left

  // The small match goes warmup (0) at tick 1, live at 160, terminal at 300.
  const PhaseAudit& in = report->input;
  EXPECT_EQ(in.terminal_fields, 1u);
  EXPECT_EQ(in.first_live_tick, 160u);
  EXPECT_EQ(in.first_terminal_tick, 300u);
  EXPECT_GT(in.values.at(0), 0u);
  EXPECT_EQ(report->rewritten_fields, 1u);
  const PhaseAudit& out = report->output;
  EXPECT_EQ(out.values.count(5), 0u);
  // The single terminal field moves to the live count, so phase 3 gains exactly one and the total
  // stays the same.
  EXPECT_EQ(out.values.at(3), in.values.at(3) + 1);
  EXPECT_EQ(out.values.at(0), in.values.at(0));
  EXPECT_EQ(out.fields_seen, in.fields_seen);
  EXPECT_EQ(out.terminal_fields, 0u);
  EXPECT_FALSE(out.first_terminal_tick.has_value());

  // An independent audit of the committed file agrees, and the header survived.
  auto again = audit(dir_ / "fixed.dem");
  ASSERT_TRUE(again.has_value()) << again.error().message();
  EXPECT_EQ(*again, out);
  EXPECT_EQ(header::validate_demo_layout(dir_ / "fixed.dem")->metadata, header::validate_demo_layout(input)->metadata);
  // For this match the replacement leaves the file length unchanged.
  EXPECT_EQ(fs::file_size(dir_ / "fixed.dem"), fs::file_size(input));

  const std::string json = terminal_phase_report_json(*report);
  EXPECT_TRUE(json.starts_with(R"({"schema_version":1,"changed":true,"input_sha256":")" + *input_hash +
                               R"(","output_sha256":")" + *report->output_sha256 + R"(","replacement_phase":3,)"))
      << json;
  EXPECT_TRUE(json.ends_with(R"(,"rewritten_fields":1})")) << json;
  EXPECT_EQ(json.find("\"5\":"), json.rfind("\"5\":"));  // only the input audit lists phase 5
}

// Turning phase 5 into 4 leaves nothing terminal. The call must still succeed, with equal audits,
// a null output hash and no file at the output path.
TEST_F(TerminalPhaseRepairTest, DemoWithoutTerminalPhaseWritesNothing) {
  const fs::path input = write("live.dem", with_phase_replaced(vantora::testing::small_match(), 5, 4));
  auto report = repair_terminal_phase(input, dir_ / "fixed.dem");
  ASSERT_TRUE(report.has_value()) << report.error().message();
  EXPECT_FALSE(report->changed);
  EXPECT_FALSE(report->output_sha256.has_value());
  EXPECT_EQ(report->rewritten_fields, 0u);
  EXPECT_EQ(report->output, report->input);
  EXPECT_EQ(report->input.values.at(4), 1u);
  EXPECT_EQ(files(), (std::vector<std::string>{"live.dem"}));
  const std::string json = terminal_phase_report_json(*report);
  EXPECT_NE(json.find(R"("changed":false)"), std::string::npos);
  EXPECT_NE(json.find(R"("output_sha256":null)"), std::string::npos);
}

// Each case must fail with its own message and leave the directory listing as it was, which covers
// outputs and temporary files alike.
TEST_F(TerminalPhaseRepairTest, RefusalsLeaveNoOutput) {
  const fs::path good = write("match.dem", vantora::testing::small_match());
  // With live turned into 2, the terminal phase at tick 300 has no live phase before it.
  const fs::path no_live = write("nolive.dem", with_phase_replaced(vantora::testing::small_match(), 3, 2));
  fs::create_directories(dir_ / "sub");
  fs::create_symlink(good, dir_ / "sub" / "link.dem");
  {
    // The inner block closes the stream, so the file is complete before the cases run.
    std::ofstream(dir_ / "taken.dem") << "x";
  }
  struct Case {
    std::string name;
    fs::path input;
    fs::path output;
    std::string message;  // prefix of the outermost message
  };
  // The second case reaches the input by way of "sub/..", and is refused because that file already
  // exists, before source and target are compared.
  const std::vector<Case> cases = {
      {"no earlier live phase", no_live, dir_ / "out.dem",
       "terminal phase has no earlier observed live phase; refusing to invent match state"},
      {"output is the input", good, dir_ / "sub" / ".." / "match.dem", "refusing to overwrite existing output"},
      {"existing output", good, dir_ / "taken.dem", "refusing to overwrite existing output"},
      {"missing input", dir_ / "absent.dem", dir_ / "out.dem", "No such file or directory"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Taken anew for each case, so a file left by one case fails that case and not the following
    // ones.
    auto before = files();
    auto report = repair_terminal_phase(c.input, c.output);
    ASSERT_FALSE(report.has_value());
    EXPECT_TRUE(report.error().message().starts_with(c.message)) << report.error().message();
    EXPECT_EQ(files(), before);
  }
}

// Skipped when 14132.dem is not in the recordings directory.
TEST_F(TerminalPhaseRepairTest, RealRecordingsNeedNoRepair) {
  const fs::path demos = vantora::testing::recordings_dir();
  if (!fs::exists(demos / "14132.dem")) GTEST_SKIP() << "no recordings in " << demos;
  for (const char* name : {"14090.dem", "14132.dem", "14150_ag2.dem"}) {
    SCOPED_TRACE(name);
    auto report = repair_terminal_phase(demos / name, dir_ / "out.dem");
    ASSERT_TRUE(report.has_value()) << report.error().message();
    EXPECT_FALSE(report->changed);
    // Without this, an audit that matched no field at all would also report an unchanged demo.
    EXPECT_GT(report->input.fields_seen, 0u);
    EXPECT_EQ(report->input.invalid_fields, 0u);
    // The inputs lie outside the test directory, so it must stay completely empty.
    EXPECT_TRUE(files().empty());
  }
}

}  // namespace
}  // namespace dezi::terminal_phase
