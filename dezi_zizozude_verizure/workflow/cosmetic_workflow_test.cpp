/*
 * Runs the atomic rewrite and the pair check end to end on a small generated match, then judges
 * them by what they leave behind: entity state, progress lines, digest, error text and files on
 * disk. Each fixture test gets its own folder, holding the match and a script that stands in for
 * the independent interpreter. Tests take a working set of options built there, change one thing,
 * and run. The success test parses input and output and compares their final entity states field
 * by field. The last test does the same job on a real recording and is skipped where that file is
 * absent.
 */
#include "dezi_zizozude_verizure/workflow/cosmetic_workflow.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <bit>
#include <fstream>
#include <sstream>

#include "dezi_zizozude_verizure/verify/sha256_file.h"
#include "dezi_zizozude_verizure/verify/testing/cosmetic_fixture.h"
#include "tessel/parser/parser.h"
#include "tests/support/recordings_dir.h"

namespace dezi::workflow {
namespace {

namespace fs = std::filesystem;
using testing::CosmeticFixture;
using F = CosmeticFixture;

// SetUp puts this text between single quotes in a shell echo, so it must not contain a single
// quote itself. The tests expect it back unchanged as the independent summary.
constexpr const char* kSummary = R"({"map": "de_vantora", "players": 2, "round_ends": 1, "skins": 3})";

// Every field of every occupied entity at the end of a parse, by handle and dotted name.
using EndState = std::map<uint32_t, std::map<std::string, std::string>>;
// Values are kept as debug text, so fields of different types fit in one map and compare as
// strings. A file that cannot be opened fails the test without stopping it and gives an empty map,
// because a fatal assertion cannot be used in a function that returns a value.
EndState end_state(const fs::path& demo) {
  EndState out;
  auto parser = tessel::parser::Parser::from_file(demo.string());
  EXPECT_TRUE(parser.has_value());
  if (!parser.has_value()) return out;
  // Entities are decoded only for an observer that wants them.
  struct Want final : tessel::parser::Observer {
    tessel::parser::Interests interests() const override {
      return tessel::parser::Interests::ENTITY_STATE | tessel::parser::Interests::ENTITY_EVENTS;
    }
  };
  parser->add_observer(Want());
  EXPECT_TRUE(parser->run_to_end().has_value());
  for (const tessel::entity::Entity& e : parser->context().entities.iter()) {
    for (const auto& f : e.fields()) {
      // A field without a value gets no entry, so changed_fields sees it as missing and reports it
      // once the other state has a value for it.
      if (f.value) out[e.handle()][f.name] = f.value->debug();
    }
  }
  return out;
}

// Field names whose values differ between the two end states (a missing one counts).
std::map<uint32_t, std::set<std::string>> changed_fields(const EndState& a, const EndState& b) {
  // The walk follows b, so the earlier state goes first and the later one second. A handle without
  // differences gets no entry, which lets the caller compare the result with a map that lists only
  // the entities meant to change.
  std::map<uint32_t, std::set<std::string>> out;
  for (const auto& [handle, fields] : b) {
    auto before = a.find(handle);
    for (const auto& [name, value] : fields) {
      // The order of the tests matters: the end check guards the dereference of before, and
      // contains guards at, which would throw for a missing name.
      if (before == a.end() || !before->second.contains(name) || before->second.at(name) != value) {
        out[handle].insert(name);
      }
    }
  }
  return out;
}

// The newline that ends the last progress line does not produce an empty extra element, so the
// size of the result is the number of lines printed.
std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) out.push_back(line);
  return out;
}

class CosmeticWorkflowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id and the test name keep parallel runs apart. The rewrite needs an output path
    // that does not exist yet, so a shared folder would make tests disturb each other.
    dir_ = fs::temp_directory_path() / ("cosmetic_workflow_" + std::to_string(::getpid()) + "_" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(dir_);
    testing::write_cosmetic_match(dir_ / "match.dem");
    testing::write_stand_in(dir_ / "python-ok", std::string("echo '") + kSummary + "'");
  }
  // The framework calls this after a failed assertion too, so links, copies and outputs made by a
  // test go away with the folder.
  void TearDown() override { fs::remove_all(dir_); }

  fs::path write_config(const std::string& rules) {
    const fs::path path = dir_ / "config.json";
    // The stream is a temporary that closes at the end of this statement, so the config is
    // complete on disk before the path is handed out. A second call replaces the earlier config.
    std::ofstream(path) << testing::cosmetic_config(rules);
    return path;
  }
  // Builds options that pass every check, and writes the config as a side effect. Deep
  // verification is on, so a run has five steps unless the test turns it off.
  RewriteOptions options(const std::string& rules, const char* python = "python-ok") {
    RewriteOptions o;
    o.input = dir_ / "match.dem";
    o.output = dir_ / "out.dem";
    o.config = write_config(rules);
    o.kestrix_python = dir_ / python;
    o.deep_verify = true;
    return o;
  }
  // Only the input, the config and the stand-ins: no output and no temporary file.
  void expect_nothing_written() {
    for (const auto& entry : fs::directory_iterator(dir_)) {
      const std::string name = entry.path().filename().string();
      EXPECT_TRUE(name == "match.dem" || name == "config.json" || name.starts_with("python")) << name;
    }
  }

  fs::path dir_;
};

// The failure test edits this text by searching for the first "4321" and the first "7001", so
// neither number may appear earlier in the rule with another meaning.
constexpr const char* kRifleRule =
    R"({"id": "ak", "player": "aurora", "team": "t",)"
    R"( "entity": {"kind": "weapon", "class": "CAK47", "item_id": {"high": 1, "low": 7001}},)"
    R"( "replacement": {"paint_kit": 99, "pattern_seed": 5, "wear": 0.125, "custom_name": "Vantora",)"
    R"( "stickers": [{"slot": 0, "sticker_id": 999, "expected_current_id": 4321}],)"
    R"( "charm": {"charm_id": 12, "expected_current_id": 77}}})";
// The variant adds two changes beyond the item itself: the expected set for the knife lists the
// subclass and the model handle next to the definition index.
constexpr const char* kKnifeRule =
    R"({"id": "knife", "player": "aurora", "entity": {"kind": "knife", "class": "CKnife", "item_id": {"high": 1, "low": 7002}},)"
    R"( "replacement": {"definition_index": 507, "paint_kit": 40, "pattern_seed": 7, "wear": 0.5,)"
    R"( "knife_variant": {"subclass_token": 333, "model_resource_handle": "444", "mapping_source": {"kind": "observed_in_input"}}}})";
// The gloves are matched through the pawn's class, so their changes show up on the pawn's handle.
// The expected set has no definition index for the pawn, so a changed one would fail the
// comparison even though the rule names 5030.
constexpr const char* kGloveRule =
    R"({"id": "gloves", "player": "aurora", "entity": {"kind": "glove", "class": "CCSPlayerPawn", "item_id": {"high": 0, "low": 5001}},)"
    R"( "replacement": {"definition_index": 5030, "paint_kit": 10010, "pattern_seed": 2, "wear": 0.75}})";

