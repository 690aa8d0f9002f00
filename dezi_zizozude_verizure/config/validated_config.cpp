/*
 * Turns a parsed Config into a ValidatedConfig, or returns the first problem found. Players are
 * settled first, because rules refer to them by id and take their account from them. Each rule
 * then passes through RuleChecker, which tests it alone and fills in its validated form, and a
 * last pass compares finished rules in pairs for clashes. Numbers held as decimal strings become
 * integers on the way, and ids and custom names are trimmed. The order of checks decides which
 * message a user sees when a configuration has several faults.
 */
#include "dezi_zizozude_verizure/config/validated_config.h"

#include <cmath>
#include <map>

#include "dezi_zizozude_verizure/text/unicode_text.h"

namespace dezi::config {

namespace {

// Exclusive upper bound: an id equal to it would need account 2^32, one more than 32 bits can
// hold.
constexpr uint64_t kAccountLimit = kIndividualAccountBase + (uint64_t{1} << 32);  // first id past u32 accounts
// Up to this value a 32-bit float holds each whole number exactly. The next one, 16777217, would
// round back to 16777216.
constexpr uint32_t kMaxExactF32Integer = 16777216;                                // 2^24

Error fail(std::string message) { return Error::make(ErrorKind::Config, std::move(message)); }

// Trimmed text, or "{label} must not be empty" when nothing is left.
Result<std::string> non_blank(std::string_view value, std::string_view label) {
  // The trimmed view points into the caller's text, so a copy is returned that can outlive it.
  const std::string_view trimmed = text::trim_unicode_whitespace(value);
  if (trimmed.empty()) return fail(std::string(label) + " must not be empty");
  return std::string(trimmed);
}

// Checks one rule without looking at other rules or at players. It keeps a reference to the rule,
// which must outlive the checker; validate uses it as a temporary inside its loop. The id passed
// in is already trimmed and quoted, ready for messages.
class RuleChecker {
 public:
  RuleChecker(const RewriteRule& rule, std::string quoted_id) : rule_(rule), q_(std::move(quoted_id)) {}

  Error fail_rule(std::string_view what) const { return fail("rule " + q_ + " " + std::string(what)); }

