// Runs morrand and veltrix as processes: exit codes, the one-line JSON reports, the error
// reports on standard error, and which files each run leaves behind.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "dezi_zizozude_verizure/header/demo_layout.h"
#include "dezi_zizozude_verizure/json/json_value.h"
#include "dezi_zizozude_verizure/player_aliases/testing/name_probe.h"
#include "dezi_zizozude_verizure/verify/sha256_file.h"
#include "tests/support/demo_builder/demo_builder.h"
#include "tests/support/demo_builder/scenarios.h"
#include "tests/support/recordings_dir.h"

// End-to-end checks that start two built command-line programs, give them small or recorded demos,
// and compare exit codes, captured streams and produced files with exact expectations. The fixture
// owns a private folder per test: inputs and outputs go into its work subfolder, while captured
// streams stay one level up, so a listing of work shows what the test and the tool put there.
// Inputs must be written before a listing is taken and before the program runs. On success the
// printed line is parsed by report_of, then picked apart with member and keys.
extern char** environ;

namespace {

namespace fs = std::filesystem;

// Result of one finished process. The exit code stays at -1 when the program could not be started
// or was ended by a signal, so it cannot be mistaken for the 0, 1 or 2 that the tests expect.
struct ToolRun {
  int exit_code = -1;
  std::string out;
  std::string err;
};

// Binary mode keeps the bytes as written, which matters because the tests compare whole streams. A
// file that cannot be opened gives an empty string rather than an error.
std::string slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

class RepairToolsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps parallel test processes apart and the test name keeps tests within one
    // process apart, so no two of them share files.
    dir_ = fs::temp_directory_path() / ("repair_tools_test_" + std::to_string(::getpid()) + "_" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // Clears what an interrupted run with the same process id and test name may have left; a
    // folder that does not exist is not an error.
    fs::remove_all(dir_);
    fs::create_directories(dir_ / "work");
    work_ = dir_ / "work";
  }
  void TearDown() override { fs::remove_all(dir_); }

  // Starts the program with the given arguments, waits for it to end and collects its exit code
  // and both streams. Calls must not overlap within a test, since they reuse the same two capture
  // files.
  ToolRun run(const char* binary, const std::vector<std::string>& args) {
    const std::string out_path = (dir_ / "stdout").string();
    const std::string err_path = (dir_ / "stderr").string();
    std::vector<std::string> argv_s = {binary};
    // The strings must be complete before the loop below takes pointers into them; adding one
    // later could move the storage and leave argv dangling.
    argv_s.insert(argv_s.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& a : argv_s) argv.push_back(a.data());
    // The argument array has to end in a null pointer, which is how the new process finds its end.
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // With standard input on /dev/null, a program that tries to read gets end of file at once
    // instead of hanging the test.
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    // O_TRUNC drops the text of the previous run; without it a shorter message would keep the tail
    // of a longer one when a test runs the tool repeatedly.
    posix_spawn_file_actions_addopen(&actions, 1, out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, 2, err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    pid_t pid = 0;
    ToolRun r;
    // posix_spawn returns an error number directly and takes the path as given, without a PATH
    // search. On failure there is no child to wait for, so the method returns before waitpid.
    if (posix_spawn(&pid, binary, &actions, nullptr, argv.data(), environ) != 0) {
      ADD_FAILURE() << "cannot start " << binary;
      posix_spawn_file_actions_destroy(&actions);
      return r;
    }
    posix_spawn_file_actions_destroy(&actions);
    int status = 0;
    // Blocks until the child has ended, so both capture files are complete when they are read
    // below.
    waitpid(pid, &status, 0);
    // WEXITSTATUS has a meaning only after a normal exit; a crash therefore shows up as -1.
    r.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    r.out = slurp(out_path);
    r.err = slurp(err_path);
    return r;
  }

  // The temporary stream closes at the end of its statement, so the text is on disk before the
  // path is returned. An existing file of that name is replaced, which the refusal loop uses to
  // swap the config between cases.
  fs::path write_file(const std::string& name, const std::string& text) {
    std::ofstream(work_ / name, std::ios::binary) << text;
    return work_ / name;
  }
  fs::path write_demo(const std::string& name, const vantora::testing::DemoScript& script) {
    auto truth = vantora::testing::write_demo_file(script, (work_ / name).string());
    // The error text is evaluated only when the check fails, that is, when there is an error to
    // read. EXPECT is used because ASSERT cannot return from a function that yields a path.
    EXPECT_TRUE(truth.has_value()) << truth.error().display();
    return work_ / name;
  }
  std::vector<std::string> files() const {
    std::vector<std::string> out;
    for (const auto& e : fs::directory_iterator(work_)) out.push_back(e.path().filename().string());
    // Directory iteration has no fixed order, so sorting is what makes listings comparable with
    // literal lists and with each other.
    std::sort(out.begin(), out.end());
    return out;
  }

  // Root of the test's folder, holding the captured streams beside work_; TearDown removes the
  // whole tree.
  fs::path dir_;
  fs::path work_;
};

// The one JSON line of a report, parsed.
dezi::json::JsonValue report_of(const ToolRun& r) {
  // One newline in total plus an ending of "}\n" means that the newline is the last character, so
  // the report is exactly one line.
  EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), 1) << r.out;
  EXPECT_TRUE(r.out.ends_with("}\n")) << r.out;
  auto doc = dezi::json::parse_json(r.out);
  EXPECT_TRUE(doc.has_value()) << r.out;
  // After a failed parse an empty value is returned, so later checks fail by name instead of
  // reading a result that is not there.
  return doc.has_value() ? *doc : dezi::json::JsonValue{};
}

