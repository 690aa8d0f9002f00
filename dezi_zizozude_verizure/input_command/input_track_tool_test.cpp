/*
 * Tests the report writer, the summary text and the complete job against real files in a scratch
 * folder made for each test. Directory listings and re-read contents show that a write either
 * replaces the output fully or leaves things as they were, with no temporary file behind. The
 * complete job runs on a generated demo written by the fixture. When DEZI_QUILLET_BIN is defined,
 * the built program is also started through a shell to check its exit codes and standard output.
 */
#include "dezi_zizozude_verizure/input_command/input_track_tool.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "tests/support/demo_builder/demo_builder.h"
#include "tests/support/demo_builder/scenarios.h"

namespace dezi::input_command {
namespace {

namespace fs = std::filesystem;

// Binary mode keeps the bytes as they are. A file that cannot be opened reads as an empty string,
// so a test that must tell missing from empty checks for existence separately.
std::string read_file(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

void write_file(const fs::path& p, std::string_view text) {
  std::ofstream out(p, std::ios::binary);
  out << text;
}

// Names of everything in `dir`, so tests can see that no temporary file was left behind.
std::vector<std::string> listing(const fs::path& dir) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
  // directory_iterator gives no fixed order, so the names are sorted to be comparable with a
  // literal list.
  std::sort(names.begin(), names.end());
  return names;
}

class ToolTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id and the test name keep test processes running at the same time out of each
    // other's folders. Anything left under the same name is deleted before the folder is made.
    dir_ = fs::path(::testing::TempDir()) /
           ("quillet_" + std::to_string(::getpid()) + "_" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    input_ = (dir_ / "in.dem").string();
  }
  void TearDown() override { fs::remove_all(dir_); }
  void write_match_demo() {
    // A failed ASSERT leaves only this helper, not the calling test, which then goes on without a
    // demo.
    ASSERT_TRUE(vantora::testing::write_demo_file(vantora::testing::small_match(), input_).has_value());
  }

