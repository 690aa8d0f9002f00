// Runs tarsel and plenko as processes: exit codes, what goes to which stream, and which files
// a run leaves behind.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "dezi_zizozude_verizure/verify/sha256_file.h"
#include "tests/support/demo_builder/demo_builder.h"
#include "tests/support/demo_builder/scenarios.h"
#include "tests/support/recordings_dir.h"

// End-to-end checks that run two built programs on a recording or a generated demo and look at
// exit code, captured streams and the files produced. The fixture's work folder receives outputs,
// while captures and the generated demo lie beside it, so an empty listing proves that a refused
// run left nothing. Tests go from refusals to a successful run, because a success creates the
// output file that later runs are refused for.
extern char** environ;

namespace {

namespace fs = std::filesystem;

// Result of one process; -1 remains when it could not be started or did not exit normally.
struct Ran {
  int exit_code = -1;
  std::string out;
  std::string err;
};

// Returns the whole file as bytes. An empty or unopened file gives an empty string, which the
// checks for silent streams rely on.
std::string slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

class SkyToolsTest : public ::testing::Test {
 protected:
  // The folder name joins process id and test name, so tests running at the same time do not meet;
  // leftovers under the same name are removed first.
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("sky_tools_" + std::to_string(::getpid()) + "_" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_ / "work");
  }
  void TearDown() override { fs::remove_all(dir_); }

  // Runs the program to its end and returns its code and streams. The arguments are taken by value
  // because argv needs writable pointers, and those point into this copy until the process has
  // started.
  Ran run(const std::string& program, std::vector<std::string> args) {
    const fs::path out = dir_ / "stdout.txt";
    const fs::path err = dir_ / "stderr.txt";
    std::vector<char*> argv{const_cast<char*>(program.c_str())};
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    // The capture files are truncated for each run, so output of an earlier run in the same test
    // cannot leak into the next comparison.
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    pid_t pid = 0;
    const int rc = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
    // Released before the result is checked, so the failure path needs no cleanup of its own.
    posix_spawn_file_actions_destroy(&actions);
    Ran ran;
    if (rc != 0) {
      ADD_FAILURE() << "posix_spawn failed: " << rc;
      return ran;
    }
    int status = 0;
    waitpid(pid, &status, 0);
    ran.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    ran.out = slurp(out);
    ran.err = slurp(err);
    return ran;
  }

  // Files the tools left in the work folder.
  std::vector<std::string> work_files() {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir_ / "work")) names.push_back(e.path().filename().string());
    // Sorted because directory iteration order is unspecified and the tests compare whole lists.
    std::sort(names.begin(), names.end());
    return names;
  }

  fs::path dir_;
};

TEST_F(SkyToolsTest, TarselOnARecording) {
  const fs::path demo = fs::path(vantora::testing::recordings_dir()) / "14150_ag2.dem";
  if (!fs::exists(demo)) GTEST_SKIP() << "recording not present: " << demo;
  // Written in upper case, while the tool prints digests in lower case, as the mismatch message
  // below shows.
  const std::string digest = "19D3E15606135940EBAC57300834BAD7F1D96C09AF7483DF017C03E0DF6C2E7B";
  const std::string output = (dir_ / "work" / "sky.dem").string();
  // Builds a complete command line from a digest and a map name, so a case can change one of them
  // or append extra options and keep the rest valid.
  auto args = [&](std::string sha, std::string map, std::vector<std::string> extra = {}) {
    std::vector<std::string> a{"--input", demo.string(), "--output", output, "--expected-input-sha256", sha,
                               "--expected-map", map, "--target-handle", "4242"};
    a.insert(a.end(), extra.begin(), extra.end());
    return a;
  };

  struct Case {
    const char* name;
    std::vector<std::string> args;
    std::string err;
  };
  // Each row has one wrong expectation, so the message shows which check refused it. The fog row
  // passes the digest and map checks and fails on the count, 3 expected against 1 found.
  const Case refusals[] = {
      {"wrong digest", args(std::string(64, '0'), "de_train"),
       "Error: input SHA-256 mismatch: expected " + std::string(64, '0') +
           ", found 19d3e15606135940ebac57300834bad7f1d96c09af7483df017c03e0df6c2e7b\n"},
      {"wrong map", args(digest, "de_dust2"), "Error: demo map mismatch: expected de_dust2, found Some(\"de_train\")\n"},
      {"wrong fog count", args(digest, "de_train", {"--expected-active-cubemap-fog-entities", "3"}),
       "Error: active cubemap-fog entity count mismatch: expected 3, found 1\n"},
  };
  for (const Case& c : refusals) {
    SCOPED_TRACE(c.name);
    const Ran r = run(DEZI_TARSEL_BIN, c.args);
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, c.err);
    // Checked after each case: a refusal may leave neither an output nor a partial file.
    EXPECT_TRUE(work_files().empty());
  }

  // The digest is padded with blanks and the map is in upper case; success shows that neither
  // difference counts as a mismatch.
  const Ran ok = run(DEZI_TARSEL_BIN, args(" " + digest + " ", "DE_TRAIN", {"--disable-active-gradient-fog"}));
  ASSERT_EQ(ok.exit_code, 0) << ok.err;
  EXPECT_EQ(ok.err, "");
  EXPECT_EQ(work_files(), std::vector<std::string>{"sky.dem"});
  std::vector<std::string> lines;
  std::istringstream in(ok.out);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  // getline drops line ends, so the count alone would not notice a missing final newline; the last
  // check on ok.out covers that.
  ASSERT_EQ(lines.size(), 8u);
  // The input is reported as its canonical path, whereas the output path is expected exactly as it
  // was passed.
  EXPECT_EQ(lines[0], "input=" + fs::canonical(demo).string());
  EXPECT_EQ(lines[2], "output=" + output);
  EXPECT_EQ(lines[3], "output_sha256=" + *dezi::verify::sha256_file(output));
  EXPECT_EQ(lines[4], "output_bytes=" + std::to_string(fs::file_size(output)));
  EXPECT_EQ(ok.out.back(), '\n');

  // A second run refuses the output it made; so does a leftover partial file of someone else.
  const Ran again = run(DEZI_TARSEL_BIN, args(digest, "de_train"));
  EXPECT_EQ(again.exit_code, 1);
  EXPECT_EQ(again.err, "Error: refusing to overwrite existing output " + output + "\n");
  // The finished output has to go first, otherwise the run below would stop at the overwrite
  // refusal and not reach the check for a partial file.
  fs::remove(output);
  { std::ofstream(output + ".partial") << "x"; }
  const Ran blocked = run(DEZI_TARSEL_BIN, args(digest, "de_train"));
  EXPECT_EQ(blocked.exit_code, 1);
  EXPECT_EQ(blocked.err, "Error: partial output already exists: " + output + ".partial\n");
  // The partial file is still there after the refusal, so the tool did not delete a file that it
  // had not created.
  EXPECT_EQ(work_files(), std::vector<std::string>{"sky.dem.partial"});
}

