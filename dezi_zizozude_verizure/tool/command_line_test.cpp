/*
 * Checks parsing, help and usage errors, mostly against one sample command with required, capped,
 * defaulted, repeatable and flag options. A test hands a literal argument list to parse and looks
 * at the outcome's kind first, since the values have meaning only after Parsed and the text only
 * for help and errors. Help and error text is compared whole, so a change in wording, spacing or
 * option order shows up here.
 */
#include "dezi_zizozude_verizure/tool/command_line.h"

#include <gtest/gtest.h>

namespace dezi::tool {
namespace {

// Static, because parsed results keep a pointer to the command and are read after parse returns.
const CommandSpec& spec() {
  static const CommandSpec s{
      "quillet",
      "Extract exact CS2 button states, subticks, weapon selections, and HUD tracks",
      {
          required_option("input"),
          required_option("output"),
          with_max(optional_option("start", ValueKind::Unsigned), UINT32_MAX),
          optional_option("offset", ValueKind::Signed, "0"),
          repeated_option("suppress-handle", ValueKind::Unsigned),
          flag_option("include-evidence", "Include per-tick evidence in the report"),
      }};
  return s;
}

// The vector dies on return, but results hold copies of its views, which point at the tests'
// string literals.
ParseOutcome parse(std::vector<std::string_view> args) { return parse_command_line(spec(), args); }

TEST(CommandLineTest, ParsesValuesFlagsDefaultsAndRepeats) {
  // Options come in another order than declared and in both value forms. 4294967295 is exactly the
  // cap of --start, so it has to pass.
  auto r = parse({"--output", "out.json", "--input=in.dem", "--suppress-handle", "7", "--suppress-handle=9",
                  "--include-evidence", "--start", "4294967295"});
  ASSERT_EQ(r.kind, ParseOutcome::Kind::Parsed) << r.text;
  EXPECT_EQ(r.args.value("input"), "in.dem");
  EXPECT_EQ(r.args.value("output"), "out.json");
  EXPECT_EQ(r.args.unsigned_value("start"), 4294967295u);
  EXPECT_EQ(r.args.signed_value("offset"), 0);  // default
  EXPECT_EQ(r.args.values("suppress-handle"), (std::vector<std::string_view>{"7", "9"}));
  EXPECT_TRUE(r.args.flag("include-evidence"));

  // "-5" works as a separate argument because it has a single dash. --start has no default and
  // reads as nullopt when left out.
  auto minimal = parse({"--input", "a", "--output", "b", "--offset", "-5"});
  ASSERT_EQ(minimal.kind, ParseOutcome::Kind::Parsed) << minimal.text;
  EXPECT_FALSE(minimal.args.flag("include-evidence"));
  EXPECT_EQ(minimal.args.value("start"), std::nullopt);
  EXPECT_EQ(minimal.args.signed_value("offset"), -5);
  EXPECT_TRUE(minimal.args.values("suppress-handle").empty());
}

TEST(CommandLineTest, ValuesThatLookLikeOptionsNeedTheEqualsForm) {
  // As its own argument after "--input", "--odd" would give a missing-value error, while "-dash"
  // is taken as a value.
  auto r = parse({"--input=--odd", "--output", "-dash"});
  ASSERT_EQ(r.kind, ParseOutcome::Kind::Parsed) << r.text;
  EXPECT_EQ(r.args.value("input"), "--odd");
  EXPECT_EQ(r.args.value("output"), "-dash");
}

TEST(CommandLineTest, HelpWinsOverMissingOptions) {
  for (const char* flag : {"--help", "-h"}) {
    SCOPED_TRACE(flag);
    // --output is absent, yet the outcome is help, because required options are checked only after
    // the whole scan.
    auto r = parse({"--input", "x", flag});
    ASSERT_EQ(r.kind, ParseOutcome::Kind::Help);
    // The widest left part, that of --suppress-handle, is 41 bytes with its indent, so help text
    // starts after 43. Rows without help text end without padding.
    EXPECT_EQ(r.text,
              "Extract exact CS2 button states, subticks, weapon selections, and HUD tracks\n"
              "\n"
              "Usage: quillet --input <INPUT> --output <OUTPUT> [--start <START>] [--offset <OFFSET>] "
              "[--suppress-handle <SUPPRESS_HANDLE>]... [--include-evidence]\n"
              "\n"
              "Options:\n"
              "      --input <INPUT>\n"
              "      --output <OUTPUT>\n"
              "      --start <START>\n"
              "      --offset <OFFSET>                    [default: 0]\n"
              "      --suppress-handle <SUPPRESS_HANDLE>\n"
              "      --include-evidence                   Include per-tick evidence in the report\n"
              "  -h, --help                               Print help\n");
  }
}

TEST(CommandLineTest, UsageErrors) {
  // The expected errors end alike, so rows hold only the part between "error: " and this tail.
  const std::string tail =
      "\n\nUsage: quillet --input <INPUT> --output <OUTPUT> [--start <START>] [--offset <OFFSET>] "
      "[--suppress-handle <SUPPRESS_HANDLE>]... [--include-evidence]\n\nFor more information, try '--help'.\n";
  // Some rows are wrong in two ways and pin which error comes first: "--input a --verbose" also
  // lacks --output, but the unknown option ends the scan before required options are checked. The
  // numeric limits are missed by one: 4294967296 is just above the cap and -9223372036854775809
  // just below the smallest 64-bit value.
  struct Case {
    const char* name;
    std::vector<std::string_view> args;
    std::string message;
  } cases[] = {
      {"nothing", {}, "the following required arguments were not provided:\n  --input <INPUT>\n  --output <OUTPUT>"},
      {"one missing", {"--input", "a"}, "the following required arguments were not provided:\n  --output <OUTPUT>"},
      {"unknown option", {"--input", "a", "--verbose"}, "unexpected argument '--verbose' found"},
      {"positional", {"in.dem"}, "unexpected argument 'in.dem' found"},
      {"short option", {"-i", "a"}, "unexpected argument '-i' found"},
      {"missing value at end", {"--output", "b", "--input"}, "a value is required for '--input <INPUT>' but none was supplied"},
      {"option instead of value", {"--input", "--output", "b"},
       "a value is required for '--input <INPUT>' but none was supplied"},
      {"repeated", {"--input", "a", "--input", "b"}, "the argument '--input <INPUT>' cannot be used multiple times"},
      {"flag with value", {"--include-evidence=yes"},
       "unexpected value 'yes' for '--include-evidence' found; no more were expected"},
      {"not a number", {"--start", "12x"}, "invalid value '12x' for '--start <START>': invalid digit found in string"},
      {"negative unsigned", {"--start", "-1"}, "invalid value '-1' for '--start <START>': invalid digit found in string"},
      {"too large", {"--start", "4294967296"},
       "invalid value '4294967296' for '--start <START>': number too large to fit in target type"},
      {"empty number", {"--start="}, "invalid value '' for '--start <START>': cannot parse integer from empty string"},
      {"signed too small", {"--offset", "-9223372036854775809"},
       "invalid value '-9223372036854775809' for '--offset <OFFSET>': number too small to fit in target type"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto r = parse(c.args);
    ASSERT_EQ(r.kind, ParseOutcome::Kind::UsageError);
    EXPECT_EQ(r.text, "error: " + c.message + tail);
  }
}

TEST(CommandLineTest, HelpWithoutAboutStartsWithUsage) {
  const CommandSpec plain{"dezi-zizozude-verizure", std::nullopt, {required_option("input")}};
  EXPECT_EQ(help_text(plain),
            "Usage: dezi-zizozude-verizure --input <INPUT>\n\nOptions:\n      --input <INPUT>\n  -h, --help           Print help\n");
  EXPECT_EQ(option_signature(required_option("expected-input-sha256")), "--expected-input-sha256 <EXPECTED_INPUT_SHA256>");
}

}  // namespace
}  // namespace dezi::tool