TEST_F(CosmeticWorkflowTest, CommitsAVerifiedRewriteThatChangesOnlyTheConfiguredFields) {
  std::ostringstream progress;
  auto report = rewrite_demo_atomically(
      options(std::string(kRifleRule) + "," + kKnifeRule + "," + kGloveRule), progress);
  ASSERT_TRUE(report.has_value()) << report.error().message();

  const auto lines = lines_of(progress.str());
  // Four steps print a start line and a timed end line, and the last prints only its start: 4 * 2
  // + 1 = 9 lines. Only prefixes are compared, because the durations differ from run to run.
  const std::vector<std::string> prefixes = {
      "[1/5] resolving rewrite targets", "[1/5] target resolution complete in ",
      "[2/5] rewriting existing and materialized entity fields", "[2/5] rewrite pass complete in ",
      "[3/5] running deep tessel snapshot verification", "[3/5] deep verification complete in ",
      "[4/5] running independent parser validation", "[4/5] independent validation complete in ",
      "[5/5] hashing and atomically promoting output"};
  // A fatal check, since the loop below indexes lines by the positions of prefixes.
  ASSERT_EQ(lines.size(), prefixes.size()) << progress.str();
  for (size_t i = 0; i < prefixes.size(); ++i) EXPECT_TRUE(lines[i].starts_with(prefixes[i])) << lines[i];

  const fs::path out = dir_ / "out.dem";
  // The report holds the resolved path, so the expected one is resolved as well; a temporary
  // folder reached through a link would otherwise differ in spelling.
  EXPECT_EQ(report->output, fs::canonical(out));
  auto digest = verify::sha256_file(out);
  ASSERT_TRUE(digest.has_value());
  EXPECT_EQ(report->output_sha256, *digest);
  EXPECT_EQ(report->independent_summary, kSummary);
  ASSERT_TRUE(report->verification.has_value());
  EXPECT_EQ(report->verification->verified_handles, 3u);
  EXPECT_EQ(report->verification->verified_handles_per_rule,
            (std::map<std::string, uint64_t>{{"ak", 1}, {"gloves", 1}, {"knife", 1}}));
  EXPECT_GT(report->verification->unconfigured_snapshots, 0u);
  // None of the three rules asks for missing fields to be materialized, so there is no such
  // report. The recording test covers the opposite case.
  EXPECT_FALSE(report->rewrite.materialization.has_value());
  EXPECT_GT(report->rewrite.replaced_fields, 0u);

  const std::string item = "m_AttributeManager.m_Item.";
  const std::string attr = item + "m_NetworkedDynamicAttributes.m_Attributes.";
  const std::string glove_attr = "m_EconGloves.m_NetworkedDynamicAttributes.m_Attributes.";
  // Each attribute counts twice, as raw value and initial value. The rifle has 5 attributes and a
  // name, 5 * 2 + 1 = 11 fields; the knife 3 * 2 + 3 = 9; the pawn 3 * 2 + 1 = 7. The maps must be
  // equal, so a stray change on any entity in the output fails the test.
  std::map<uint32_t, std::set<std::string>> expected = {
      {F::handle(F::kRifle),
       {item + "m_szCustomName", attr + "0000.m_iRawValue32", attr + "0000.m_flInitialValue",
        attr + "0001.m_iRawValue32", attr + "0001.m_flInitialValue", attr + "0002.m_iRawValue32",
        attr + "0002.m_flInitialValue", attr + "0003.m_iRawValue32", attr + "0003.m_flInitialValue",
        attr + "0004.m_iRawValue32", attr + "0004.m_flInitialValue"}},
      {F::handle(F::kKnife),
       {item + "m_iItemDefinitionIndex", "m_nSubclassID", "CBodyComponent.m_skeletonInstance.m_modelState.m_hModel",
        attr + "0000.m_iRawValue32", attr + "0000.m_flInitialValue", attr + "0001.m_iRawValue32",
        attr + "0001.m_flInitialValue", attr + "0002.m_iRawValue32", attr + "0002.m_flInitialValue"}},
      {F::handle(F::kAuroraPawn),
       {"m_nEconGlovesChanged", glove_attr + "0000.m_iRawValue32", glove_attr + "0000.m_flInitialValue",
        glove_attr + "0001.m_iRawValue32", glove_attr + "0001.m_flInitialValue", glove_attr + "0002.m_iRawValue32",
        glove_attr + "0002.m_flInitialValue"}}};
  const EndState before = end_state(dir_ / "match.dem");
  const EndState after = end_state(out);
  EXPECT_EQ(changed_fields(before, after), expected);
  const auto& rifle = after.at(F::handle(F::kRifle));
  // The paint kit is stored as a number converted to float: 99 becomes 99.0.
  EXPECT_EQ(rifle.at(attr + "0000.m_iRawValue32"), "Float(99.0)");
  EXPECT_EQ(rifle.at(item + "m_szCustomName"), "String(\"Vantora\")");
  // A sticker id is stored as the integer's bits viewed as a float, so 999 reads as a tiny value
  // near 1.4e-42 and not as 999.0. The expected text goes through the same debug call to get the
  // same formatting.
  EXPECT_EQ(rifle.at(attr + "0003.m_iRawValue32"), tessel::entity::FieldValue(std::bit_cast<float>(999u)).debug());
  EXPECT_EQ(after.at(F::handle(F::kKnife)).at(item + "m_iItemDefinitionIndex"), "Unsigned16(507)");
  // The delta update at tick 4 re-sent the paint attribute: it too carries the new value.
  EXPECT_EQ(report->rewrite.rules[0].fields.at(attr + "0000.m_iRawValue32"), 3u);
}