TEST_F(SkyToolsTest, UsageErrorsAndHelp) {
  for (const char* bin : {DEZI_TARSEL_BIN, DEZI_PLENKO_BIN}) {
    SCOPED_TRACE(bin);
    const Ran none = run(bin, {});
    EXPECT_EQ(none.exit_code, 2);
    EXPECT_NE(none.err.find("--input"), std::string::npos) << none.err;
    EXPECT_EQ(none.out, "");
    const Ran help = run(bin, {"--help"});
    EXPECT_EQ(help.exit_code, 0);
    EXPECT_NE(help.out.find("--output <OUTPUT>"), std::string::npos) << help.out;
  }
  EXPECT_NE(run(DEZI_TARSEL_BIN, {"-h"}).out.find("Offline, fail-closed rewrite of the active CEnvSky material handle"),
            std::string::npos);
  // 4294967296 is one more than a 32-bit unsigned number can hold. It must be refused as a usage
  // error, not wrapped to 0, and exit code 2 shows that this happens before the input path
  // matters.
  const Ran big = run(DEZI_PLENKO_BIN, {"--input", "a", "--output", "b", "--start", "4294967296", "--end", "1"});
  EXPECT_EQ(big.exit_code, 2);
  EXPECT_TRUE(work_files().empty());
}

TEST_F(SkyToolsTest, PlenkoWritesTheReportOrNothing) {
  // Placed outside the work folder, so the listings below show just what the tool wrote.
  const fs::path demo = dir_ / "match.dem";
  ASSERT_TRUE(vantora::testing::write_demo_file(vantora::testing::small_match(), demo.string()).has_value());
  const std::string output = (dir_ / "work" / "targets.json").string();

  // A start one above the end is refused. The next two runs ask for ticks beyond the demo and for
  // an input that does not exist; they share the output path, which must still be free for the
  // successful run.
  const Ran reversed = run(DEZI_PLENKO_BIN, {"--input", demo.string(), "--output", output, "--start", "100", "--end", "99"});
  EXPECT_EQ(reversed.exit_code, 1);
  EXPECT_EQ(reversed.err, "Error: invalid range or output already exists\n");
  const Ran absent = run(DEZI_PLENKO_BIN, {"--input", demo.string(), "--output", output, "--start", "1", "--end", "999"});
  EXPECT_EQ(absent.exit_code, 1);
  EXPECT_EQ(absent.err, "Error: requested ticks absent from demo\n");
  const Ran missing = run(DEZI_PLENKO_BIN, {"--input", (dir_ / "none.dem").string(), "--output", output, "--start",
                                            "1", "--end", "2"});
  EXPECT_EQ(missing.exit_code, 1);
  EXPECT_EQ(missing.err, "Error: No such file or directory (os error 2)\n");
  EXPECT_TRUE(work_files().empty());

  const Ran ok = run(DEZI_PLENKO_BIN, {"--input", demo.string(), "--output", output, "--start", "10", "--end", "20"});
  ASSERT_EQ(ok.exit_code, 0) << ok.err;
  EXPECT_EQ(ok.out, "");
  EXPECT_EQ(ok.err, "");
  EXPECT_EQ(work_files(), std::vector<std::string>{"targets.json"});
  const std::string report = slurp(output);
  // Searching backwards from position 0 can match only at the start, so this is a prefix test.
  EXPECT_EQ(report.rfind("{\"end\":20,\"rows\":[{\"alive\":", 0), 0u) << report.substr(0, 80);
  // The expected tail is 25 characters long, the same as the count cut off here; a change to the
  // text needs the number changed with it.
  EXPECT_EQ(report.substr(report.size() - 25), "],\"start\":10,\"version\":1}");
}

}  // namespace