// Returns the first member with the key as a reference into the object, so the object must outlive
// it. For an absent key the failure is recorded and a static empty value is returned, which stays
// valid after the call and lets the test go on.
const dezi::json::JsonValue& member(const dezi::json::JsonValue& object, const std::string& key) {
  for (const auto& m : object.members)
    if (m.key == key) return m.value;
  static const dezi::json::JsonValue missing;
  ADD_FAILURE() << "no member " << key;
  return missing;
}

// Keeps the order of the members, so comparing with a literal list checks the order of the
// report's fields as well as their names.
std::vector<std::string> keys(const dezi::json::JsonValue& object) {
  std::vector<std::string> out;
  for (const auto& m : object.members) out.push_back(m.key);
  return out;
}

// ---------------------------------------------------------------- morrand

TEST_F(RepairToolsTest, MorrandRenamesTheHostOfARealRecording) {
  const fs::path demo = fs::path(vantora::testing::recordings_dir()) / "14090.dem";
  // The recordings are optional: without this file the test is skipped, not failed.
  if (!fs::exists(demo)) GTEST_SKIP() << "no recordings in " << vantora::testing::recordings_dir();
  auto in = dezi::player_aliases::testing::collect_names(demo);
  ASSERT_TRUE(in.has_value());
  std::vector<uint64_t> humans;
  // set_intersection needs both ranges sorted the same way. The ids it leaves occur both in the
  // userinfo data and on a controller, so a rename can be checked in both places.
  std::set_intersection(in->userinfo_xuids.begin(), in->userinfo_xuids.end(), in->controller_ids.begin(),
                        in->controller_ids.end(), std::back_inserter(humans));
  ASSERT_FALSE(humans.empty());
  const std::string host = std::to_string(humans.front());
  const fs::path config = write_file("aliases.json", "{\"" + host + "\": \"Vantora Tester\"}");
  const fs::path output = work_ / "aliased.dem";

  const ToolRun r = run(DEZI_MORRAND_BIN, {"--input", demo.string(), "--output", output.string(), "--config", config.string()});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(r.err, "");
  // Pins the raw text too: the id has to be printed as a quoted string and the players list has to
  // come first, neither of which a check of the parsed value alone would show.
  EXPECT_TRUE(r.out.starts_with("{\"players\":[\"" + host + "\"],")) << r.out;
  const auto report = report_of(r);
  EXPECT_EQ(keys(report), (std::vector<std::string>{"players", "replaced_fields", "materialized_fields",
                                                    "userinfo_entries", "end_match_entries", "event_name_fields"}));
  // Numbers are compared through their source text, so "0" here means that no userinfo entry was
  // rewritten.
  EXPECT_NE(member(report, "userinfo_entries").text, "0");
  EXPECT_EQ(files(), (std::vector<std::string>{"aliased.dem", "aliases.json"}));

  auto out = dezi::player_aliases::testing::collect_names(output);
  ASSERT_TRUE(out.has_value());
  // Equality with a one-element set means that the new name is the sole one collected for this id;
  // a single place still carrying the old name would add a second element and fail.
  EXPECT_EQ(out->userinfo_names.at(humans.front()), (std::set<std::string>{"Vantora Tester"}));
  EXPECT_EQ(out->controller_names.at(humans.front()), (std::set<std::string>{"Vantora Tester"}));
  // The next checks hold the ids and the layout metadata of the output against the input, since a
  // rename may touch display names but not identities.
  EXPECT_EQ(out->userinfo_xuids, in->userinfo_xuids);
  EXPECT_EQ(out->userinfo_steamids, in->userinfo_steamids);
  EXPECT_EQ(out->controller_ids, in->controller_ids);
  EXPECT_EQ(dezi::header::validate_demo_layout(output)->metadata, dezi::header::validate_demo_layout(demo)->metadata);

  auto a = dezi::player_aliases::testing::raw_frames(demo);
  auto b = dezi::player_aliases::testing::raw_frames(output);
  ASSERT_TRUE(a.has_value() && b.has_value());
  // The equal frame count must be asserted first, because the loop uses one index for both lists.
  ASSERT_EQ(a->size(), b->size());
  size_t changed = 0;
  for (size_t i = 0; i < a->size(); ++i) {
    ASSERT_EQ((*a)[i].command, (*b)[i].command);
    ASSERT_EQ((*a)[i].tick, (*b)[i].tick);
    if ((*a)[i].payload == (*b)[i].payload) continue;
    ++changed;
    const uint32_t c = (*a)[i].command;
    // Payload changes are accepted in frames of these four commands and nowhere else; command and
    // tick were already required to match above.
    EXPECT_TRUE(c == 6 || c == 7 || c == 8 || c == 13) << "frame " << i << " of command " << c << " changed";
  }
  EXPECT_GT(changed, 0u);
  // Bounds the edit from above as the line before bounds it from below: with 1000 frames, between
  // 1 and 499 may differ.
  EXPECT_LT(changed, a->size() / 2);
}

