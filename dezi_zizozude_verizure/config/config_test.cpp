/*
 * Checks how JSON text becomes a Config, and how failures along the way are worded. Most cases
 * build a small document by editing one known-good rule, hand it to Config::parse, and compare
 * either the resulting fields or the error message. Position suffixes are stripped in the table of
 * refused shapes and checked exactly in a separate test. A fixture with a temporary file covers
 * Config::from_path, where the parse or read error becomes the cause under a path message. Several
 * inputs accepted here are ones that validation later refuses, which keeps the two stages apart.
 */
#include "dezi_zizozude_verizure/config/config.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <regex>

namespace dezi::config {
namespace {

// Written without spaces because edited_rule looks for exact substrings of it. Reordering keys or
// adding whitespace here breaks the edits in the tests below.
constexpr const char* kRule =
    R"({"id":"r1","player":"p1","entity":{"kind":"weapon","class":"CAK47","item_id":{"high":0,"low":9}},)"
    R"("replacement":{"paint_kit":44,"pattern_seed":1,"wear":0.1}})";

// A one-player document whose single rule is `rule`, with `replace` applied to it.
std::string doc_with_rule(const std::string& rule) {
  // Plain concatenation, so the rule text reaches the parser exactly as given. The single player
  // is p1, the name kRule refers to.
  return std::string(R"({"schema_version":1,"players":[{"id":"p1","account_id":5}],"rewrites":[)") + rule + "]}";
}

// Replaces the first occurrence of the text only. If it is absent, the expectation records a
// failure naming the text and the unedited rule is returned, so a stale edit shows up as such
// instead of as a puzzling parse result. ASSERT cannot be used here, because it needs a function
// returning void.
std::string edited_rule(const std::string& from, const std::string& to) {
  std::string rule = kRule;
  const auto at = rule.find(from);
  EXPECT_NE(at, std::string::npos) << from;
  if (at != std::string::npos) rule.replace(at, from.size(), to);
  return rule;
}

// The two rules split the optional fields between them: the knife rule carries the versioned
// mapping and custom name, the other carries stickers, charm, visual state and a replacement item
// id. The second also uses the alternative spellings, an object for the enum and an array for the
// item id.
TEST(ConfigTest, ReadsEveryRecordOfAFullDocument) {
  const std::string doc = R"({
    "schema_version": 1,
    "players": [
      {"id": "p1", "steam_id64": "76561197960265733", "name_hint": "Ace", "account_id": null},
      {"id": "p2", "account_id": 6}
    ],
    "rewrites": [
      {"id": "knife", "player": "p1", "team": "ct",
       "entity": {"kind": "knife", "class": "CKnife", "item_id": {"high": 1, "low": 2}},
       "replacement": {"definition_index": 507, "paint_kit": 38, "pattern_seed": 661, "wear": 0.01,
                       "custom_name": " Blade ",
                       "knife_variant": {"subclass_token": 3, "model_resource_handle": "99",
                                         "mapping_source": {"kind": "versioned", "patch_versions": [14090, -1],
                                                            "source": "table", "note": "ignored"}}},
       "missing_fields": {"econ": "existing_only"}},
      {"id": "ak", "player": "p2",
       "entity": {"kind": {"weapon": null}, "class": "CAK47", "item_id": [0, 0], "source_definition_index": 7},
       "replacement": {"item_id": {"high": 0, "low": 77}, "definition_index": 7, "paint_kit": 1, "pattern_seed": 0,
                       "wear": 1, "stickers": [{"slot": 4, "sticker_id": 10, "expected_current_id": 3}],
                       "charm": {"charm_id": 5}, "visual_state": {"mesh_group_mask": "3", "body_group": -2}},
       "missing_fields": {"econ": "materialize"}}
    ]
  } )";
  auto r = Config::parse(doc);
  ASSERT_TRUE(r.has_value()) << r.error().message();
  // Refers into r, so r has to stay alive and unmoved for the rest of the test.
  const Config& c = *r;
  EXPECT_EQ(c.schema_version, 1u);
  ASSERT_EQ(c.players.size(), 2u);
  EXPECT_EQ(c.players[0].steam_id64, "76561197960265733");
  // An explicit null for an optional field reads the same as leaving the key out.
  EXPECT_EQ(c.players[0].account_id, std::nullopt);
  EXPECT_EQ(c.players[0].name_hint, "Ace");
  EXPECT_EQ(c.players[1].account_id, 6u);
  ASSERT_EQ(c.rewrites.size(), 2u);