TEST_F(CosmeticWorkflowTest, NumbersFourStepsWithoutDeepVerification) {
  RewriteOptions o = options(kRifleRule);
  o.deep_verify = false;
  // The interpreter must be cleared before skipping is set, because giving both is refused.
  o.kestrix_python.reset();
  o.skip_independent_parser = true;
  std::ostringstream progress;
  auto report = rewrite_demo_atomically(std::move(o), progress);
  ASSERT_TRUE(report.has_value()) << report.error().message();
  const auto lines = lines_of(progress.str());
  // Three steps with two lines each and a last step with one: 3 * 2 + 1 = 7. Index 4 is therefore
  // the start of step 3 and index 6 the final line.
  ASSERT_EQ(lines.size(), 7u);
  EXPECT_TRUE(lines[4].starts_with("[3/4] running independent parser validation"));
  EXPECT_EQ(lines[6], "[4/4] hashing and atomically promoting output");
  EXPECT_EQ(report->independent_summary, kSkippedSummary);
  EXPECT_FALSE(report->verification.has_value());
}

TEST_F(CosmeticWorkflowTest, FailuresLeaveNeitherOutputNorTemporaryFile) {
  testing::write_stand_in(dir_ / "python-fail", "echo 'Traceback: kestrix exploded' >&2\nexit 3");
  // With exec the sleep takes the place of the shell, so stopping the started process stops the
  // sleep itself and leaves no child running.
  testing::write_stand_in(dir_ / "python-hang", "exec sleep 30");
  testing::write_stand_in(dir_ / "python-garbage", "echo 'all good'");
  const std::string mismatch = std::string(kRifleRule).replace(std::string(kRifleRule).find("4321"), 4, "4000");
  const std::string unresolved = std::string(kRifleRule).replace(std::string(kRifleRule).find("7001"), 4, "7777");
  struct Case {
    const char* name;
    std::string rules;
    const char* python;
    std::string message;
  };
  // The first two cases fail over the rules. The other three fail in the interpreter step, after
  // the rewritten file has been produced and deeply verified, so they show that a complete
  // temporary file is removed too.
  const std::vector<Case> cases = {
      {"sticker mismatch", mismatch, "python-ok",
       "cosmetic rewrite failed:\nrule \"ak\", entity 49352: sticker slot 0 expected current ID Some(4000), found 4321"},
      {"unresolved rule", unresolved, "python-ok",
       "rule \"ak\" did not resolve any original entity handle for player/account/class/item/source definition/team"},
      {"failing interpreter", kRifleRule, "python-fail", "(exit Some(3)): Traceback: kestrix exploded"},
      {"hanging interpreter", kRifleRule, "python-hang", "within 300 ms and was stopped"},
      {"output that is no summary", kRifleRule, "python-garbage", "is invalid: not JSON"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RewriteOptions o = options(c.rules, c.python);
    // Short only where the stand-in hangs, so a slow machine cannot turn the others into time-outs.
    o.independent_timeout = std::string(c.python) == "python-hang" ? std::chrono::milliseconds(300) : std::chrono::seconds(60);
    std::ostringstream progress;
    auto report = rewrite_demo_atomically(std::move(o), progress);
    ASSERT_FALSE(report.has_value());
    EXPECT_NE(report.error().message().find(c.message), std::string::npos) << report.error().message();
    expect_nothing_written();
  }
}

TEST_F(CosmeticWorkflowTest, RefusesBadOptionsBeforeReadingAnything) {
  struct Case {
    const char* name;
    // Each edit starts from options that would succeed, so the refusal can only come from the one
    // thing it changed.
    std::function<void(RewriteOptions&)> edit;
    std::string message;
  };
  const std::vector<Case> cases = {
      {"no independent choice", [](RewriteOptions& o) { o.kestrix_python.reset(); },
       "rewrite requires --kestrix-python for independent validation, or the explicit --skip-independent-parser "
       "escape hatch"},
      {"both independent choices", [](RewriteOptions& o) { o.skip_independent_parser = true; },
       "--kestrix-python and --skip-independent-parser are mutually exclusive"},
      {"input through another spelling",
       [this](RewriteOptions& o) { o.output = dir_ / "." / "match.dem"; }, "input demo cannot be overwritten in place"},
      {"input through a link",
       [this](RewriteOptions& o) {
         // The link has a different name but leads to the input, so comparing path text would not
         // be enough to notice that they are the same file.
         fs::create_symlink(dir_ / "match.dem", dir_ / "python-link.dem");
         o.output = dir_ / "python-link.dem";
       },
       "input demo cannot be overwritten in place"},
      {"input is a folder", [this](RewriteOptions& o) { o.input = dir_; }, "input is not a file: "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RewriteOptions o = options(kRifleRule);
    c.edit(o);
    std::ostringstream progress;
    auto report = rewrite_demo_atomically(std::move(o), progress);
    ASSERT_FALSE(report.has_value());
    EXPECT_NE(report.error().message().find(c.message), std::string::npos) << report.error().message();
    // An empty stream shows that the refusal came before the first step announced itself.
    EXPECT_EQ(progress.str(), "");
    EXPECT_FALSE(fs::exists(dir_ / "out.dem"));
  }
}

TEST_F(CosmeticWorkflowTest, VerifiesAnExistingPairAndItsDigest) {
  auto report = rewrite_demo_atomically(options(kRifleRule));
  ASSERT_TRUE(report.has_value()) << report.error().message();
  std::string upper = report->output_sha256;
  // The cast to unsigned char is required: passing a negative char to toupper is undefined.
  for (char& ch : upper) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));

  // The digest is given in capitals with spaces and a newline around it, so the check has to
  // ignore case and surrounding whitespace. The timeout keeps its default.
  PairVerifyOptions pair{dir_ / "match.dem", dir_ / "out.dem", dir_ / "config.json", dir_ / "python-ok",
                         "  " + upper + " \n"};
  std::ostringstream progress;
  auto checked = verify_demo_pair(pair, progress);
  ASSERT_TRUE(checked.has_value()) << checked.error().message();
  EXPECT_EQ(checked->rewritten_sha256, report->output_sha256);
  EXPECT_EQ(checked->independent_summary, kSummary);
  // Whole lines can be compared here because the pair check prints no durations.
  EXPECT_EQ(lines_of(progress.str()),
            (std::vector<std::string>{"[1/3] parsing original demo", "[2/3] parsing and comparing rewritten demo",
                                      "[3/3] running independent kestrix validation"}));

  pair.expected_sha256 = std::string(64, '0');
  auto wrong = verify_demo_pair(pair, progress);
  ASSERT_FALSE(wrong.has_value());
  EXPECT_EQ(wrong.error().message(), "SHA-256 mismatch: expected " + std::string(64, '0') + ", got " +
                                         report->output_sha256);

  // The wrong digest from the step before is still set, yet the error is about identical files,
  // which fixes the order: that check comes before the digest.
  pair.rewritten = dir_ / "match.dem";
  auto same = verify_demo_pair(pair, progress);
  ASSERT_FALSE(same.has_value());
  EXPECT_EQ(same.error().message(), "original and rewritten demos must be different files");

  // The input checked against itself under the pair's name: the paint never shows.
  fs::copy_file(dir_ / "match.dem", dir_ / "copy.dem");
  pair.rewritten = dir_ / "copy.dem";
  // Without this reset the digest error would hide the one wanted here.
  pair.expected_sha256.reset();
  auto unchanged = verify_demo_pair(pair, progress);
  ASSERT_FALSE(unchanged.has_value());
  EXPECT_NE(unchanged.error().message().find("rule \"ak\" never materialized requested fields"), std::string::npos)
      << unchanged.error().message();
}