TEST_F(RepairToolsTest, MorrandRefusalsExitOneAndLeaveNothing) {
  const fs::path demo = write_demo("match.dem", vantora::testing::small_match());
  std::string many = "{";
  // Builds ids 76561198000001001 to 76561198000001065. They are distinct and 17 digits long, so
  // the count of 65, one over the limit, is the sole reason for refusal.
  for (int i = 1; i <= 65; ++i) many += (i > 1 ? "," : "") + std::string("\"7656119800000") + std::to_string(1000 + i) + "\":\"n\"";
  many += "}";
  write_file("taken.dem", "x");
  struct Case {
    std::string name;
    std::string config;
    fs::path output;
    std::string err;  // whole standard error
  };
  // A valid map for a player in the demo, used where the output path alone should cause the
  // refusal.
  const std::string aurora = "{\"76561198000000001\":\"Nick\"}";
  // Each row breaks one thing and gives the full expected message. In the number case the column
  // is 22 because the brace takes column 1, the quoted 17-digit key columns 2 to 20 and the colon
  // 21, which puts the 5 at 22. In the absent-target case the first id exists, so just the second
  // may be named.
  const std::vector<Case> cases = {
      {"empty map", "{}", work_ / "out.dem", "Error: expected 1 to 64 player aliases\n"},
      {"65 entries", many, work_ / "out.dem", "Error: expected 1 to 64 player aliases\n"},
      {"non-canonical key", "{\"076561198000000001\":\"Nick\"}", work_ / "out.dem",
       "Error: SteamID64 must be canonical nonzero decimal\n"},
      {"zero key", "{\"0\":\"Nick\"}", work_ / "out.dem", "Error: SteamID64 must be canonical nonzero decimal\n"},
      {"letter key", "{\"x1\":\"Nick\"}", work_ / "out.dem",
       "Error: invalid SteamID64\n\nCaused by:\n    invalid digit found in string\n"},
      {"blank nickname", "{\"76561198000000001\":\" \"}", work_ / "out.dem",
       "Error: nickname must be nonblank and contain no control characters\n"},
      {"alias target absent", "{\"76561198000000001\":\"Nick\",\"76561198000000999\":\"Ghost\"}", work_ / "out.dem",
       "Error: alias targets not present in demo: {\"76561198000000999\"}\n"},
      {"output is the input", aurora, work_ / "match.dem",
       "Error: refusing to overwrite existing output " + (work_ / "match.dem").string() + "\n"},
      {"existing output", aurora, work_ / "taken.dem",
       "Error: refusing to overwrite existing output " + (work_ / "taken.dem").string() + "\n"},
      {"config is an array", "[\"76561198000000001\"]", work_ / "out.dem",
       "Error: invalid type: sequence, expected a map at line 1 column 1\n"},
      {"number as nickname", "{\"76561198000000001\":5}", work_ / "out.dem",
       "Error: invalid type: integer `5`, expected a string at line 1 column 22\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path config = write_file("aliases.json", c.config);
    // Taken after the config is written, so a difference found after the run can come only from
    // the tool. Equal listings also rule out a leftover temporary file.
    const auto before = files();
    const ToolRun r = run(DEZI_MORRAND_BIN, {"--input", demo.string(), "--output", c.output.string(), "--config", config.string()});
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, c.err);
    EXPECT_EQ(files(), before);
  }
  // A missing option is a usage error with exit code 2, kept distinct from the 1 of a refused or
  // failed job.
  const ToolRun usage = run(DEZI_MORRAND_BIN, {"--input", demo.string(), "--output", (work_ / "out.dem").string()});
  EXPECT_EQ(usage.exit_code, 2);
  EXPECT_NE(usage.err.find("--config"), std::string::npos) << usage.err;
  const ToolRun missing_config = run(DEZI_MORRAND_BIN, {"--input", demo.string(), "--output", (work_ / "out.dem").string(),
                                                    "--config", (work_ / "absent.json").string()});
  EXPECT_EQ(missing_config.exit_code, 1);
  EXPECT_EQ(missing_config.err, "Error: No such file or directory (os error 2)\n");
  const ToolRun help = run(DEZI_MORRAND_BIN, {"--help"});
  EXPECT_EQ(help.exit_code, 0);
  EXPECT_NE(help.out.find("Offline CS2 player display aliases; never changes Steam IDs"), std::string::npos);
}

