/*
 * Checks nickname rules, map validation and JSON loading against the expected messages. The first
 * three tests run through tables; in the two validation tables an empty expected error marks a
 * valid row, while in the parsing table every row must fail. Nicknames outside ASCII are written
 * as UTF-8 bytes, so that bytes and UTF-16 units can be counted for each row. Only the last test
 * uses the file system, in a temporary directory of its own.
 */
#include "dezi_zizozude_verizure/player_aliases/alias_map.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace dezi::player_aliases {
namespace {

// Both texts are repeated here because the constants in alias_map.cpp are local to it; a change of
// wording has to be made in both places.
constexpr const char* kBlank = "nickname must be nonblank and contain no control characters";
constexpr const char* kLong = "nickname exceeds 32 UTF-16 units or 127 UTF-8 bytes";

// The unit is a whole UTF-8 sequence, so n counts characters and not bytes: 43 times a three-byte
// unit gives 129 bytes.
std::string repeat(std::string_view unit, size_t n) {
  std::string out;
  for (size_t i = 0; i < n; ++i) out += unit;
  return out;
}

TEST(ValidateAlias, BlankControlAndLengthRules) {
  struct Case {
    std::string name;
    std::string nickname;
    std::string error;  // empty: valid
  };
  // Some literals are split before "b" because a hex escape takes in every hex digit that follows
  // it, and b is one. U+00A0 is tested because it comes right after U+009F, the last refused
  // control character.
  const std::vector<Case> cases = {
      {"plain", "Vantora", ""},
      {"inner spaces", "  a b  ", ""},
      {"32 basic-plane chars", repeat("\xC3\xA9", 32), ""},  // 64 bytes, 32 units
      {"33 ascii chars", repeat("a", 33), kLong},
      {"16 astral chars", repeat("\xF0\x9F\x98\x80", 16), ""},  // 32 units, 64 bytes
      {"17 astral chars", repeat("\xF0\x9F\x98\x80", 17), kLong},  // 34 units
      {"32 three-byte chars", repeat("\xE2\x82\xAC", 32), ""},   // 96 bytes
      {"43 three-byte chars", repeat("\xE2\x82\xAC", 43), kLong},  // 129 bytes
      {"empty", "", kBlank},
      {"only spaces", "    ", kBlank},
      {"only ideographic space", "\xE3\x80\x80", kBlank},
      {"tab inside", "a\tb", kBlank},
      {"DEL", "a\x7F", kBlank},
      {"code point 133", "a\xC2\x85" "b", kBlank},
      {"code point 159", "a\xC2\x9F", kBlank},
      {"code point 160 is fine", "a\xC2\xA0" "b", ""},
      {"control wins over length", repeat("a", 40) + "\n", kBlank},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Status s = validate_alias(c.nickname);
    if (c.error.empty()) {
      EXPECT_TRUE(s.has_value()) << s.error().message();
    } else {
      ASSERT_FALSE(s.has_value());
      EXPECT_EQ(s.error().message(), c.error);
    }
  }
}

TEST(ValidateAliasMap, CountKeysAndNicknames) {
  RawAliasMap too_many;
  for (int i = 1; i <= 65; ++i) too_many.emplace(std::to_string(76561198000000000ull + i), "n");
  RawAliasMap sixty_four = too_many;
  // Dropping one of the 65 entries leaves exactly the maximum, so both sides of the limit come
  // from the same map.
  sixty_four.erase(sixty_four.begin());

  struct Case {
    std::string name;
    RawAliasMap raw;
    // Compared with the whole error chain, outer message first: "1x" gives the general complaint
    // and then its cause.
    std::vector<std::string> error;  // empty: valid
  };
  const std::vector<Case> cases = {
      {"empty", {}, {"expected 1 to 64 player aliases"}},
      {"65 entries", too_many, {"expected 1 to 64 player aliases"}},
      {"64 entries", sixty_four, {}},
      {"zero key", {{"0", "a"}}, {"SteamID64 must be canonical nonzero decimal"}},
      {"letter key", {{"1x", "a"}}, {"invalid SteamID64", "invalid digit found in string"}},
      {"bad nickname", {{"5", " "}}, {kBlank}},
      // Keys are checked in text order: "10" sorts before "9".
      {"first failure in key order", {{"9", "\t"}, {"10", repeat("a", 40)}}, {kLong}},
  };
  // In the last row both nicknames are bad in different ways, so the length message shows that
  // "10" was checked before "9".
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto r = validate_alias_map(c.raw);
    if (c.error.empty()) {
      ASSERT_TRUE(r.has_value()) << r.error().message();
      EXPECT_EQ(r->size(), c.raw.size());
    } else {
      ASSERT_FALSE(r.has_value());
      EXPECT_EQ(r.error().chain(), c.error);
    }
  }
  auto good = validate_alias_map({{"76561198000000001", "Alpha"}, {"2", "Beta"}});
  ASSERT_TRUE(good.has_value());
  EXPECT_EQ(*good, (AliasMap{{2, "Beta"}, {76561198000000001ull, "Alpha"}}));
}

