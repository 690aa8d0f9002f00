/*
 * Runs the whole job on real files, a generated match and, where present, recorded demos, and then
 * judges the result from outside. The output is parsed again by an observer that belongs to the
 * tests, and its raw frames are compared with the input's, so the report is not the only witness.
 * The fixture gives each test its own folder and options that fit the generated match; a test
 * changes those options, runs the job and looks at the report, the error text or the files left in
 * the folder.
 */
#include "dezi_zizozude_verizure/sky_handle/sky_handle_workflow.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "dezi_zizozude_verizure/sky_handle/sky_entity_rules.h"
#include "tessel/parser/parser.h"
#include "tessel/stream/reader/seekable_reader.h"
#include "tests/support/demo_builder/demo_builder.h"
#include "tests/support/demo_builder/scenarios.h"
#include "tests/support/recordings_dir.h"

namespace dezi::sky_handle {
namespace {

namespace fs = std::filesystem;
using tessel::parser::EntityEvent;
using vantora::testing::MatchLayout;

// Both this and kBrushModel have the top bit set, so a handle squeezed through a signed or 32-bit
// type would come out wrong in the report.
constexpr uint64_t kSyntheticSky = 0xA11CE0000000002Aull;
constexpr uint64_t kBrushModel = 0xB0B0000000000000ull;  // brush 17; 18 has +1, water 19 has +2
constexpr uint64_t kTarget = 4242;

// Reads a demo back independently of the workflow and records what each entity last showed.
class FinalStates final : public tessel::parser::Observer {
 public:
  tessel::parser::Interests interests() const override {
    return tessel::parser::Interests::ENTITY_STATE | tessel::parser::Interests::ENTITY_EVENTS;
  }
  tessel::parser::CallbackResult on_entity(const tessel::parser::Context&, EntityEvent event,
                                           const tessel::entity::Entity& e) override {
    // A deletion is skipped so that the maps keep the last state the entity had while it existed.
    if (event == EntityEvent::Deleted) return {};
    const std::string_view name = class_name(e);
    if (name == kSkyClass) {
      // A disabled sky may keep its old material, so its value would wrongly fail the checks for
      // kTarget.
      if (!is_active_sky(e)) return {};
      // Sky values are appended while the other maps are overwritten: one wrong material at any
      // moment must be noticed, but for fog and brushes the last state is enough.
      if (auto v = u64_field(e, kSkyMaterialField)) sky_values[e.index].push_back(*v);
    } else if (name == kCubemapFogClass) {
      cubemap_active[e.index] = bool_field(e, kCubemapFogActiveField);
    } else if (name == kGradientFogClass) {
      gradient_enabled[e.index] = bool_field(e, kGradientFogEnabledField);
    } else if (is_brush_class(name)) {
      models[e.index] = u64_field(e, kModelHandleField);
    }
    return {};
  }
  std::map<uint32_t, std::vector<uint64_t>> sky_values;  // every state of an active sky, in order
  // A missing key means the entity never appeared; a stored nullopt means it appeared without the
  // field. The tests depend on that difference. Keys are entity indexes, so a later entity in the
  // same slot writes to the same key.
  std::map<uint32_t, std::optional<bool>> cubemap_active;
  std::map<uint32_t, std::optional<bool>> gradient_enabled;
  std::map<uint32_t, std::optional<uint64_t>> models;
};

// Returns empty maps if the file cannot be opened, so callers look entries up with at() or assert
// that a map is not empty before looping.
FinalStates read_back(const fs::path& path) {
  auto parser = tessel::parser::Parser::from_file(path.string());
  EXPECT_TRUE(parser.has_value());
  if (!parser.has_value()) return {};
  auto states = parser->add_observer(FinalStates());
  const auto run = parser->run_to_end();
  // The error text is streamed only on failure, so error() is not called on a good result.
  EXPECT_TRUE(run.has_value()) << run.error().display();
  // The collected states are copied out because the parser is local to this function.
  return *states->borrow();
}

// Starts right after the fixed-size header and reads frames without decoding them, so payload
// bytes and the compression flag can be compared exactly as stored. On a read error it records a
// failure and returns the frames read so far.
std::vector<tessel::stream::DemoFrame> raw_frames(const fs::path& path) {
  std::vector<tessel::stream::DemoFrame> frames;
  auto reader = tessel::stream::SeekableReader::open_file(path.string());
  EXPECT_TRUE(reader.has_value());
  if (!reader.has_value() || !reader->seek(tessel::stream::kDemoHeaderSize).has_value()) return frames;
  tessel::stream::DemoFrame frame;
  while (true) {
    auto more = reader->read_next_raw_frame(frame);
    EXPECT_TRUE(more.has_value());
    if (!more.has_value() || !*more) break;
    // `frame` is reused by the next read, so the list keeps a copy.
    frames.push_back(frame);
  }
  return frames;
}

// Same frame sequence; only frames that can carry entity data differ, and at most `max_changed`.
void expect_untouched_frames_identical(const fs::path& in, const fs::path& out, size_t max_changed) {
  const auto a = raw_frames(in);
  const auto b = raw_frames(out);
  // The loop indexes both lists with the same i, so unequal lengths must stop the comparison here.
  // An ASSERT in this helper leaves only the helper, and the calling test goes on.
  ASSERT_EQ(a.size(), b.size());
  size_t changed = 0;
  for (size_t i = 0; i < a.size(); ++i) {
    ASSERT_EQ(a[i].command, b[i].command) << "frame " << i;
    ASSERT_EQ(a[i].tick, b[i].tick) << "frame " << i;
    // The compression flag counts too: equal bytes stored under a different flag would not be the
    // same frame.
    if (a[i].payload == b[i].payload && a[i].compressed == b[i].compressed) continue;
    ++changed;
    const uint32_t c = a[i].command;
    EXPECT_TRUE(c == tessel::stream::kDemStringTables || c == tessel::stream::kDemPacket ||
                c == tessel::stream::kDemSignonPacket || c == tessel::stream::kDemFullPacket)
        << "frame " << i << " command " << c;
  }
  // At least one changed frame is demanded, as an exact copy of the input would pass the other
  // comparisons.
  EXPECT_GE(changed, 1u);
  EXPECT_LE(changed, max_changed);
}

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  // After each hit `start` moves past the line break. For "a\nb\n" it takes the values 0, 2 and 4,
  // and 4 equals the text size. For "a\nb" it stops at 2 with a size of 3, and the check below
  // fails.
  for (size_t nl; (nl = text.find('\n', start)) != std::string::npos; start = nl + 1) {
    lines.push_back(text.substr(start, nl - start));
  }
  EXPECT_EQ(start, text.size()) << "report must end with a line break";
  return lines;
}

class SkyHandleWorkflowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id and test name keep parallel runs apart. The name of a parameterized test
    // contains a slash, which makes a nested folder; create_directories() below copes with that.
    dir_ = fs::temp_directory_path() / ("sky_workflow_" + std::to_string(::getpid()) + "_" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // A crashed earlier run with the same process id may have left files, and the tests count on
    // an empty folder.
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  // Writes the synthetic match (optionally changed) and returns options that match it.
  SkyHandleOptions synthetic(vantora::testing::DemoScript script = vantora::testing::small_match()) {
    input_ = dir_ / "match.dem";
    // Written once per test. A second call reuses the file, and its `script` argument then has no
    // effect, so a changed script must go into the first call.
    if (!fs::exists(input_)) {
      auto written = vantora::testing::write_demo_file(script, input_.string());
      EXPECT_TRUE(written.has_value());
    }
    SkyHandleOptions o;
    o.input = input_;
    // "out" does not exist yet, so a successful run also has to create the directory.
    o.output = dir_ / "out" / "rewritten.dem";
    o.expected_input_sha256 = *sha256_file(input_);
    o.expected_map = "de_ancient";
    o.target_handle = kTarget;
    return o;
  }

  // Nothing but the input is left in the test folder.
  void expect_no_output(const SkyHandleOptions& o) {
    // In the row where the output is the input, the file exists from the start and proves nothing.
    if (o.output != o.input) {
      EXPECT_FALSE(fs::exists(o.output));
    }
    for (const auto& entry : fs::recursive_directory_iterator(dir_)) {
      // Folders are allowed: "out" is created before the rewrite starts and stays when a later
      // step fails.
      if (!entry.is_directory()) {
        EXPECT_EQ(entry.path(), input_) << "left behind: " << entry.path();
      }
    }
  }

  fs::path dir_;
  fs::path input_;
};

TEST_F(SkyHandleWorkflowTest, RewritesSkyFogAndBrushesOfSyntheticMatch) {
  SkyHandleOptions o = synthetic();
  o.expected_active_cubemap_fog_entities = 1;
  o.disable_active_gradient_fog = true;
  // Given in descending order on purpose of the check below, which expects both handles to be
  // handled and the brush between them to keep its model.
  o.suppress_func_brush_model_handle = {kBrushModel + 2, kBrushModel};
  auto report = run_sky_handle_rewrite(o);
  ASSERT_TRUE(report.has_value()) << report.error().message();

  // The report prints resolved paths, which differ from dir_ when the temporary folder is reached
  // through a symbolic link.
  const fs::path out = fs::canonical(dir_ / "out") / "rewritten.dem";
  ASSERT_TRUE(fs::exists(out));
  EXPECT_FALSE(fs::exists(partial_path(out)));
  const uint32_t sky = vantora::testing::entity_handle(MatchLayout::kSky, 5);
  const std::vector<std::string> lines = lines_of(*report);
  ASSERT_EQ(lines.size(), 8u);
  EXPECT_EQ(lines[0], "input=" + fs::canonical(input_).string());
  EXPECT_EQ(lines[1], "input_sha256=" + o.expected_input_sha256);
  EXPECT_EQ(lines[2], "output=" + out.string());
  EXPECT_EQ(lines[3], "output_sha256=" + *sha256_file(out));
  EXPECT_EQ(lines[4], "output_bytes=" + std::to_string(fs::file_size(out)));
  // Every count is 2: the full packet after the first tick carries each entity once more.
  EXPECT_EQ(lines[5], "source_fields_seen=2 target_fields_seen=0 fields_rewritten=2 entity_handles={" +
                          std::to_string(sky) + ": 2} source_handles={" + std::to_string(kSyntheticSky) + ": 2}");
  // rfind() with position 0 can match only at the start, so this tests a prefix. The number of
  // target states is left open, but no source state may remain.
  EXPECT_EQ(lines[6].rfind("verified_source_states=0 verified_target_states=", 0), 0u) << lines[6];
  EXPECT_NE(lines[6].find(" verified_other_states={}"), std::string::npos) << lines[6];
  // The 4 model fields are two brush entities carried twice each, while the last number counts
  // entities and stays at 2.
  EXPECT_EQ(lines[7],
            "cubemap_fog_active_fields_rewritten=2 cubemap_fog_entities=1 gradient_fog_enabled_fields_rewritten=2 "
            "gradient_fog_entities=1 func_brush_model_fields_rewritten=4 suppressed_func_brush_entities=2");

  const FinalStates states = read_back(out);
  ASSERT_EQ(states.sky_values.count(MatchLayout::kSky), 1u);
  // All recorded states are compared, so a sky that shows the old material even for one update
  // fails.
  for (uint64_t v : states.sky_values.at(MatchLayout::kSky)) EXPECT_EQ(v, kTarget);
  EXPECT_EQ(states.cubemap_active.at(MatchLayout::kCubemapFog), std::optional<bool>(false));
  EXPECT_EQ(states.gradient_enabled.at(MatchLayout::kGradientFog), std::optional<bool>(false));
  EXPECT_EQ(states.models.at(MatchLayout::kBrushes), std::optional<uint64_t>(0));
  EXPECT_EQ(states.models.at(MatchLayout::kBrushes + 1), std::optional<uint64_t>(kBrushModel + 1));  // not asked
  EXPECT_EQ(states.models.at(MatchLayout::kWater), std::optional<uint64_t>(0));
  // No more than four frames may differ from the input.
  expect_untouched_frames_identical(input_, out, 4);
}

// The water entity is created without a model field of its own and gets the value from its class
// baseline. The rewriter finds no field to replace in the creation and has to add one with 0, or
// the baseline value would show through.
TEST_F(SkyHandleWorkflowTest, SuppressedHandleFromBaselineIsInjectedAtCreation) {
  vantora::testing::DemoScript script = vantora::testing::small_match();
  for (auto& c : script.classes) {
    if (c.name == "CFuncWater") c.baseline = {{std::string(kModelHandleField), tessel::entity::FieldValue(kBrushModel + 2)}};
  }
  for (auto& op : script.ticks[0].entities) {
    if (op.index != MatchLayout::kWater) continue;
    // Without this removal the creation would carry the field itself, and the test would repeat
    // the ordinary replacement.
    std::erase_if(op.fields, [](const auto& f) { return f.name == kModelHandleField; });
  }
  SkyHandleOptions o = synthetic(script);
  // Only the baseline supplies this handle now, so the probe has to see baseline values too or the
  // job would be refused as "not found".
  o.suppress_func_brush_model_handle = {kBrushModel + 2};
  auto report = run_sky_handle_rewrite(o);
  ASSERT_TRUE(report.has_value()) << report.error().message();
  // Injected at creation, then replaced in the full packet that carries the entity again.
  EXPECT_NE(report->find("func_brush_model_fields_rewritten=2 suppressed_func_brush_entities=1\n"), std::string::npos)
      << *report;
  const FinalStates states = read_back(dir_ / "out" / "rewritten.dem");
  EXPECT_EQ(states.models.at(MatchLayout::kWater), std::optional<uint64_t>(0));
}

// Each row changes one thing in options that would otherwise work. Most rows fail before a file is
// created; the two sky rows fail after the rewrite pass, when the partial file exists and has to
// be deleted again.
TEST_F(SkyHandleWorkflowTest, RefusalsLeaveNoFileBehind) {
  struct Case {
    const char* name;
    void (*change)(SkyHandleOptions&, const fs::path& dir);
    std::string message;  // exact, or a prefix when it ends in '*'
  };
  // The observed map in the model row prints entity handles, which hold the index in the low 14
  // bits: 131089 is 8 * 16384 + 17, 147474 is 9 * 16384 + 18 and 163859 is 10 * 16384 + 19, so
  // these are entities 17, 18 and 19.
  const Case cases[] = {
      {"source equals target", [](SkyHandleOptions& o, const fs::path&) { o.source_handle = o.target_handle; },
       "source and target sky handles must differ"},
      {"zero suppressed handle", [](SkyHandleOptions& o, const fs::path&) { o.suppress_func_brush_model_handle = {0}; },
       "suppressed func_brush model handles must be unique and non-zero"},
      {"input missing", [](SkyHandleOptions& o, const fs::path& d) { o.input = d / "missing.dem"; },
       "failed to resolve input *"},
      {"input is a folder", [](SkyHandleOptions& o, const fs::path& d) { o.input = d; }, "input is not a file: *"},
      {"wrong digest", [](SkyHandleOptions& o, const fs::path&) { o.expected_input_sha256 = std::string(64, 'f'); },
       "input SHA-256 mismatch: expected " + std::string(64, 'f') + ", found *"},
      {"wrong map", [](SkyHandleOptions& o, const fs::path&) { o.expected_map = "de_dust2"; },
       "demo map mismatch: expected de_dust2, found Some(\"de_ancient\")"},
      {"wrong cubemap count", [](SkyHandleOptions& o, const fs::path&) { o.expected_active_cubemap_fog_entities = 2; },
       "active cubemap-fog entity count mismatch: expected 2, found 1"},
      {"unknown model handle",
       [](SkyHandleOptions& o, const fs::path&) { o.suppress_func_brush_model_handle = {kBrushModel, 77}; },
       "suppressible world-model handle 77 was not found; observed {" + std::to_string(kBrushModel) + ": {131089}, " +
           std::to_string(kBrushModel + 1) + ": {147474}, " + std::to_string(kBrushModel + 2) + ": {163859}}"},
      {"sky already the target", [](SkyHandleOptions& o, const fs::path&) { o.target_handle = kSyntheticSky; },
       "no active CEnvSky m_hSkyMaterial field matched"},
      {"source handle absent", [](SkyHandleOptions& o, const fs::path&) { o.source_handle = 7; },
       "no active CEnvSky m_hSkyMaterial field matched source handle 7"},
      {"output is the input", [](SkyHandleOptions& o, const fs::path&) { o.output = o.input; },
       "refusing to overwrite existing output *"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Fresh options for each row, while the input file is shared. A partial file left by one row
    // would also make the following rows fail with another message.
    SkyHandleOptions o = synthetic();
    c.change(o, dir_);
    auto report = run_sky_handle_rewrite(o);
    ASSERT_FALSE(report.has_value());
    const std::string message = report.error().message();
    // The star is cut off before the comparison, and the rest must match at the start. It is used
    // where the text goes on with a path or digest.
    if (c.message.back() == '*') {
      EXPECT_EQ(message.rfind(c.message.substr(0, c.message.size() - 1), 0), 0u) << message;
    } else {
      EXPECT_EQ(message, c.message);
    }
    expect_no_output(o);
  }
}

TEST_F(SkyHandleWorkflowTest, ExistingOutputOrPartialIsRefusedAndKept) {
  // The same options serve all three runs; only the files in the way change between them.
  SkyHandleOptions o = synthetic();
  fs::create_directories(dir_ / "out");
  { std::ofstream(o.output) << "keep"; }
  auto refused = run_sky_handle_rewrite(o);
  ASSERT_FALSE(refused.has_value());
  // The refusal prints the path as it was given, while the one for the partial file below prints
  // the resolved path.
  EXPECT_EQ(refused.error().message(), "refusing to overwrite existing output " + o.output.string());
  fs::remove(o.output);

  const fs::path partial = partial_path(fs::canonical(dir_ / "out") / "rewritten.dem");
  { std::ofstream(partial) << "someone else's"; }
  refused = run_sky_handle_rewrite(o);
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error().message(), "partial output already exists: " + partial.string());
  EXPECT_TRUE(fs::exists(partial));  // not ours: left alone
  EXPECT_FALSE(fs::exists(o.output));
  fs::remove(partial);
  // With both obstacles gone the same options succeed, so the refusals came from those files
  // alone.
  EXPECT_TRUE(run_sky_handle_rewrite(o).has_value());
}

TEST_F(SkyHandleWorkflowTest, OutputPathsResolve) {
  EXPECT_EQ(partial_path("/a/b/x.dem"), fs::path("/a/b/x.dem.partial"));
  EXPECT_EQ(partial_path("/a/b/x"), fs::path("/a/b/x.partial"));

  const fs::path cwd = fs::current_path();
  // The working directory belongs to the whole process, so it is restored before the first ASSERT,
  // which could leave the test early.
  fs::current_path(dir_);
  auto bare = absolute_new_output("bare.dem");
  fs::current_path(cwd);
  ASSERT_TRUE(bare.has_value());
  // A bare name has no parent part and resolves against the working directory at the time of the
  // call.
  EXPECT_EQ(*bare, fs::canonical(dir_) / "bare.dem");

  auto nested = absolute_new_output(dir_ / "x" / "y" / "z.dem");
  ASSERT_TRUE(nested.has_value());
  EXPECT_TRUE(fs::is_directory(dir_ / "x" / "y"));
  EXPECT_EQ(*nested, fs::canonical(dir_) / "x" / "y" / "z.dem");

  // The parent folder exists, so the test for existing output answers first and the rule about
  // missing file names is not reached.
  auto no_name = absolute_new_output(dir_ / "..");
  ASSERT_FALSE(no_name.has_value());
  EXPECT_EQ(no_name.error().message(), "refusing to overwrite existing output " + (dir_ / "..").string());
  auto dangling = dir_ / "link.dem";
  // The link points to nothing, so a check that follows links would report a free name. It must be
  // refused all the same.
  fs::create_symlink(dir_ / "nowhere", dangling);
  EXPECT_FALSE(absolute_new_output(dangling).has_value());

  auto hash = sha256_file(dir_ / "none.dem");
  ASSERT_FALSE(hash.has_value());
  EXPECT_EQ(hash.error().message(), "failed to hash " + (dir_ / "none.dem").string());
  // The message holds only the context; the OS reason is kept apart as the single cause.
  EXPECT_EQ(hash.error().causes(), std::vector<std::string>{os_error_text(ENOENT)});
}

// Real recordings: the sky of each map is rewritten and nothing else changes.
struct RealCase {
  const char* file;
  const char* map;
  const char* sha256;
  bool gradient_fog;           // the map has enabled gradient fog
  // Also decides whether the suppression option and its checks are used for this recording.
  uint64_t suppressed_model;   // a world-model handle of one brush entity, 0 for none
  uint32_t suppressed_entity;  // the handle of that entity
};

// Takes the temporary folder and its cleanup from the fixture, but builds its own options instead
// of calling synthetic().
class SkyHandleRealDemoTest : public SkyHandleWorkflowTest, public ::testing::WithParamInterface<RealCase> {};

TEST_P(SkyHandleRealDemoTest, RewritesTheSkyAndVerifies) {
  const fs::path path = fs::path(vantora::testing::recordings_dir()) / GetParam().file;
  // Recordings are optional, so a missing one skips the test instead of failing it.
  if (!fs::exists(path)) GTEST_SKIP() << "recording not present: " << path;
  SkyHandleOptions o;
  o.input = path;
  o.output = dir_ / "sky.dem";
  o.expected_input_sha256 = GetParam().sha256;
  // The table holds lowercase digits and the option gets uppercase ones, so the run succeeds only
  // if the digest comparison ignores case. The cast to unsigned char is needed because toupper()
  // is undefined for negative values.
  for (char& ch : o.expected_input_sha256) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
  o.expected_map = GetParam().map;
  o.target_handle = kTarget;
  // Every recording has one active cubemap fog.
  o.expected_active_cubemap_fog_entities = 1;
  o.disable_active_gradient_fog = GetParam().gradient_fog;
  if (GetParam().suppressed_model != 0) o.suppress_func_brush_model_handle = {GetParam().suppressed_model};
  auto report = run_sky_handle_rewrite(o);
  ASSERT_TRUE(report.has_value()) << report.error().message();
  const std::vector<std::string> lines = lines_of(*report);
  ASSERT_EQ(lines.size(), 8u);
  EXPECT_NE(lines[7].find(" cubemap_fog_entities=1 "), std::string::npos) << lines[7];
  // The spaces on both sides make the match exact; without the trailing one, "=1" would also
  // accept 10.
  EXPECT_NE(lines[7].find(GetParam().gradient_fog ? " gradient_fog_entities=1 " : " gradient_fog_entities=0 "),
            std::string::npos)
      << lines[7];
  EXPECT_NE(lines[7].find(GetParam().suppressed_model ? "suppressed_func_brush_entities=1" :
                                                        "suppressed_func_brush_entities=0"),
            std::string::npos)
      << lines[7];
  EXPECT_EQ(lines[4], "output_bytes=" + std::to_string(fs::file_size(o.output)));
  EXPECT_EQ(lines[3], "output_sha256=" + *sha256_file(o.output));
  EXPECT_FALSE(fs::exists(partial_path(fs::canonical(dir_) / "sky.dem")));

  const FinalStates states = read_back(o.output);
  // The loop below would pass on an empty map, so at least one active sky must have been found
  // first.
  ASSERT_FALSE(states.sky_values.empty());
  for (const auto& [index, values] : states.sky_values) {
    for (uint64_t v : values) EXPECT_EQ(v, kTarget) << "sky entity " << index;
  }
  ASSERT_FALSE(states.cubemap_active.empty());
  // Compared with "not true" instead of "false", because an entity that never carries the field is
  // acceptable as well.
  for (const auto& [index, active] : states.cubemap_active) EXPECT_NE(active, std::optional<bool>(true)) << index;
  if (GetParam().gradient_fog) {
    ASSERT_FALSE(states.gradient_enabled.empty());
    for (const auto& [index, on] : states.gradient_enabled) EXPECT_NE(on, std::optional<bool>(true)) << index;
  }
  if (GetParam().suppressed_model != 0) {
    // The low 14 bits of a handle are the entity index. 2572737 is 157 * 16384 + 449, so the map
    // is searched for 449; 5554517 gives 341 in the same way.
    const uint32_t index = GetParam().suppressed_entity & 0x3FFF;
    ASSERT_EQ(states.models.count(index), 1u);
    EXPECT_EQ(states.models.at(index), std::optional<uint64_t>(0));
  }
  // The limit is wider than for the generated match, but it still catches a rewrite that touches
  // frames all over the recording.
  expect_untouched_frames_identical(path, o.output, 16);
}

// The rows differ in what they switch on: the first only sky and cubemap fog, the second also
// gradient fog and a brush, the third a brush without gradient fog. The map name becomes part of
// the test name, so it must be unique here and hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Recordings, SkyHandleRealDemoTest,
    ::testing::Values(RealCase{"14090.dem", "cs_italy", "0edae24a839cab3d34b0732c66629ab790199d3f9f1e18cf62983f318b7ad392",
                               false, 0, 0},
                      RealCase{"14150_ag2.dem", "de_train",
                               "19d3e15606135940ebac57300834bad7f1d96c09af7483df017c03e0df6c2e7b", true,
                               495545461331227070ull, 2572737},
                      RealCase{"14132.dem", "de_ancient",
                               "6c9a017a4ec73f06f6dc9cf19828394e8fafa0f198434a1b492f854c3c35c25f", false,
                               1686095560380856686ull, 5554517}),
    [](const ::testing::TestParamInfo<RealCase>& info) { return std::string(info.param.map); });

}  // namespace
}  // namespace dezi::sky_handle