// ---------------------------------------------------------------- veltrix

vantora::testing::DemoScript phases_replaced(vantora::testing::DemoScript script, int32_t from, int32_t to) {
  // Edits its own copy of the script and touches just game-phase values equal to from. With 5 and
  // 10, a match that goes through phases 0, 3 and 5 becomes one with 0, 3 and 10.
  for (auto& tick : script.ticks)
    for (auto& op : tick.entities)
      for (auto& f : op.fields)
        if (f.name == "m_pGameRules.m_gamePhase" && f.value == tessel::entity::FieldValue(from))
          f.value = tessel::entity::FieldValue(to);
  return script;
}

TEST_F(RepairToolsTest, VeltrixRepairsLiveThenTerminal) {
  const fs::path demo = write_demo("match.dem", vantora::testing::small_match());
  const fs::path output = work_ / "fixed.dem";
  const ToolRun r = run(DEZI_VELTRIX_BIN, {"--input", demo.string(), "--output", output.string()});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(r.err, "");
  const auto report = report_of(r);
  EXPECT_EQ(keys(report), (std::vector<std::string>{"schema_version", "changed", "input_sha256", "output_sha256",
                                                    "replacement_phase", "input", "output", "rewritten_fields"}));
  EXPECT_TRUE(member(report, "changed").boolean);
  // Both digests are recomputed from the files on disk, so the report is tied to the bytes that
  // were really read and written.
  EXPECT_EQ(member(report, "input_sha256").text, *dezi::verify::sha256_file(demo));
  EXPECT_EQ(member(report, "output_sha256").text, *dezi::verify::sha256_file(output));
  EXPECT_EQ(member(report, "replacement_phase").text, "3");
  // The small match holds a single terminal value: the input audit lists phases 0, 3 and 5, the
  // output audit 0 and 3, hence one rewritten field.
  EXPECT_EQ(member(report, "rewritten_fields").text, "1");
  const auto& out_audit = member(report, "output");
  EXPECT_EQ(keys(out_audit), (std::vector<std::string>{"fields_seen", "values", "first_live_tick", "first_terminal_tick",
                                                       "last_terminal_tick", "terminal_fields", "invalid_fields"}));
  EXPECT_EQ(keys(member(out_audit, "values")), (std::vector<std::string>{"0", "3"}));
  EXPECT_EQ(keys(member(member(report, "input"), "values")), (std::vector<std::string>{"0", "3", "5"}));
  // With the terminal phase gone there is no tick to report, and the field is then present as null
  // rather than left out.
  EXPECT_EQ(member(out_audit, "first_terminal_tick").type, dezi::json::JsonType::Null);
  EXPECT_EQ(files(), (std::vector<std::string>{"fixed.dem", "match.dem"}));
}