  // Steps 14 to 32 for one rule; fills `out` except the ids and player fields.
  Status check(ValidatedRule& out) const {
    // On failure the output may be partly filled, so a caller must discard it, as validate does by
    // returning at once. Checks shared by the kinds come before the ones specific to a kind.
    const EntitySelector& sel = rule_.entity;
    const CosmeticReplacement& rep = rule_.replacement;
    const bool materialize = rule_.missing_fields.econ == MissingEconPolicy::Materialize;
    const bool knife_or_weapon = sel.kind != ItemKind::Glove;

    // Only tests for blankness. The trimmed copy is dropped and the class name is stored as
    // written.
    VANTORA_TRY(non_blank(sel.class_name, "entity class"));
    // A zero identity names no existing item, so it is accepted only when the rule is allowed to
    // create the econ data.
    if (sel.item_id.is_zero() && !materialize) {
      return fail_rule("may select a zero item identity only with missing_fields.econ=materialize");
    }
    // The source index stands in for a missing item id. Selector {0, 0} with index 7 is accepted
    // here under materialize, while {0, 9} with index 7 is refused because the id already selects
    // the item.
    if (sel.source_definition_index) {
      if (*sel.source_definition_index == 0) return fail_rule("source_definition_index must be non-zero");
      if (!sel.item_id.is_zero()) return fail_rule("source_definition_index is only valid for a zero item identity");
    }
    switch (sel.kind) {
      case ItemKind::Glove:
        if (sel.class_name != "CCSPlayerPawn") return fail_rule("glove entity class must be CCSPlayerPawn");
        if (sel.source_definition_index) return fail_rule("glove selectors do not use source_definition_index");
        break;
      case ItemKind::Knife:
        if (sel.class_name != "CKnife") return fail_rule("knife entity class must be CKnife");
        break;
      case ItemKind::Weapon:
        if (sel.class_name == "CKnife" || sel.class_name == "CCSPlayerPawn") {
          return fail_rule("weapon entity class is not a normal weapon");
        }
        break;
    }
    // Gloves are exempt: they refuse a source index above, so a zero-id glove selector stands on
    // class and account alone.
    if (knife_or_weapon && sel.item_id.is_zero() && !sel.source_definition_index) {
      return fail_rule("needs source_definition_index to materialize a zero-ID knife or weapon");
    }

    // A new field in CosmeticReplacement has to be added to this test, or a rule that sets only
    // that field is refused as empty.
    if (!rep.item_id && !rep.definition_index && !rep.paint_kit && !rep.pattern_seed && !rep.wear &&
        !rep.knife_variant && !rep.custom_name && !rep.charm && !rep.visual_state && rep.stickers.empty()) {
      return fail_rule("replacement is empty");
    }
    // The finish is all or nothing. A count of 0 means the rule leaves it alone and 3 means a
    // complete one; a paint_kit with only a wear counts 2 and is refused.
    const int finish_count = int{rep.paint_kit.has_value()} + int{rep.pattern_seed.has_value()} + int{rep.wear.has_value()};
    if (finish_count == 1 || finish_count == 2) return fail_rule("must provide paint_kit, pattern_seed, and wear together");
    const bool finish = finish_count == 3;
    if (rep.paint_kit && (*rep.paint_kit < 1 || *rep.paint_kit > kMaxExactF32Integer)) {
      return fail_rule("paint_kit is outside exact f32 integer range");
    }
    // Written as negated range tests so NaN fails them; -0 passes (it is not below 0).
    if (rep.pattern_seed && !(std::isfinite(*rep.pattern_seed) && *rep.pattern_seed >= 0.0f &&
                              *rep.pattern_seed <= static_cast<float>(kMaxExactF32Integer))) {
      return fail_rule("pattern_seed must be finite and between 0 and 16777216");
    }
    if (rep.wear && !(std::isfinite(*rep.wear) && *rep.wear >= 0.0f && *rep.wear <= 1.0f)) {
      return fail_rule("wear must be finite and between 0 and 1");
    }
    if (rep.definition_index && *rep.definition_index == 0) return fail_rule("definition_index must be non-zero");
    // After this block a replacement item_id is present exactly when the rule materializes. Either
    // one without the other is an error, so later code can rely on the pair.
    if (rep.item_id) {
      if (rep.item_id->is_zero()) return fail_rule("replacement item identity must be non-zero");
      if (!materialize) return fail_rule("replacement item_id is only valid with missing_fields.econ=materialize");
      if (!rep.definition_index || !finish) return fail_rule("materialization needs definition_index and a complete finish");
      // Gloves may materialize without a visual_state; the other two kinds may not.
      if (knife_or_weapon && !rep.visual_state) return fail_rule("knife/weapon materialization needs an explicit visual_state");
      if (!rep.stickers.empty() || rep.charm) return fail_rule("materialization does not support sticker or charm rewrites");
    } else if (materialize) {
      return fail_rule("materialization needs a non-zero replacement item_id");
    }

    ValidatedReplacement& v = out.replacement;
    if (rep.custom_name) {
      VANTORA_ASSIGN_OR_RETURN(v.custom_name, non_blank(*rep.custom_name, "custom_name"));
    }
    if (rep.visual_state) {
      VANTORA_ASSIGN_OR_RETURN(uint64_t mask, parse_decimal_u64(rep.visual_state->mesh_group_mask, "visual_state.mesh_group_mask"));
      v.visual_state = ValidatedVisualState{mask, rep.visual_state->body_group};
    }
    bool slots[5] = {};
    for (const StickerReplacement& s : rep.stickers) {
      // The range test must come before the array access, since slot 5 or above would index past
      // the five flags.
      if (s.slot > 4) return fail_rule("sticker slot " + std::to_string(s.slot) + " is outside 0..=4");
      if (slots[s.slot]) return fail_rule("repeats sticker slot " + std::to_string(s.slot));
      slots[s.slot] = true;
      if (s.sticker_id == 0) return fail_rule("sticker_id must be non-zero");
    }
    if (rep.charm && rep.charm->charm_id == 0) return fail_rule("charm_id must be non-zero");

    // Comes after the shared checks, so finish is known to be either complete or wholly absent,
    // and the kinds only need to say whether they require it.
    switch (sel.kind) {
      case ItemKind::Glove:
        if (!rep.definition_index || !finish) return fail_rule("glove replacement needs definition_index and a complete finish");
        if (rep.knife_variant || rep.charm || !rep.stickers.empty()) return fail_rule("glove replacement contains unsupported fields");
        break;
      case ItemKind::Knife: {
        if (!rep.definition_index || !finish || !rep.knife_variant) {
          return fail_rule("knife replacement needs definition_index, complete finish, and knife_variant");
        }
        if (rep.charm || !rep.stickers.empty()) return fail_rule("knife attachments are not supported");
        const KnifeVariant& kv = *rep.knife_variant;
        // Parsed before the zero test so that "0" and "000" are both caught as zero, whatever
        // their spelling.
        VANTORA_ASSIGN_OR_RETURN(uint64_t handle, parse_decimal_u64(kv.model_resource_handle, "knife model_resource_handle"));
        if (handle == 0 || kv.subclass_token == 0) return fail_rule("knife model and subclass must be non-zero");
        // For an observed mapping the versions and source are not examined. For a versioned one,
        // both must be given, though the source is stored untrimmed.
        if (kv.mapping_source.kind == KnifeMappingSource::Kind::Versioned) {
          if (kv.mapping_source.patch_versions.empty()) return fail_rule("versioned knife mapping needs patch_versions");
          VANTORA_TRY(non_blank(kv.mapping_source.source, "knife mapping source"));
        }
        // The only place this field is set, so a validated rule has a knife variant exactly when
        // its kind is Knife.
        v.knife_variant = ValidatedKnifeVariant{kv.subclass_token, handle, kv.mapping_source};
        break;
      }
      case ItemKind::Weapon:
        if (rep.knife_variant) return fail_rule("normal weapon rules cannot contain knife_variant");
        // An existing weapon keeps its definition. A materialized one has already been required to
        // name a definition_index above.
        if (rep.definition_index && !materialize) return fail_rule("existing normal weapon rules cannot change definition_index");
        break;
    }

    // Plain copies of values that passed. custom_name, visual_state and knife_variant are left out
    // because they were stored in converted form earlier.
    v.definition_index = rep.definition_index;
    v.paint_kit = rep.paint_kit;
    v.pattern_seed = rep.pattern_seed;
    v.wear = rep.wear;
    v.item_id = rep.item_id;
    v.stickers = rep.stickers;
    v.charm = rep.charm;
    out.team = rule_.team;
    out.kind = sel.kind;
    out.class_name = sel.class_name;
    out.item_id = sel.item_id;
    out.source_definition_index = sel.source_definition_index;
    out.materialize = materialize;
    return ok();
  }