  const RewriteRule& knife = c.rewrites[0];
  EXPECT_EQ(knife.team, Team::Ct);
  EXPECT_EQ(knife.entity.kind, ItemKind::Knife);
  EXPECT_EQ(knife.entity.item_id, (ItemIdentity{1, 2}));
  EXPECT_EQ(knife.replacement.custom_name, " Blade ");  // trimming is validation's job
  ASSERT_TRUE(knife.replacement.knife_variant.has_value());
  const KnifeMappingSource& src = knife.replacement.knife_variant->mapping_source;
  EXPECT_EQ(src.kind, KnifeMappingSource::Kind::Versioned);
  // Patch versions are signed, so -1 survives parsing. The extra "note" key beside them is
  // ignored, unlike an unknown key in a player, which RefusedShapes expects to fail.
  EXPECT_EQ(src.patch_versions, (std::vector<int32_t>{14090, -1}));
  EXPECT_EQ(src.source, "table");
  // The document writes 661 as an integer, so this also shows that a float field accepts integer
  // JSON numbers.
  EXPECT_EQ(knife.replacement.pattern_seed, 661.0f);
  // Exact equality is intended: the parsed decimal must land on the same float the compiler picks
  // for 0.01f.
  EXPECT_EQ(knife.replacement.wear, 0.01f);

  const RewriteRule& ak = c.rewrites[1];
  EXPECT_EQ(ak.team, Team::Any);
  EXPECT_EQ(ak.entity.kind, ItemKind::Weapon);  // enum in its object form
  EXPECT_TRUE(ak.entity.item_id.is_zero());     // record in its array form
  EXPECT_EQ(ak.entity.source_definition_index, 7u);
  EXPECT_EQ(ak.missing_fields.econ, MissingEconPolicy::Materialize);
  ASSERT_EQ(ak.replacement.stickers.size(), 1u);
  // Braces fill the members in declaration order: slot 4, sticker 10, expected current id 3.
  EXPECT_EQ(ak.replacement.stickers[0], (StickerReplacement{4, 10, 3}));
  EXPECT_EQ(ak.replacement.charm, (CharmReplacement{5, std::nullopt}));
  ASSERT_TRUE(ak.replacement.visual_state.has_value());
  EXPECT_EQ(ak.replacement.visual_state->body_group, -2);
}

// Separates a missing key, which takes its default, from a null one. Null is fine for an optional
// such as charm, while team, stickers and missing_fields refuse it in RefusedShapes.
TEST(ConfigTest, DefaultsAndNulls) {
  struct Case {
    const char* name;
    std::string rule;
    Team team;
    MissingEconPolicy econ;
  } cases[] = {
      {"all defaults", kRule, Team::Any, MissingEconPolicy::ExistingOnly},
      {"team t", edited_rule(R"("player":"p1")", R"("player":"p1","team":"t")"), Team::T, MissingEconPolicy::ExistingOnly},
      {"team CT", edited_rule(R"("player":"p1")", R"("player":"p1","team":"CT")"), Team::Ct, MissingEconPolicy::ExistingOnly},
      {"empty missing_fields", edited_rule(R"("id":"r1")", R"("id":"r1","missing_fields":{})"), Team::Any,
       MissingEconPolicy::ExistingOnly},
  };
  // The rule is parsed inside a full document each time, and an absent stickers list is expected
  // to come out as an empty vector.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto r = Config::parse(doc_with_rule(c.rule));
    ASSERT_TRUE(r.has_value()) << r.error().message();
    EXPECT_EQ(r->rewrites[0].team, c.team);
    EXPECT_EQ(r->rewrites[0].missing_fields.econ, c.econ);
    EXPECT_TRUE(r->rewrites[0].replacement.stickers.empty());
  }

  // Swaps the whole replacement object for one holding only a null charm. Parsing accepts it with
  // nothing set; validation is where "replacement is empty" is raised.
  auto empty_replacement = Config::parse(doc_with_rule(
      edited_rule(R"("replacement":{"paint_kit":44,"pattern_seed":1,"wear":0.1})", R"("replacement":{"charm":null})")));
  ASSERT_TRUE(empty_replacement.has_value()) << empty_replacement.error().message();
  EXPECT_FALSE(empty_replacement->rewrites[0].replacement.charm.has_value());
  EXPECT_FALSE(empty_replacement->rewrites[0].replacement.paint_kit.has_value());

  // Slot 7 fits in the 8-bit field, so the shape is valid. Slot 300 does not fit and is refused at
  // this stage, as the table in RefusedShapes shows.
  auto sticker7 = Config::parse(doc_with_rule(edited_rule(R"("wear":0.1)", R"("wear":0.1,"stickers":[{"slot":7,"sticker_id":1}])")));
  ASSERT_TRUE(sticker7.has_value());  // read here, refused by validation
  EXPECT_EQ(sticker7->rewrites[0].replacement.stickers[0].slot, 7);

  // This mapping kind needs neither patch_versions nor source, and the stray key "x" is tolerated.
  auto observed = Config::parse(doc_with_rule(edited_rule(
      R"("wear":0.1)", R"("wear":0.1,"knife_variant":{"subclass_token":1,"model_resource_handle":"2","mapping_source":{"kind":"observed_in_input","x":1}})")));
  ASSERT_TRUE(observed.has_value()) << observed.error().message();
  EXPECT_EQ(observed->rewrites[0].replacement.knife_variant->mapping_source.kind,
            KnifeMappingSource::Kind::ObservedInInput);
}