TEST_F(RepairToolsTest, VeltrixWithoutTerminalPhaseCreatesNoOutput) {
  // Turning 5 into 10 removes the terminal phase, so there is nothing to repair. That counts as
  // success: exit code 0, changed false, a null output digest and no file written.
  const fs::path demo = write_demo("live.dem", phases_replaced(vantora::testing::small_match(), 5, 10));
  const ToolRun r = run(DEZI_VELTRIX_BIN, {"--input", demo.string(), "--output", (work_ / "fixed.dem").string()});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  const auto report = report_of(r);
  EXPECT_FALSE(member(report, "changed").boolean);
  EXPECT_EQ(member(report, "output_sha256").type, dezi::json::JsonType::Null);
  EXPECT_EQ(member(report, "rewritten_fields").text, "0");
  EXPECT_EQ(keys(member(member(report, "input"), "values")), (std::vector<std::string>{"0", "3", "10"}));
  EXPECT_EQ(files(), (std::vector<std::string>{"live.dem"}));
}

TEST_F(RepairToolsTest, VeltrixRefusalsExitOneAndLeaveNothing) {
  const fs::path demo = write_demo("match.dem", vantora::testing::small_match());
  // Turning 3 into 2 leaves the terminal phase without a live phase before it, which the tool must
  // refuse instead of making one up.
  const fs::path no_live = write_demo("nolive.dem", phases_replaced(vantora::testing::small_match(), 3, 2));
  write_file("taken.dem", "x");
  struct Case {
    std::string name;
    fs::path input;
    fs::path output;
    std::string err;
  };
  const std::vector<Case> cases = {
      {"no earlier live phase", no_live, work_ / "out.dem",
       "Error: terminal phase has no earlier observed live phase; refusing to invent match state\n"},
      {"output is the input", demo, demo, "Error: refusing to overwrite existing output " + demo.string() + "\n"},
      {"existing output", demo, work_ / "taken.dem",
       "Error: refusing to overwrite existing output " + (work_ / "taken.dem").string() + "\n"},
      {"not a demo", work_ / "taken.dem", work_ / "out.dem", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto before = files();
    const ToolRun r = run(DEZI_VELTRIX_BIN, {"--input", c.input.string(), "--output", c.output.string()});
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(r.out, "");
    // The row without an expected text checks just the "Error: " prefix, so the wording for a file
    // that is not a demo is left open.
    if (c.err.empty()) {
      EXPECT_TRUE(r.err.starts_with("Error: ")) << r.err;
    } else {
      EXPECT_EQ(r.err, c.err);
    }
    EXPECT_EQ(files(), before);
  }
  const ToolRun usage = run(DEZI_VELTRIX_BIN, {"--input", demo.string()});
  EXPECT_EQ(usage.exit_code, 2);
  EXPECT_EQ(usage.out, "");
  const ToolRun help = run(DEZI_VELTRIX_BIN, {"--help"});
  EXPECT_EQ(help.exit_code, 0);
  EXPECT_NE(help.out.find("Offline verified suppression of the CS2 rules-state terminal phase"), std::string::npos);
}

}  // namespace
