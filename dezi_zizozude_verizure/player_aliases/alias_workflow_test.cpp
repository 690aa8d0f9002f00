/*
 * Runs the whole alias rewrite on real files and reads both demos back to see which names and
 * bytes changed. The fixture gives each test its own directory, so a complete directory listing
 * can show that no temporary file is left. The first test aliases two of three players in a built
 * match, the second goes through the refusals, and the third repeats the success check on
 * recordings if they are present. Names come from collect_names and frames from raw_frames, so the
 * checks do not rest on the counts the rewriter reports about itself.
 */
#include "dezi_zizozude_verizure/player_aliases/alias_workflow.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "dezi_zizozude_verizure/header/demo_layout.h"
#include "dezi_zizozude_verizure/player_aliases/testing/name_probe.h"
#include "dezi_zizozude_verizure/verify/sha256_file.h"
#include "tessel/stream/reader/demo_frame.h"
#include "tests/support/demo_builder/demo_builder.h"
#include "tests/support/demo_builder/scenarios.h"
#include "tests/support/recordings_dir.h"

namespace dezi::player_aliases {
namespace {

using tessel::stream::kDemFullPacket, tessel::stream::kDemPacket, tessel::stream::kDemSignonPacket,
    tessel::stream::kDemStringTables;

namespace fs = std::filesystem;
using testing::DemoNames;

// Ids the built match has to use for its players: the lookups with at() below throw, and so fail
// the test, when one of them is not in the demo.
constexpr uint64_t kAurora = 76561198000000001ull;
constexpr uint64_t kBirch = 76561198000000002ull;
constexpr uint64_t kCobalt = 76561198000000003ull;

// The directory name joins the process id and the test name, so test processes running side by
// side do not see each other's files.
class AliasWorkflowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("alias_workflow_test_" + std::to_string(::getpid()) + "_" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // A process id can come round again; leftovers of an earlier run would show up in files() and
    // break the exact comparisons.
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  // The check is an EXPECT because the fatal ASSERT forms return without a value and do not
  // compile in a function that returns a path.
  fs::path match() {
    const fs::path p = dir_ / "match.dem";
    auto truth = vantora::testing::write_demo_file(vantora::testing::small_match(), p.string());
    EXPECT_TRUE(truth.has_value()) << truth.error().display();
    return p;
  }
  // Directory iteration has no fixed order, so the names are sorted to make two listings
  // comparable.
  std::vector<std::string> files() const {
    std::vector<std::string> out;
    for (const auto& e : fs::directory_iterator(dir_)) out.push_back(e.path().filename().string());
    std::sort(out.begin(), out.end());
    return out;
  }

  fs::path dir_;
};

// A failed read is recorded as a test failure and gives empty names, so the caller goes on;
// comparisons of two empty results prove nothing by themselves.
DemoNames names_of(const fs::path& demo) {
  auto names = testing::collect_names(demo);
  EXPECT_TRUE(names.has_value()) << names.error().display();
  return names.has_value() ? *names : DemoNames{};
}

// Ids are untouched, the header metadata is equal, and the frame sequence is the same with
// only string-table and packet frames allowed to differ.
void expect_only_names_changed(const fs::path& input, const fs::path& output) {
  // Names are left out here on purpose: each test checks them itself, while ids must be equal in
  // every place the probe collects them.
  const DemoNames in = names_of(input);
  const DemoNames out = names_of(output);
  EXPECT_EQ(out.userinfo_xuids, in.userinfo_xuids);
  EXPECT_EQ(out.userinfo_steamids, in.userinfo_steamids);
  EXPECT_EQ(out.controller_ids, in.controller_ids);
  EXPECT_EQ(header::validate_demo_layout(output)->metadata, header::validate_demo_layout(input)->metadata);

  auto a = testing::raw_frames(input);
  auto b = testing::raw_frames(output);
  // The sizes must agree before the loop, which uses one index for both frame lists.
  ASSERT_TRUE(a.has_value() && b.has_value());
  ASSERT_EQ(a->size(), b->size());
  size_t identical = 0;
  for (size_t i = 0; i < a->size(); ++i) {
    const auto& x = (*a)[i];
    const auto& y = (*b)[i];
    ASSERT_EQ(x.command, y.command) << "frame " << i;
    ASSERT_EQ(x.tick, y.tick) << "frame " << i;
    // A frame counts as identical only if its compression flag is unchanged too, so packing the
    // same bytes differently is treated as a change and must be in a permitted command.
    if (x.payload == y.payload && x.compressed == y.compressed) {
      ++identical;
      continue;
    }
    EXPECT_TRUE(x.command == kDemStringTables || x.command == kDemPacket || x.command == kDemSignonPacket ||
                x.command == kDemFullPacket)
        << "frame " << i << " of command " << x.command << " changed";
  }
  // Guards against a rewrite that re-encodes everything: of 100 frames at least 51 must be
  // identical, even if the changed ones are all of permitted kinds.
  EXPECT_GT(identical, a->size() / 2);  // most packets carry no name at all
}

// Aurora and Cobalt get aliases while Birch stays as the control, whose names must come through
// unchanged.
TEST_F(AliasWorkflowTest, BuilderMatchGetsNicknamesEverywhere) {
  const fs::path input = match();
  // Taken before the rewrite, so the later comparison shows that the input file was not written
  // to.
  const auto input_hash = verify::sha256_file(input);
  const fs::path output = dir_ / "aliased.dem";
  auto report = rewrite_player_aliases(input, output, {{std::to_string(kAurora), "Nick A"}, {std::to_string(kCobalt), "Nick C"}});
  ASSERT_TRUE(report.has_value()) << report.error().message();

  EXPECT_EQ(report->players, (std::set<std::string>{std::to_string(kAurora), std::to_string(kCobalt)}));
  // The end-of-match and event counts are exact, while the string-table and entity counts are
  // lower bounds, so further updates that repeat a name do not fail the test.
  EXPECT_EQ(report->end_match_entries, 2u);
  EXPECT_EQ(report->event_name_fields, 4u);  // two connect names, oldname and newname
  EXPECT_GE(report->userinfo_entries, 3u);   // both first entries and Cobalt's rename
  EXPECT_GE(report->replaced_fields, 3u);    // both creates and Cobalt's rename
  // The exact listing also proves that the temporary file was moved and not copied or left behind.
  EXPECT_EQ(files(), (std::vector<std::string>{"aliased.dem", "match.dem"}));
  EXPECT_EQ(*verify::sha256_file(input), *input_hash);

  const DemoNames in = names_of(input);
  const DemoNames out = names_of(output);
  // The probe gathers each name seen over the whole demo, so a set holding just the alias means
  // the old name did not survive in an earlier or later update.
  EXPECT_EQ(out.userinfo_names.at(kAurora), (std::set<std::string>{"Nick A"}));
  EXPECT_EQ(out.userinfo_names.at(kCobalt), (std::set<std::string>{"Nick C"}));
  EXPECT_EQ(out.controller_names.at(kAurora), (std::set<std::string>{"Nick A"}));
  EXPECT_EQ(out.controller_names.at(kCobalt), (std::set<std::string>{"Nick C"}));
  EXPECT_EQ(out.userinfo_names.at(kBirch), in.userinfo_names.at(kBirch));
  EXPECT_EQ(out.controller_names.at(kBirch), in.controller_names.at(kBirch));
  // "Cobalt Blue" is listed as well because the player is renamed during the match; both of his
  // old names have to be gone.
  for (const char* old : {"Aurora", "Cobalt", "Cobalt Blue"}) {
    SCOPED_TRACE(old);
    EXPECT_EQ(std::count(out.event_names.begin(), out.event_names.end(), old), 0);
    EXPECT_EQ(std::count(out.end_match_names.begin(), out.end_match_names.end(), old), 0);
  }
  // Both sides of the rename event become the alias, so it now reads "Nick C" to "Nick C". With
  // the connect event that makes 3 of the 4 fields counted above; the fourth is Aurora's connect
  // name.
  EXPECT_EQ(std::count(out.event_names.begin(), out.event_names.end(), "Nick C"), 3);  // connect, oldname, newname
  EXPECT_EQ(std::count(out.end_match_names.begin(), out.end_match_names.end(), "Nick A"), 1);
  expect_only_names_changed(input, output);
}

// Each case runs against the same input and must leave the directory exactly as it was, including
// the file that already stood at the output path.
TEST_F(AliasWorkflowTest, RefusalsLeaveNoOutputAndNoTemporaryFile) {
  const fs::path input = match();
  {
    // The unnamed stream is destroyed at the end of the statement, which closes the file before
    // any case looks at it.
    std::ofstream(dir_ / "taken.dem") << "x";
  }
  RawAliasMap too_many;
  // The keys run from kAurora + 101 to kAurora + 165, all different, so the map really holds 65
  // entries, one above the limit of 64.
  for (int i = 1; i <= 65; ++i) too_many.emplace(std::to_string(kAurora + 100 + i), "n");
  const RawAliasMap good = {{std::to_string(kAurora), "Nick A"}};
  struct Case {
    std::string name;
    RawAliasMap aliases;
    fs::path output;
    std::vector<std::string> chain;  // whole chain, or only its first entry as a prefix when one long
  };
  // In "target absent" one alias is met and only the missing id is listed. The bot id is the
  // SteamID64 base itself, a valid key, so it passes the key check and fails only as a target.
  // "output is the input" spells the path with an extra "." and expects that spelling back in the
  // message.
  const std::vector<Case> cases = {
      {"empty map", {}, dir_ / "out.dem", {"expected 1 to 64 player aliases"}},
      {"65 entries", too_many, dir_ / "out.dem", {"expected 1 to 64 player aliases"}},
      {"non-canonical key", {{"0" + std::to_string(kAurora), "n"}}, dir_ / "out.dem",
       {"SteamID64 must be canonical nonzero decimal"}},
      {"zero key", {{"0", "n"}}, dir_ / "out.dem", {"SteamID64 must be canonical nonzero decimal"}},
      {"letter key", {{"7656119800000000x", "n"}}, dir_ / "out.dem",
       {"invalid SteamID64", "invalid digit found in string"}},
      {"target absent", {{std::to_string(kAurora), "Nick A"}, {"76561198000000999", "Ghost"}}, dir_ / "out.dem",
       {"alias targets not present in demo: {\"76561198000000999\"}"}},
      {"bot id is no target", {{"76561197960265728", "Bot"}}, dir_ / "out.dem",
       {"alias targets not present in demo: {\"76561197960265728\"}"}},
      {"output is the input", good, dir_ / "." / "match.dem",
       {"refusing to overwrite existing output " + (dir_ / "." / "match.dem").string()}},
      {"existing output", good, dir_ / "taken.dem", {"refusing to overwrite existing output " + (dir_ / "taken.dem").string()}},
  };
  const auto before = files();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto report = rewrite_player_aliases(input, c.output, c.aliases);
    ASSERT_FALSE(report.has_value());
    // The complete chain is compared, outermost message first; the letter key for example gives
    // the context and then the digit error.
    EXPECT_EQ(report.error().chain(), c.chain);
    EXPECT_EQ(files(), before);
  }
  // An input that cannot be opened is checked by error kind only, as its text is not fixed here.
  auto missing = rewrite_player_aliases(dir_ / "absent.dem", dir_ / "out.dem", good);
  ASSERT_FALSE(missing.has_value());
  EXPECT_EQ(missing.error().kind(), ErrorKind::Io);
  EXPECT_EQ(files(), before);
}

TEST_F(AliasWorkflowTest, RealRecordingHostGetsANickname) {
  const fs::path demos = vantora::testing::recordings_dir();
  // Only the first recording is looked for; once it exists, the other two are expected beside it.
  if (!fs::exists(demos / "14090.dem")) GTEST_SKIP() << "no recordings in " << demos;
  for (const char* name : {"14090.dem", "14132.dem", "14150_ag2.dem"}) {
    SCOPED_TRACE(name);
    const fs::path input = demos / name;
    const DemoNames in = names_of(input);
    std::vector<uint64_t> humans;
    // The intersection needs both ranges sorted. It keeps ids known to the userinfo table and to a
    // controller, which also drops a zero id, since the probe never puts zero into userinfo_xuids.
    std::set_intersection(in.userinfo_xuids.begin(), in.userinfo_xuids.end(), in.controller_ids.begin(),
                          in.controller_ids.end(), std::back_inserter(humans));
    ASSERT_FALSE(humans.empty());
    // The result is in ascending order, so this is the smallest id and the same player is chosen
    // on every run.
    const uint64_t host = humans.front();
    const fs::path output = dir_ / (std::string(name) + ".aliased");
    auto report = rewrite_player_aliases(input, output, {{std::to_string(host), "Vantora Tester"}});
    ASSERT_TRUE(report.has_value()) << report.error().message();
    EXPECT_EQ(report->players, (std::set<std::string>{std::to_string(host)}));
    EXPECT_GE(report->userinfo_entries, 1u);

    const DemoNames out = names_of(output);
    EXPECT_EQ(out.userinfo_names.at(host), (std::set<std::string>{"Vantora Tester"}));
    EXPECT_EQ(out.controller_names.at(host), (std::set<std::string>{"Vantora Tester"}));
    // Every other controller id must still be there with the same names; at() throws if one has
    // vanished.
    for (const auto& [id, names] : in.controller_names) {
      if (id == host) continue;
      EXPECT_EQ(out.controller_names.at(id), names);
    }
    expect_only_names_changed(input, output);
  }
}

}  // namespace
}  // namespace dezi::player_aliases