TEST(ParseAliasMapJson, ObjectOfStringsOnly) {
  auto r = parse_alias_map_json(R"({"2":"b","1":"a","2":"c"})");
  ASSERT_TRUE(r.has_value()) << r.error().message();
  EXPECT_EQ(*r, (RawAliasMap{{"1", "a"}, {"2", "c"}}));  // later duplicate wins

  struct Case {
    std::string name;
    std::string text;
    // Only the start is compared, since the message goes on with a position. An empty prefix
    // matches any text, leaving just the failure and its kind to be checked.
    std::string error_prefix;
  };
  const std::vector<Case> cases = {
      {"array", R"(["1","a"])", "invalid type: sequence, expected a map"},
      {"number value", R"({"1":5})", "invalid type: integer `5`, expected a string"},
      {"null value", R"({"1":null})", "invalid type: null, expected a string"},
      {"trailing characters", R"({"1":"a"} x)", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto bad = parse_alias_map_json(c.text);
    ASSERT_FALSE(bad.has_value());
    EXPECT_EQ(bad.error().kind(), ErrorKind::Json);
    EXPECT_TRUE(bad.error().message().starts_with(c.error_prefix)) << bad.error().message();
  }
  EXPECT_TRUE(parse_alias_map_json("{}").has_value());  // emptiness is the validator's call
}

TEST(LoadAliasMap, FileErrorsComeThroughUnchanged) {
  // The process id keeps test runs going on at the same time out of each other's files.
  const auto dir = std::filesystem::temp_directory_path() / ("alias_map_test_" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  {
    // Each stream is a temporary that is flushed and closed at the end of its statement, so the
    // files are complete before they are loaded.
    std::ofstream(dir / "good.json") << R"({"76561198000000001":"Alpha"})";
    // The byte E9 opens a three-byte UTF-8 sequence, but a quote follows where a continuation byte
    // is needed.
    std::ofstream(dir / "latin1.json") << "{\"1\":\"\xE9\"}";
  }
  auto good = load_alias_map(dir / "good.json");
  ASSERT_TRUE(good.has_value()) << good.error().message();
  EXPECT_EQ(good->at("76561198000000001"), "Alpha");

  auto missing = load_alias_map(dir / "absent.json");
  ASSERT_FALSE(missing.has_value());
  EXPECT_EQ(missing.error().kind(), ErrorKind::Io);
  // No causes means that the system error was not wrapped in a further message on its way out.
  EXPECT_TRUE(missing.error().causes().empty());

  auto latin1 = load_alias_map(dir / "latin1.json");
  ASSERT_FALSE(latin1.has_value());
  EXPECT_EQ(latin1.error().message(), "stream did not contain valid UTF-8");
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace dezi::player_aliases