// Each case holds one fault and the full expected wording, including the list of accepted names.
// Changing a message, or the order in which names are listed, means changing this table too.
TEST(ConfigTest, RefusedShapes) {
  const std::string player_doc = R"({"schema_version":1,"players":[PLAYER],"rewrites":[]})";
  // The 6 is the length of the placeholder PLAYER. The search is case-sensitive, so it skips the
  // lowercase "players" key that comes earlier.
  auto with_player = [&](const std::string& player) {
    std::string d = player_doc;
    d.replace(d.find("PLAYER"), 6, player);
    return d;
  };
  // Left open on purpose: a case appends the mapping_source value and then one more closing brace
  // to end knife_variant. That is why the object values in those cases end in two braces.
  const std::string kv = R"("wear":0.1,"knife_variant":{"subclass_token":1,"model_resource_handle":"2","mapping_source":)";
  struct Case {
    const char* name;
    std::string doc;
    std::string message;  // without the position suffix
  } cases[] = {
      {"unknown team", doc_with_rule(edited_rule(R"("player":"p1")", R"("player":"p1","team":"Ct")")),
       "unknown variant `Ct`, expected one of `ANY`, `any`, `T`, `t`, `CT`, `ct`"},
      {"unknown kind", doc_with_rule(edited_rule(R"("kind":"weapon")", R"("kind":"gun")")),
       "unknown variant `gun`, expected one of `glove`, `knife`, `weapon`"},
      {"unknown policy", doc_with_rule(edited_rule(R"("id":"r1")", R"("id":"r1","missing_fields":{"econ":"all"})")),
       "unknown variant `all`, expected `existing_only` or `materialize`"},
      {"null missing_fields", doc_with_rule(edited_rule(R"("id":"r1")", R"("id":"r1","missing_fields":null)")),
       "invalid type: null, expected struct MissingFields"},
      {"null team", doc_with_rule(edited_rule(R"("player":"p1")", R"("player":"p1","team":null)")),
       "invalid type: null, expected enum Team"},
      {"null stickers", doc_with_rule(edited_rule(R"("wear":0.1)", R"("wear":0.1,"stickers":null)")),
       "invalid type: null, expected a sequence"},
      {"slot 300", doc_with_rule(edited_rule(R"("wear":0.1)", R"("wear":0.1,"stickers":[{"slot":300,"sticker_id":1}])")),
       "invalid value: integer `300`, expected u8"},
      {"negative account", with_player(R"({"id":"p","account_id":-1})"), "invalid value: integer `-1`, expected u32"},
      {"numeric steam id", with_player(R"({"id":"p","steam_id64":76561197960265729})"),
       "invalid type: integer `76561197960265729`, expected a string"},
      {"unknown player key", with_player(R"({"id":"p","account":1})"),
       "unknown field `account`, expected one of `id`, `account_id`, `steam_id64`, `name_hint`"},
      {"duplicate key", with_player(R"({"id":"p","id":"q"})"), "duplicate field `id`"},
      {"missing id", with_player(R"({"account_id":1})"), "missing field `id`"},
      {"missing rewrites", R"({"schema_version":1,"players":[]})", "missing field `rewrites`"},
      {"case matters", R"({"Schema_version":1})",
       "unknown field `Schema_version`, expected one of `schema_version`, `players`, `rewrites`"},
      {"mapping without kind", doc_with_rule(edited_rule(R"("wear":0.1)", kv + R"({"source":"x"}})")), "missing field `kind`"},
      {"versioned without source",
       doc_with_rule(edited_rule(R"("wear":0.1)", kv + R"({"kind":"versioned","patch_versions":[1]}})")),
       "missing field `source`"},
      {"unknown mapping kind", doc_with_rule(edited_rule(R"("wear":0.1)", kv + R"({"kind":"guessed"}})")),
       "unknown variant `guessed`, expected `observed_in_input` or `versioned`"},
      {"mapping kind not a string", doc_with_rule(edited_rule(R"("wear":0.1)", kv + R"({"kind":1}})")),
       "invalid type: integer `1`, expected variant identifier"},
      {"mapping not an object", doc_with_rule(edited_rule(R"("wear":0.1)", kv + R"("versioned"})")),
       "invalid type: string \"versioned\", expected internally tagged enum KnifeMappingSource"},
      {"versioned patch_versions not a list",
       doc_with_rule(edited_rule(R"("wear":0.1)", kv + R"({"kind":"versioned","patch_versions":1,"source":"s"}})")),
       "invalid type: integer `1`, expected a sequence"},
      {"item id array too short", doc_with_rule(edited_rule(R"({"high":0,"low":9})", "[0]")),
       "invalid length 1, expected struct ItemIdentity with 2 elements"},
      {"root not an object", "true", "invalid type: boolean `true`, expected struct Config"},
      {"text after root", doc_with_rule(kRule) + " x", "trailing characters"},
  };
  // Anchored at the end so that only the trailing position is removed, not similar text inside a
  // message.
  const std::regex suffix(" at line [0-9]+ column [0-9]+$");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto r = Config::parse(c.doc);
    ASSERT_FALSE(r.has_value());
    const std::string message = r.error().message();
    // Requires the position to be present before the next check strips it. Without this, an error
    // lacking a position would still pass the comparison.
    EXPECT_TRUE(std::regex_search(message, suffix)) << message;
    EXPECT_EQ(std::regex_replace(message, suffix, ""), c.message);
  }
}

