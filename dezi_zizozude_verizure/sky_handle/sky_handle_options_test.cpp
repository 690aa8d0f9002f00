/*
 * Checks how the tarsel command line turns into a SkyHandleOptions and how the later checks on
 * those options decide. Parsing takes two steps: tool::parse_command_line yields a ParseOutcome,
 * and options_from_args converts its args once the kind is known to be Parsed. The handle, digest
 * and map helpers are called directly, with no command line. Error and mismatch messages are
 * compared in full, so a change of wording in the code under test breaks these cases.
 */
#include "dezi_zizozude_verizure/sky_handle/sky_handle_options.h"

#include <gtest/gtest.h>

#include <string_view>
#include <vector>

namespace dezi::sky_handle {
namespace {

using tool::ParseOutcome;

// The smallest list that parses. Cases add their own options after it, so an error there comes
// from the extra option and not from a missing required one. The digest "abc" is accepted, so its
// length is not checked at parse time.
const std::vector<std::string_view> kRequired = {"--input", "in.dem", "--output", "out.dem",
                                                 "--expected-input-sha256", "abc", "--expected-map", "de_x",
                                                 "--target-handle", "42"};

// Works on a copy of kRequired, so no call sees the extra options of another.
ParseOutcome parse(std::vector<std::string_view> extra) {
  std::vector<std::string_view> args = kRequired;
  args.insert(args.end(), extra.begin(), extra.end());
  return tool::parse_command_line(tarsel_frame().command, args);
}

TEST(SkyHandleOptions, ParsesEveryOptionWithDefaultsAndRepeats) {
  ParseOutcome minimal = parse({});
  // Has to stop the test on failure, because the args are converted on the next line and count
  // only for a Parsed outcome.
  ASSERT_EQ(minimal.kind, ParseOutcome::Kind::Parsed) << minimal.text;
  SkyHandleOptions o = options_from_args(minimal.args);
  EXPECT_EQ(o.input, "in.dem");
  EXPECT_EQ(o.output, "out.dem");
  EXPECT_EQ(o.expected_input_sha256, "abc");
  EXPECT_EQ(o.expected_map, "de_x");
  EXPECT_EQ(o.source_handle, std::nullopt);
  EXPECT_EQ(o.target_handle, 42u);
  EXPECT_EQ(o.expected_active_cubemap_fog_entities, 0u);
  EXPECT_FALSE(o.disable_active_gradient_fog);
  EXPECT_TRUE(o.suppress_func_brush_model_handle.empty());

  // 18446744073709551615 is 2^64 - 1, the largest uint64_t, so the handle must be read as unsigned
  // over its full range.
  ParseOutcome full = parse({"--source-handle", "18446744073709551615", "--expected-active-cubemap-fog-entities", "2",
                             "--disable-active-gradient-fog", "--suppress-func-brush-model-handle", "9",
                             "--suppress-func-brush-model-handle", "3"});
  ASSERT_EQ(full.kind, ParseOutcome::Kind::Parsed) << full.text;
  o = options_from_args(full.args);
  EXPECT_EQ(o.source_handle, std::optional<uint64_t>(UINT64_MAX));
  EXPECT_EQ(o.expected_active_cubemap_fog_entities, 2u);
  EXPECT_TRUE(o.disable_active_gradient_fog);
  // Repeats stay in command line order, 9 before 3. Sorting and the duplicate check belong to
  // suppressed_handle_set.
  EXPECT_EQ(o.suppress_func_brush_model_handle, (std::vector<uint64_t>{9, 3}));
}

TEST(SkyHandleOptions, BadNumbersAndMissingOptionsAreUsageErrors) {
  // 18446744073709551616 is 2^64, one more than fits, and negative numbers must be refused instead
  // of wrapping round to large ones. An entry needs two elements, since the trace below reads
  // extra[0] and extra[1].
  const std::vector<std::vector<std::string_view>> bad = {
      {"--source-handle", "18446744073709551616"},
      {"--source-handle", "-1"},
      {"--expected-active-cubemap-fog-entities", "-2"},
      {"--suppress-func-brush-model-handle", "ten"},
      {"--no-such-option", "1"},
  };
  for (const auto& extra : bad) {
    SCOPED_TRACE(std::string(extra[0]) + " " + std::string(extra[1]));
    EXPECT_EQ(parse(extra).kind, ParseOutcome::Kind::UsageError);
  }
  EXPECT_EQ(tool::parse_command_line(tarsel_frame().command, {}).kind, ParseOutcome::Kind::UsageError);
  // Help wins over the required options: --help alone gives Help, while the empty list above is a
  // usage error.
  const std::vector<std::string_view> help = {"--help"};
  EXPECT_EQ(tool::parse_command_line(tarsel_frame().command, help).kind, ParseOutcome::Kind::Help);
}

TEST(SkyHandleOptions, FrameConstants) {
  const tool::ToolFrame& f = tarsel_frame();
  EXPECT_EQ(f.command.name, "tarsel");
  EXPECT_EQ(f.command.about, std::optional<std::string_view>("Offline, fail-closed rewrite of the active CEnvSky material handle"));
  EXPECT_EQ(f.worker.thread_name, std::optional<std::string_view>("tarsel-worker"));
  EXPECT_EQ(f.worker.start_failure_message, std::optional<std::string_view>("failed to spawn sky-handle rewrite worker"));
  EXPECT_EQ(f.worker.abnormal_end_message, "sky-handle rewrite worker panicked");
  EXPECT_EQ(f.worker.stack_size, 67108864u);
}

TEST(SkyHandleOptions, HandleChecks) {
  SkyHandleOptions o;
  o.target_handle = 7;
  // With no source handle there is nothing to compare the target with, so 7 passes.
  EXPECT_TRUE(check_distinct_handles(o).has_value());
  o.source_handle = 8;
  EXPECT_TRUE(check_distinct_handles(o).has_value());
  o.source_handle = 7;
  // Guards the error() call below, which needs a result that holds no value.
  ASSERT_FALSE(check_distinct_handles(o).has_value());
  EXPECT_EQ(check_distinct_handles(o).error().message(), "source and target sky handles must differ");

  struct Case {
    const char* name;
    std::vector<uint64_t> handles;
    bool ok;
  };
  // An empty list is valid and gives an empty set. Zero is refused even next to a good handle: the
  // rewriter writes 0 to blank a model handle, so 0 cannot also name a model to suppress.
  const Case cases[] = {{"none", {}, true},
                        {"distinct", {5, 3, 9}, true},
                        {"zero", {0}, false},
                        {"zero among others", {4, 0}, false},
                        {"duplicate", {4, 4}, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto set = suppressed_handle_set(c.handles);
    ASSERT_EQ(set.has_value(), c.ok);
    if (c.ok) {
      EXPECT_EQ(*set, std::set<uint64_t>(c.handles.begin(), c.handles.end()));
    } else {
      EXPECT_EQ(set.error().message(), "suppressed func_brush model handles must be unique and non-zero");
    }
  }
}

TEST(SkyHandleOptions, DigestAndMapMatching) {
  const std::string digest = "0edae24a839cab3d34b0732c66629ab790199d3f9f1e18cf62983f318b7ad392";
  struct Case {
    const char* name;
    std::string option;
    bool match;
  };
  // Letter case and outer blanks are ignored, but the digits must match in full: 63 or 65 of them
  // fail. The inner blank replaces the digit at index 10, so that text still has 64 characters and
  // fails on content alone.
  const Case digests[] = {{"same", digest, true},
                          {"upper case", "0EDAE24A839CAB3D34B0732C66629AB790199D3F9F1E18CF62983F318B7AD392", true},
                          {"surrounding blanks", "  " + digest + "\t\n", true},
                          {"prefix only", digest.substr(0, 63), false},
                          {"one digit longer", digest + "0", false},
                          {"other digest", std::string(64, '0'), false},
                          {"inner blank", digest.substr(0, 10) + " " + digest.substr(11), false}};
  for (const Case& c : digests) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(digest_matches(c.option, digest), c.match);
  }

  const Case maps[] = {{"exact", "de_train", true},
                       {"letter case and trailing space", "DE_Train ", true},
                       {"leading blank", " de_train", true},
                       {"other map", "de_trainx", false},
                       {"empty", "", false}};
  for (const Case& c : maps) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(map_matches(c.option, std::string("de_train")), c.match);
  }
  // The header's name is not trimmed.
  EXPECT_FALSE(map_matches("de_train", std::string("de_train ")));
  // A header without a map name matches no expected map.
  EXPECT_FALSE(map_matches("de_train", std::nullopt));
  // The expected name is printed as typed, with its trailing blank. The found name takes a debug
  // form: None, or Some with quotes around it and inner quotes escaped.
  EXPECT_EQ(map_mismatch_message("DE_X ", std::nullopt), "demo map mismatch: expected DE_X , found None");
  EXPECT_EQ(map_mismatch_message("de_x", std::string("cs_\"italy\"")),
            "demo map mismatch: expected de_x, found Some(\"cs_\\\"italy\\\"\")");
}

}  // namespace
}  // namespace dezi::sky_handle
