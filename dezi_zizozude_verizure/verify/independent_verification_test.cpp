/*
 * Runs run_independent_kestrix against small programs that play the interpreter, and against real
 * Python where it is available, then compares the summary or error text. The fixture gives each
 * test its own folder and demo file, and stand_in writes the program to run. The tests with the
 * real script choose the kestrix module through PYTHONPATH, which works because the child inherits
 * the environment of this process. They skip themselves when the interpreter or the module is not
 * there.
 */
#include "dezi_zizozude_verizure/verify/independent_verification.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "dezi_zizozude_verizure/verify/testing/cosmetic_fixture.h"
#include "tests/support/demo_builder/demo_builder.h"
#include "tests/support/demo_builder/scenarios.h"

namespace dezi::verify {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Also pasted into a shell printf format inside single quotes, so it must not contain a single
// quote, a percent sign or a backslash.
constexpr const char* kSummary = R"({"map": "de_x", "players": 10, "round_ends": 3, "skins": 0})";

class IndependentVerificationTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Process id and test name together keep tests that run at the same time out of each other's
    // files.
    dir_ = fs::temp_directory_path() / ("independent_" + std::to_string(::getpid()) + "_" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(dir_);
    demo_ = dir_ / "some demo.dem";
    // No test parses this file, so the stamp alone is enough content.
    std::ofstream(demo_) << "PBDEMS2";
  }
  void TearDown() override { fs::remove_all(dir_); }
  fs::path stand_in(const std::string& name, const std::string& body) {
    testing::write_stand_in(dir_ / name, body);
    return dir_ / name;
  }
  fs::path dir_;
  fs::path demo_;
};

TEST_F(IndependentVerificationTest, RunsTheScriptWithAnArgumentVectorAndReturnsTheTrimmedSummary) {
  // Checks what it was given: "-c", the script, the demo path (spaces intact), empty stdin.
  const fs::path python = stand_in("python", std::string(R"([ "$1" = "-c" ] || exit 9
case "$2" in
  "
import json"*"from kestrix import DemoParser"*) ;;
  *) exit 8 ;;
esac
[ "$3" = ")") + demo_.string() + R"(" ] || exit 7
[ $# -eq 3 ] || exit 6
if read line; then exit 5; fi
printf '  )" + kSummary + R"(  \n\n'
)");
  auto summary = run_independent_kestrix(python, demo_);
  ASSERT_TRUE(summary.has_value()) << summary.error().message();
  EXPECT_EQ(*summary, kSummary);
}