TEST(CosmeticDurationTest, PrintsOneDecimalInTheLargestFittingUnit) {
  using namespace std::chrono;
  struct Case {
    nanoseconds in;
    const char* out;
  };
  // 62 seconds stay in seconds, as that is the largest unit. 812300 µs is under one second, so it
  // prints as 812.3ms. Zero reaches 1 in no unit and falls through to ns.
  for (const Case& c : {Case{milliseconds(1500), "1.5s"}, Case{microseconds(812300), "812.3ms"},
                        Case{nanoseconds(2500), "2.5µs"}, Case{nanoseconds(7), "7.0ns"}, Case{nanoseconds(0), "0.0ns"},
                        Case{seconds(62), "62.0s"}}) {
    SCOPED_TRACE(c.out);
    EXPECT_EQ(format_duration(c.in), c.out);
  }
}

TEST_F(CosmeticWorkflowTest, RewritesAndVerifiesARealPlayersWeaponInARecording) {
  const fs::path demo = fs::path(vantora::testing::recordings_dir()) / "14090.dem";
  if (!fs::exists(demo)) GTEST_SKIP() << "recording not present";
  // The host's P2000 is a default item (item id 0) that the host owns through its original
  // owner: only a materializing rule can give it a finish.
  const std::string config =
      R"({"schema_version": 1, "players": [{"id": "host", "account_id": 6721005}], "rewrites": [)"
      R"({"id": "p2000", "player": "host", "entity": {"kind": "weapon", "class": "CWeaponHKP2000",)"
      R"( "item_id": {"high": 0, "low": 0}, "source_definition_index": 32},)"
      R"( "replacement": {"item_id": {"high": 9, "low": 4242}, "definition_index": 32, "paint_kit": 44,)"
      R"( "pattern_seed": 12, "wear": 0.05, "visual_state": {"mesh_group_mask": "1", "body_group": 0}},)"
      R"( "missing_fields": {"econ": "materialize"}}]})";
  std::ofstream(dir_ / "config.json") << config;
  RewriteOptions o;
  o.input = demo;
  o.output = dir_ / "out.dem";
  o.config = dir_ / "config.json";
  o.kestrix_python = dir_ / "python-ok";
  o.deep_verify = true;
  std::ostringstream progress;
  auto report = rewrite_demo_atomically(std::move(o), progress);
  ASSERT_TRUE(report.has_value()) << report.error().message() << "\n" << progress.str();
  ASSERT_TRUE(report->rewrite.materialization.has_value());
  EXPECT_GT(report->rewrite.materialization->materialized_fields, 0u);
  ASSERT_TRUE(report->verification.has_value());
  // One rule may match several handles over a whole recording, so only a lower bound is checked.
  EXPECT_GE(report->verification->verified_handles, 1u);
  auto digest = verify::sha256_file(dir_ / "out.dem");
  ASSERT_TRUE(digest.has_value());
  EXPECT_EQ(report->output_sha256, *digest);
}

}  // namespace
}  // namespace dezi::workflow