 private:
  const RewriteRule& rule_;
  std::string q_;
};

// Team is left out on purpose, so a T rule and a CT rule for the same item count as the same.
// Comparing accounts instead of player ids also catches two player entries that share one account.
bool same_stable_identity(const ValidatedRule& a, const ValidatedRule& b) {
  return a.account_id == b.account_id && a.kind == b.kind && a.class_name == b.class_name && a.item_id == b.item_id &&
         a.source_definition_index == b.source_definition_index;
}

}  // namespace

Result<uint64_t> parse_decimal_u64(std::string_view value, std::string_view label) {
  const std::string_view digits = text::trim_unicode_whitespace(value);
  // Signs, decimal points and inner spaces are refused here; leading zeros are accepted.
  if (digits.empty() || digits.find_first_not_of("0123456789") != std::string_view::npos) {
    return fail(std::string(label) + " must be a decimal string");
  }
  uint64_t v = 0;
  for (char c : digits) {
    const uint64_t d = static_cast<uint64_t>(c - '0');
    // Tests for overflow before multiplying. For 18446744073709551615 the last step has v =
    // 1844674407370955161 and a limit of the same value, so it passes. A final digit of 6 lowers
    // the limit to 1844674407370955160 and is refused.
    if (v > (UINT64_MAX - d) / 10) {
      return fail("number too large to fit in target type").context(std::string(label) + " is outside u64 range");
    }
    v = v * 10 + d;
  }
  return v;
}

Result<ValidatedConfig> Config::validate() && {
  // Consumed on every path: the caller's object is left empty whether or not validation passes.
  const Config self = std::move(*this);
  const auto& [schema_version, players, rewrites] = self;
  if (schema_version != 1) return fail("unsupported config schema_version " + std::to_string(schema_version) + "; expected 1");
  if (players.empty()) return fail("config must define at least one player");
  if (rewrites.empty()) return fail("config must define at least one rewrite rule");

  std::vector<ValidatedPlayer> out_players;
  out_players.reserve(players.size());
  // Maps a trimmed player id to its index in out_players, so rules can find the player by id.
  std::map<std::string, std::size_t, std::less<>> by_id;
  for (const PlayerConfig& p : players) {
    VANTORA_ASSIGN_OR_RETURN(std::string id, non_blank(p.id, "player id"));
    const std::string q = text::debug_quoted(id);
    // Compares trimmed ids, so "p1" and " p1 " are duplicates.
    if (by_id.count(id)) return fail("duplicate player id " + q);
    uint64_t account = 0;
    if (p.steam_id64) {
      VANTORA_ASSIGN_OR_RETURN(uint64_t steam, parse_decimal_u64(*p.steam_id64, "steam_id64"));
      // Must precede the subtraction below, which is unsigned and would wrap for a smaller id.
      if (steam < kIndividualAccountBase) return fail("steam_id64 is below the individual-account base");
      if (steam >= kAccountLimit) {
        return fail("out of range integral type conversion attempted")
            .context("steam_id64 account component is outside u32 range");
      }
      account = steam - kIndividualAccountBase;
      // When both are given they have to agree: an id of base + 5 goes with account_id 5 only. The
      // Steam id supplies the account and account_id merely confirms it.
      if (p.account_id && *p.account_id != account) {
        return fail("player " + q + " account_id " + std::to_string(*p.account_id) + " does not match steam_id64 account " +
                    std::to_string(account));
      }
    } else if (!p.account_id) {
      return fail("player " + q + " needs account_id or steam_id64; name_hint is auxiliary only");
    } else {
      account = *p.account_id;
    }
    // Covers both sources, including a steam_id64 exactly equal to the base.
    if (account == 0) return fail("player " + q + " account_id must be non-zero");
    std::optional<std::string> hint;
    if (p.name_hint) {
      VANTORA_ASSIGN_OR_RETURN(hint, non_blank(*p.name_hint, "name_hint"));
    }
    // Runs before the push and the move: the current size is the index the player is about to get,
    // and the id must still be intact to serve as the key.
    by_id.emplace(id, out_players.size());
    // The 64-bit id is rebuilt from the account, so a player given only by account_id gets one as
    // well.
    out_players.push_back(
        ValidatedPlayer{std::move(id), std::move(hint), kIndividualAccountBase + account, static_cast<uint32_t>(account)});
  }

  std::vector<ValidatedRule> out_rules;
  out_rules.reserve(rewrites.size());
  std::set<std::string, std::less<>> rule_ids;
  for (const RewriteRule& rule : rewrites) {
    VANTORA_ASSIGN_OR_RETURN(std::string id, non_blank(rule.id, "rewrite rule id"));
    const std::string q = text::debug_quoted(id);
    if (rule_ids.count(id)) return fail("duplicate rewrite rule id " + q);
    const auto player = by_id.find(rule.player);  // as written: a padded reference does not match
    if (player == by_id.end()) return fail("rule " + q + " references unknown player " + text::debug_quoted(rule.player));
    ValidatedRule v;
    VANTORA_TRY(RuleChecker(rule, q).check(v));
    rule_ids.insert(id);
    v.id = std::move(id);
    // Taken from the stored player, since the lookup yields an index and not the player itself.
    v.player_id = out_players[player->second].id;
    v.account_id = out_players[player->second].account_id;
    out_rules.push_back(std::move(v));
  }

  // Each pair is compared once, and the earliest clashing pair in file order is reported. The work
  // grows with the square of the number of rules.
  for (std::size_t i = 0; i < out_rules.size(); ++i) {
    for (std::size_t j = i + 1; j < out_rules.size(); ++j) {
      if (same_stable_identity(out_rules[i], out_rules[j])) {
        return fail("rewrite rules " + text::debug_quoted(out_rules[i].id) + " and " + text::debug_quoted(out_rules[j].id) +
                    " select the same stable econ identity; a reused item is rewritten identity-wide and cannot have "
                    "separate team variants");
      }
    }
  }
  return ValidatedConfig(std::move(out_players), std::move(out_rules));
}

Result<ValidatedConfig> ValidatedConfig::load(const std::filesystem::path& path) {
  VANTORA_ASSIGN_OR_RETURN(Config config, Config::from_path(path));
  // The move is required because validate can be called only on an rvalue, which it empties.
  return std::move(config).validate();
}

std::set<std::string_view> ValidatedConfig::tracked_classes() const {
  // The views point into the class names held by this object's rules, so the set must not outlive
  // them. Rules that share a class give one entry.
  std::set<std::string_view> out;
  for (const ValidatedRule& r : rules_) out.insert(r.class_name);
  return out;
}

bool ValidatedConfig::has_materialization() const {
  for (const ValidatedRule& r : rules_) {
    if (r.materialize) return true;
  }
  return false;
}

}  // namespace dezi::config