TEST_F(IndependentVerificationTest, EverythingButAGoodSummaryFails) {
  struct Case {
    const char* name;
    std::string body;
    std::string message;  // the error's text, or a piece of it
  };
  // Shared start of the messages for children that end badly; the cases that exit with 0 but print
  // a wrong summary fail later, in the summary check.
  const std::string rejected = "independent kestrix rejected " + demo_.string();
  // The byte \377 is never valid in UTF-8 and comes back as EF BF BD, the encoding of U+FFFD. The
  // two sleeping cases reach different loops of wait_for: the first keeps its pipes open and times
  // out while reading, the second closes them and times out while waiting for the exit. With exec,
  // sleep replaces the shell and is itself the process that gets killed.
  const std::vector<Case> cases = {
      {"script error", "printf 'Traceback\\n  RuntimeError: kestrix returned no player or round_end rows: players=0, round_ends=3 \\n' >&2\nexit 1",
       rejected + " (exit Some(1)): Traceback\n  RuntimeError: kestrix returned no player or round_end rows: players=0, "
                  "round_ends=3"},
      {"invalid bytes on stderr", "printf 'bad \\377 byte' >&2\nexit 2", rejected + " (exit Some(2)): bad \xEF\xBF\xBD byte"},
      {"killed by a signal", "kill -9 $$", rejected + " (exit None): "},
      {"not JSON", "echo done", "is invalid: not JSON"},
      {"not an object", "echo '[1, 2]'", "is invalid: not a JSON object"},
      {"no players", R"(echo '{"map": null, "players": 0, "round_ends": 3, "skins": 0}')", "\"players\" is 0"},
      {"missing member", R"(echo '{"map": "m", "players": 1, "round_ends": 3}')",
       "members \"map\", \"players\", \"round_ends\" and \"skins\" are required"},
      {"extra member", R"(echo '{"map": "m", "players": 1, "round_ends": 3, "skins": 0, "x": 1}')",
       "unexpected member \"x\""},
      {"count as text", R"(echo '{"map": "m", "players": "1", "round_ends": 3, "skins": 0}')",
       "\"players\" is not a non-negative integer"},
      {"hangs", "exec sleep 30", "did not finish checking " + demo_.string() + " within 300 ms and was stopped"},
      {"hangs with its pipes closed", "exec >&- 2>&-\nexec sleep 30", "within 300 ms and was stopped"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto start = std::chrono::steady_clock::now();
    // Short only where the stand-in hangs, so a slow machine cannot turn the others into time-outs.
    const bool hangs = c.body.find("sleep") != std::string::npos;
    // The 300 ms also stand in the expected messages of the hanging cases, so both have to change
    // together.
    auto summary = run_independent_kestrix(stand_in("python", c.body), demo_, hangs ? 300ms : 60s);
    ASSERT_FALSE(summary.has_value()) << *summary;
    EXPECT_NE(summary.error().message().find(c.message), std::string::npos) << summary.error().message();
    if (hangs) {
      // The child would sleep for 30 s, so returning in under 10 s shows that it was killed and
      // not waited out.
      EXPECT_LT(std::chrono::steady_clock::now() - start, 10s);
    }
  }
}

TEST_F(IndependentVerificationTest, MissingOrUnstartableInterpreter) {
  // The folder exists but is not a regular file, so it is refused before a process is started.
  auto folder = run_independent_kestrix(dir_, demo_);
  ASSERT_FALSE(folder.has_value());
  EXPECT_EQ(folder.error().message(), "kestrix Python executable does not exist: " + dir_.string());

  // A regular file without execute permission passes the first test and fails only in posix_spawn.
  std::ofstream(dir_ / "plain") << "not a program";
  auto plain = run_independent_kestrix(dir_ / "plain", demo_);
  ASSERT_FALSE(plain.has_value());
  EXPECT_EQ(plain.error().message(), "failed to launch independent kestrix through " + (dir_ / "plain").string());
  // The message is the added context alone; the system error is kept among the causes.
  EXPECT_FALSE(plain.error().causes().empty());
}

// Runs `body` with PYTHONPATH set to `path`, restoring the old value afterwards.
template <typename Body>
void with_python_path(const std::string& path, Body body) {
  const char* old = std::getenv("PYTHONPATH");
  // setenv may invalidate the pointer from getenv, so the text is copied first. Afterwards old
  // serves only as a null test, which tells an unset variable from an empty one.
  const std::string saved = old ? old : "";
  ::setenv("PYTHONPATH", path.c_str(), 1);
  // The child takes its environment when it is spawned, so the whole run has to happen inside this
  // call.
  body();
  if (old) {
    ::setenv("PYTHONPATH", saved.c_str(), 1);
  } else {
    ::unsetenv("PYTHONPATH");
  }
}

// The real script under the interpreter the module is built for, with the real module, on a
// built match with players and a round end.
TEST_F(IndependentVerificationTest, TheScriptSummarisesWhatTheModuleReadsFromADemo) {
#if defined(KESTRIX_PYTHON) && defined(KESTRIX_MODULE_DIR)
  const fs::path python = KESTRIX_PYTHON;
  if (!fs::exists(python)) GTEST_SKIP() << "no " << python;
  auto built = vantora::testing::build_demo(vantora::testing::small_match());
  ASSERT_TRUE(built.has_value()) << built.error().display();
  const fs::path demo = dir_ / "match with players.dem";
  // The temporary stream closes at the end of the statement, so the file is complete before the
  // interpreter opens it.
  std::ofstream(demo, std::ios::binary)
      .write(reinterpret_cast<const char*>(built->bytes.data()), static_cast<std::streamsize>(built->bytes.size()));
  // The optional gives the lambda a place to construct the result in, without needing a default
  // value first.
  std::optional<Result<std::string>> summary;
  with_python_path(KESTRIX_MODULE_DIR, [&] { summary.emplace(run_independent_kestrix(python, demo)); });
  ASSERT_TRUE(summary->has_value()) << summary->error().message();
  // The script sorts its keys, so the exact text can be compared. A skins count of 0 is accepted,
  // unlike 0 players or round ends.
  EXPECT_EQ(**summary, R"({"map": "de_ancient", "players": 8, "round_ends": 1, "skins": 0})");
#else
  GTEST_SKIP() << "the kestrix module is not built in this configuration";
#endif
}

// The script's own refusal, with a small kestrix module standing in for one without players.
TEST_F(IndependentVerificationTest, TheScriptRefusesADemoWithoutPlayers) {
  fs::path python;
  for (const char* candidate : {"/usr/bin/python3", "/usr/local/bin/python3"}) {
    // There is no break, so with both candidates present the later one, /usr/local/bin/python3, is
    // used.
    if (fs::exists(candidate)) python = candidate;
  }
  if (python.empty()) GTEST_SKIP() << "no python3";
  fs::create_directories(dir_ / "module");
  // The stamp still starts with PBDEMS2 despite its trailing zero byte, so the header test passes.
  // The empty name column gives 0 player rows, and the tick column gives 3 round_end rows although
  // winner is a plain integer.
  std::ofstream(dir_ / "module" / "kestrix.py")
      << "class DemoParser:\n"
         "    def __init__(self, path):\n"
         "        self.path = path\n"
         "    def parse_header(self):\n"
         "        return {'demo_file_stamp': 'PBDEMS2\\x00', 'map_name': 'de_x'}\n"
         "    def parse_player_info(self):\n"
         "        return {'name': []}\n"
         "    def parse_skins(self):\n"
         "        return {}\n"
         "    def parse_event(self, name):\n"
         "        assert name == 'round_end'\n"
         "        return {'tick': [1, 2, 3], 'winner': 7}\n";
  std::optional<Result<std::string>> run;
  with_python_path((dir_ / "module").string(), [&] { run.emplace(run_independent_kestrix(python, demo_)); });
  const Result<std::string>& empty = *run;
  ASSERT_FALSE(empty.has_value());
  // Only the start and the final message are matched, because the traceback lines between them
  // depend on the interpreter.
  EXPECT_NE(empty.error().message().find("(exit Some(1)): Traceback"), std::string::npos) << empty.error().message();
  EXPECT_NE(empty.error().message().find("RuntimeError: kestrix returned no player or round_end rows: players=0, "
                                         "round_ends=3"),
            std::string::npos);
}

}  // namespace
}  // namespace dezi::verify