  fs::path dir_;
  // Only the path is set up; the file does not exist until a test writes it.
  std::string input_;
};

TEST_F(ToolTest, ReportFileReplacesAndCreatesFolders) {
  write_file(input_, "demo");
  const std::string existing = (dir_ / "report.json").string();
  // The old text is longer than the new one, so bytes left over from writing in place would show
  // up in the comparison.
  write_file(existing, "old contents that are longer");
  ASSERT_TRUE(write_report_file(input_, existing, "{}").has_value());
  EXPECT_EQ(read_file(existing), "{}");
  EXPECT_EQ(listing(dir_), (std::vector<std::string>{"in.dem", "report.json"}));

  // Neither a nor b exists, so two levels have to be created.
  const std::string nested = (dir_ / "a" / "b" / "r.json").string();
  ASSERT_TRUE(write_report_file(input_, nested, "[1]").has_value());
  EXPECT_EQ(read_file(nested), "[1]");

  // A bare file name lands in the current directory.
  const fs::path cwd = fs::current_path();
  fs::current_path(dir_);
  const Status bare = write_report_file(input_, "bare.json", "1");
  // The working directory is restored before the result is asserted, because a failed ASSERT
  // returns at once and would leave later tests in the wrong folder.
  fs::current_path(cwd);
  ASSERT_TRUE(bare.has_value());
  EXPECT_EQ(read_file(dir_ / "bare.json"), "1");
}

TEST_F(ToolTest, ReportFileRefusesTheInput) {
  write_file(input_, "demo bytes");
  const std::string link = (dir_ / "link.dem").string();
  fs::create_hard_link(input_, link);
  // Three ways to name one file: the same string, a hard link sharing its inode, and a path with
  // an extra dot component. Comparing strings would catch only the first.
  for (const std::string& output : {input_, link, (dir_ / "." / "in.dem").string()}) {
    SCOPED_TRACE(output);
    const Status s = write_report_file(input_, output, "{}");
    ASSERT_FALSE(s.has_value());
    EXPECT_EQ(s.error().kind(), ErrorKind::Output);
    EXPECT_EQ(read_file(input_), "demo bytes");
  }
}

TEST_F(ToolTest, FailedReportLeavesNoFile) {
  write_file(input_, "demo");
  // The output's folder cannot be created: a file stands in its place.
  write_file(dir_ / "blocker", "x");
  const std::string under_file = (dir_ / "blocker" / "r.json").string();
  const Status no_dir = write_report_file(input_, under_file, "{}");
  ASSERT_FALSE(no_dir.has_value());
  // The full message is compared, so it consists of the added context alone; the folder is named
  // rather than the output, since creating it is the step that failed.
  EXPECT_EQ(no_dir.error().message(), "failed to create " + (dir_ / "blocker").string());

  // The final move fails (a non-empty folder holds the name): the temporary file is removed.
  fs::create_directories(dir_ / "taken" / "inner");
  const std::string taken = (dir_ / "taken").string();
  const Status no_move = write_report_file(input_, taken, "{}");
  ASSERT_FALSE(no_move.has_value());
  EXPECT_EQ(no_move.error().message(), "failed to move the report into place at " + taken);
  // The temporary file is made beside the name taken, directly in this folder, so a leftover would
  // appear as a fourth entry.
  EXPECT_EQ(listing(dir_), (std::vector<std::string>{"blocker", "in.dem", "taken"}));
}

TEST(InputTrackSummary, FiveLines) {
  InputTrackReport r;
  r.elapsed_seconds = 2.5;
  r.counters.commands = 40;
  r.counters.button_updates = 30;
  r.counters.subtick_steps = 7;
  // The two error counters add up to the printed decode_errors: 1 + 2 = 3.
  r.counters.full_decode_errors = 1;
  r.counters.subtick_decode_errors = 2;
  r.counters.mouse_updates = 5;
  r.counters.mouse_nonzero_commands = 4;
  // The summary prints the length of the request list, so three default entries are enough.
  r.weaponselect_requests.resize(3);
  // The second member of each entry is the change count, giving 4 + 6 = 10.
  r.tracks = {{0, 4, "x"}, {2, 6, "y"}};
  r.mouse_tracks = {{0, 9, "z"}};
  r.observed_mask_hex = "0x0000000000000009";
  EXPECT_EQ(input_track_summary(r, "out/r.json"),
            "report=out/r.json\n"
            "elapsed_seconds=2.500\n"
            "commands=40 button_updates=30 subtick_steps=7 weaponselect_requests=3 decode_errors=3\n"
            "tracks=2 changes=10 observed_mask=0x0000000000000009\n"
            "mouse_updates=5 mouse_nonzero_commands=4 mouse_tracks=1 mouse_samples=9\n");
}

TEST_F(ToolTest, RunWritesCompactOrPrettyReport) {
  write_match_demo();
  // The flag drives both content and layout, so the two passes cover the compact and the indented
  // report. The first pass has to create the out folder; the second finds it in place.
  for (const bool evidence : {false, true}) {
    SCOPED_TRACE(evidence ? "pretty" : "compact");
    const std::string output = (dir_ / "out" / (evidence ? "e.json" : "c.json")).string();
    std::ostringstream out;
    ASSERT_TRUE(run_input_track_tool({input_, output, evidence}, out).has_value());
    const std::string text = read_file(output);
    ASSERT_FALSE(text.empty());
    EXPECT_NE(text.back(), '\n');
    // A line break must be present exactly when evidence was requested; the compact form is a
    // single line without a final break.
    EXPECT_EQ(text.find('\n') == std::string::npos, !evidence);
    if (evidence) {
      // rfind with position 0 can match only at the start, which makes it a prefix test.
      EXPECT_EQ(text.rfind("{\n  \"format_version\": 10,\n", 0), 0u);
      EXPECT_NE(text.find("\n  \"raw_evidence\": [\n    {\n"), std::string::npos);
    }
    EXPECT_EQ(out.str().rfind("report=" + output + "\nelapsed_seconds=", 0), 0u);
    // The leading line break keeps mouse_tracks= from matching, and the trailing space rules out
    // longer numbers such as 100.
    EXPECT_NE(out.str().find("\ntracks=10 "), std::string::npos);
  }
}

TEST_F(ToolTest, RunRefusesInputAsOutputAndPrintsNothingOnFailure) {
  write_match_demo();
  const std::string before = read_file(input_);
  std::ostringstream out;
  const Status same = run_input_track_tool({input_, input_, false}, out);
  ASSERT_FALSE(same.has_value());
  EXPECT_EQ(read_file(input_), before);
  // A missing input cannot match the output in the same-file check, so this run gets as far as the
  // extraction and fails there, before the output is touched.
  const Status missing = run_input_track_tool({(dir_ / "none.dem").string(), (dir_ / "r.json").string(), false}, out);
  ASSERT_FALSE(missing.has_value());
  EXPECT_FALSE(fs::exists(dir_ / "r.json"));
  // Both failed runs share the stream, so one check covers them.
  EXPECT_TRUE(out.str().empty());
}

#ifdef DEZI_QUILLET_BIN
// Runs the program; returns its exit code and fills its standard output.
int run_quillet(const std::string& args, std::string& out) {
  // The arguments go to the shell unquoted, so paths in them must not contain spaces or shell
  // characters. Error output is discarded and only standard output is captured.
  const std::string command = std::string(DEZI_QUILLET_BIN) + " " + args + " 2>/dev/null";
  FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) return -1;
  char buf[4096];
  size_t n;
  out.clear();
  while ((n = std::fread(buf, 1, sizeof buf, pipe)) > 0) out.append(buf, n);
  const int status = ::pclose(pipe);
  // pclose returns a wait status, not the exit code itself. A program ended by a signal has no
  // exit code and gives -1, the same value as a failed popen.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST_F(ToolTest, ProgramExitCodes) {
  write_match_demo();
  std::string out;
  const std::string report = (dir_ / "r.json").string();
  EXPECT_EQ(run_quillet("--input " + input_ + " --output " + report, out), 0);
  EXPECT_EQ(out.rfind("report=" + report + "\n", 0), 0u);
  EXPECT_TRUE(fs::exists(report));
  // A wrong command line exits with 2, while a job that starts and then fails, as in the next run,
  // exits with 1.
  EXPECT_EQ(run_quillet("--input " + input_, out), 2);  // --output missing
  EXPECT_EQ(run_quillet("--input " + (dir_ / "none.dem").string() + " --output " + report, out), 1);
  // The report from the first run still exists, so the empty output is what shows that no summary
  // was printed for the failed run.
  EXPECT_TRUE(out.empty());
  EXPECT_EQ(run_quillet("--help", out), 0);
  EXPECT_NE(out.find("Include every raw button update and subtick move in the JSON report"), std::string::npos);
}
#endif

}  // namespace
}  // namespace dezi::input_command
