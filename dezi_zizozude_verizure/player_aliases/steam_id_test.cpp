/*
 * Tables of texts and expected results for the two id parsers, concentrated on the limits of each
 * form. Alias keys are checked with their full error chain, because the messages tell a wrong
 * spelling from an unreadable number; event texts are checked only for a value or none.
 */
#include "dezi_zizozude_verizure/player_aliases/steam_id.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace dezi::player_aliases {
namespace {

TEST(ParseAliasKey, AcceptsOnlyCanonicalNonZeroDecimal) {
  struct Case {
    std::string name;
    std::string key;
    std::optional<uint64_t> value;        // accepted value
    std::vector<std::string> error_chain;  // otherwise the error's messages
  };
  // A key that is a number but is zero or written differently gives one message, while one that is
  // no u64 gives the context and then the cause. The pair at the top of the range differs by one:
  // 18446744073709551615 is accepted and the next number is too large.
  const std::vector<Case> cases = {
      {"typical id", "76561198000000001", 76561198000000001ull, {}},
      {"largest u64", "18446744073709551615", UINT64_MAX, {}},
      {"one", "1", 1, {}},
      {"zero", "0", std::nullopt, {"SteamID64 must be canonical nonzero decimal"}},
      {"leading zero", "076561198000000001", std::nullopt, {"SteamID64 must be canonical nonzero decimal"}},
      {"leading plus", "+76561198000000001", std::nullopt, {"SteamID64 must be canonical nonzero decimal"}},
      {"letter", "7656119800000000a", std::nullopt, {"invalid SteamID64", "invalid digit found in string"}},
      {"space", " 1", std::nullopt, {"invalid SteamID64", "invalid digit found in string"}},
      {"negative", "-1", std::nullopt, {"invalid SteamID64", "invalid digit found in string"}},
      {"empty", "", std::nullopt, {"invalid SteamID64", "cannot parse integer from empty string"}},
      {"only plus", "+", std::nullopt, {"invalid SteamID64", "cannot parse integer from empty string"}},
      {"too large", "18446744073709551616", std::nullopt,
       {"invalid SteamID64", "number too large to fit in target type"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto r = parse_alias_key(c.key);
    if (c.value) {
      ASSERT_TRUE(r.has_value()) << r.error().message();
      EXPECT_EQ(*r, *c.value);
    } else {
      ASSERT_FALSE(r.has_value());
      // Comparing the chain as a whole also fixes the order, with the context before the cause.
      EXPECT_EQ(r.error().chain(), c.error_chain);
      EXPECT_EQ(r.error().kind(), ErrorKind::Alias);
    }
  }
}

TEST(ParseSteamIdText, ReadsTheThreeEventForms) {
  struct Case {
    std::string name;
    std::string text;
    std::optional<uint64_t> value;
  };
  const uint64_t base = kSteamId64Base;
  // The largest account is reached by both forms: [U:1:4294967295] directly, and
  // STEAM_0:1:2147483647 as 1 + 2 * 2147483647. One step further is refused in each. STEAM_0 and
  // STEAM_1 lead to the same id range, so the first digit does not enter the result; STEAM_1:0:1
  // is 0 + 2 * 1 = 2 above the base.
  const std::vector<Case> cases = {
      {"decimal", "76561198000000001", 76561198000000001ull},
      {"decimal after plus", "+5", 5},
      {"decimal zero", "0", std::nullopt},
      {"decimal overflow", "18446744073709551616", std::nullopt},
      {"two pluses", "++5", std::nullopt},
      {"U form", "[U:1:12345]", base + 12345},
      {"U form with plus", "[U:1:+7]", base + 7},
      {"U form zero", "[U:1:0]", std::nullopt},
      {"U form above 32 bits", "[U:1:4294967296]", std::nullopt},
      {"U form largest", "[U:1:4294967295]", base + 4294967295ull},
      {"U form other universe", "[U:2:5]", std::nullopt},
      {"U form unclosed", "[U:1:5", std::nullopt},
      {"STEAM_1 form", "STEAM_1:0:1", base + 2},
      {"STEAM_0 form", "STEAM_0:1:3", base + 7},
      {"STEAM form with pluses", "STEAM_0:+1:+3", base + 7},
      {"STEAM form X above 1", "STEAM_0:2:3", std::nullopt},
      {"STEAM form zero account", "STEAM_0:0:0", std::nullopt},
      {"STEAM form Y at 2^31", "STEAM_0:0:2147483648", std::nullopt},
      {"STEAM form largest", "STEAM_0:1:2147483647", base + 4294967295ull},
      {"STEAM_2 form", "STEAM_2:0:1", std::nullopt},
      {"STEAM form missing part", "STEAM_0:1", std::nullopt},
      {"bot", "BOT", std::nullopt},
      {"empty", "", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Optionals are compared directly, so a case with no value also fails if some id is returned.
    EXPECT_EQ(parse_steam_id_text(c.text), c.value);
  }
}

}  // namespace
}  // namespace dezi::player_aliases