TEST(ConfigTest, PositionsPointAtTheFault) {
  const std::string doc = "{\n  \"schema_version\": 1,\n  \"players\": [\n    {\"id\": \"p\", \"account_id\": 1.5}\n  ],\n  \"rewrites\": []\n}";
  auto r = Config::parse(doc);
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error().message(), "invalid type: floating point `1.5`, expected u32 at line 4 column 31");
  auto missing = Config::parse("{\"schema_version\": 1,\n \"players\": []\n}");
  ASSERT_FALSE(missing.has_value());
  EXPECT_EQ(missing.error().message(), "missing field `rewrites` at line 3 column 1");
}

// Gives a test its own file path and removes the file afterwards. Nothing is created until write
// is called, which lets a test begin with the file absent.
class ConfigFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id and test name together keep tests running in parallel processes from sharing
    // a file.
    path_ = std::filesystem::temp_directory_path() /
            ("dezi_config_" + std::to_string(::getpid()) + "_" +
             ::testing::UnitTest::GetInstance()->current_test_info()->name() + ".json");
  }
  // Removing a path that does not exist is not an error, so this also works for a test that never
  // wrote the file.
  void TearDown() override { std::filesystem::remove(path_); }
  // The temporary stream closes at the end of the statement, so the bytes are on hand before
  // from_path opens the file. Binary mode stops newline translation, and opening truncates what an
  // earlier write left.
  void write(const std::string& bytes) { std::ofstream(path_, std::ios::binary) << bytes; }
  std::filesystem::path path_;
};

// The order matters: the absent-file case has to run before the first write.
TEST_F(ConfigFileTest, FromPathWrapsReadAndParseFailures) {
  auto missing = Config::from_path(path_);
  ASSERT_FALSE(missing.has_value());
  // The chain lists the outermost message first and its cause after it.
  EXPECT_EQ(missing.error().chain(), (std::vector<std::string>{"failed to read config " + path_.string(),
                                                               "No such file or directory (os error 2)"}));

  // The byte FF cannot occur in UTF-8. The expected message shows that such a file counts as a
  // read failure, not a parse failure.
  write("{\"schema_version\": 1, \"players\": [{\"id\": \"\xFF\"}], \"rewrites\": []}");
  auto not_utf8 = Config::from_path(path_);
  ASSERT_FALSE(not_utf8.has_value());
  EXPECT_EQ(not_utf8.error().message(), "failed to read config " + path_.string());

  write("{\"schema_version\": \"1\"}");
  auto bad = Config::from_path(path_);
  ASSERT_FALSE(bad.has_value());
  // Column 20 is the opening quote of the string "1", so the inner error keeps its position when
  // the path message is put over it.
  EXPECT_EQ(bad.error().chain(),
            (std::vector<std::string>{"failed to parse config " + path_.string(),
                                      "invalid type: string \"1\", expected u32 at line 1 column 20"}));

  write(doc_with_rule(kRule));
  auto good = Config::from_path(path_);
  ASSERT_TRUE(good.has_value()) << good.error().message();
  EXPECT_EQ(good->rewrites[0].entity.class_name, "CAK47");
}

}  // namespace
}  // namespace dezi::config
