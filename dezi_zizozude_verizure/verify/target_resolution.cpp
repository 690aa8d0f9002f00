/*
 * Matches the rules of a validated config to entity handles captured from a demo, and fails with a
 * message when a rule has no target or two rules share one. validate_config_against_input runs the
 * steps in a fixed order: name hints, a pawn table keyed by account id, the handles of each rule,
 * then knife mappings. Rules with an item id are matched against snapshots; rules with a zero id
 * go through materialized_candidate_matches, which is where the pawn table is used.
 */
#include "dezi_zizozude_verizure/verify/target_resolution.h"

#include <algorithm>

#include "dezi_zizozude_verizure/text/unicode_text.h"

namespace dezi::verify {
namespace {

using config::Team;
using config::ValidatedRule;
using text::debug_quoted;

Error plain(std::string message) { return Error::make(ErrorKind::Verification, std::move(message)); }

// The team number a rule wants: 2 for T, 3 for CT, none for Any.
std::optional<uint8_t> wanted_team(Team team) {
  switch (team) {
    case Team::T: return 2;
    case Team::Ct: return 3;
    case Team::Any: return std::nullopt;
  }
  return std::nullopt;
}

// The four-iterator std::equal also compares lengths, so "bir" does not equal "birch". Only A to Z
// are folded; the bytes of a UTF-8 letter such as É must match exactly.
bool ascii_case_equal(std::string_view a, std::string_view b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    return lower(x) == lower(y);
  });
}

std::string debug_name_set(const std::set<std::string>& names) {
  std::string out = "{";
  for (const std::string& n : names) {
    if (out.size() > 1) out += ", ";
    out += debug_quoted(n);
  }
  return out + "}";
}

Status check_name_hints(const config::ValidatedConfig& config, const DemoCapture& capture) {
  for (const config::ValidatedPlayer& player : config.players()) {
    // Without a hint the player is not looked up at all, so a player absent from the demo is an
    // error here only when it has one.
    if (!player.name_hint) continue;
    auto names = capture.player_names.find(player.steam_id64);
    if (names == capture.player_names.end()) {
      return plain("player " + debug_quoted(player.id) + " (" + std::to_string(player.steam_id64) +
                   ") was not found in CCSPlayerController state");
    }
    const bool matched = std::any_of(names->second.begin(), names->second.end(),
                                     [&](const std::string& n) { return ascii_case_equal(n, *player.name_hint); });
    if (!matched) {
      return plain("player " + debug_quoted(player.id) + " name_hint " + debug_quoted(*player.name_hint) +
                   " does not match observed names " + debug_name_set(names->second));
    }
  }
  return ok();
}

// Pawn handles per account id; a later player with the same account replaces an earlier one.
std::map<uint32_t, std::set<uint32_t>> player_pawns(const config::ValidatedConfig& config,
                                                    const DemoCapture& capture) {
  std::map<uint32_t, std::set<uint32_t>> out;
  for (const config::ValidatedPlayer& player : config.players()) {
    std::set<uint32_t> pawns;
    auto controllers = capture.controllers_by_steam_id.find(player.steam_id64);
    if (controllers != capture.controllers_by_steam_id.end()) {
      const std::set<uint32_t>& mine = controllers->second;
      // The link between controller and pawn is read from both sides and merged in a set: first
      // the pawns recorded for the player's controllers, then any pawn that records one of those
      // controllers. A link seen from one side only still counts.
      for (uint32_t c : mine) {
        if (auto p = capture.pawns_by_controller.find(c); p != capture.pawns_by_controller.end()) {
          pawns.insert(p->second.begin(), p->second.end());
        }
      }
      for (const auto& [pawn, owners] : capture.controllers_by_pawn) {
        if (std::any_of(owners.begin(), owners.end(), [&](uint32_t c) { return mine.contains(c); })) pawns.insert(pawn);
      }
    }
    out[player.account_id] = std::move(pawns);
  }
  return out;
}

bool snapshot_selected(const ValidatedRule& rule, const CosmeticSnapshot& s) {
  return s.state.kind == rule.kind && s.state.class_name == rule.class_name && s.state.account_id == rule.account_id &&
         s.state.item_id == rule.item_id;
}

bool team_accepted(Team team, std::optional<uint8_t> observed) {
  const auto wanted = wanted_team(team);
  // An unknown team fails a rule that names one, because an empty optional differs from 2 and 3; a
  // rule for Any accepts it.
  return !wanted || observed == wanted;
}

std::set<uint32_t> resolve_rule(const ValidatedRule& rule, const DemoCapture& capture,
                                const std::map<uint32_t, std::set<uint32_t>>& pawns_by_account) {
  std::set<uint32_t> handles;
  if (!rule.item_id.is_zero()) {
    // The team decides whether the item qualifies, not which handles are taken. If the item was
    // seen on team 2 under handle 10 and on team 3 under handle 20, a rule for T returns both.
    const bool seen = std::any_of(capture.snapshots.begin(), capture.snapshots.end(), [&](const CosmeticSnapshot& s) {
      return snapshot_selected(rule, s) && team_accepted(rule.team, s.state.team);
    });
    if (!seen) return handles;
    for (const CosmeticSnapshot& s : capture.snapshots) {
      if (snapshot_selected(rule, s)) handles.insert(s.handle);
    }
    return handles;
  }
  static const std::set<uint32_t> kNoPawns;
  auto pawns = pawns_by_account.find(rule.account_id);
  const std::set<uint32_t>& mine = pawns == pawns_by_account.end() ? kNoPawns : pawns->second;
  for (const auto& [handle, candidate] : capture.candidates) {
    if (materialized_candidate_matches(rule, mine, handle, candidate, capture)) handles.insert(handle);
  }
  return handles;
}

// The caller must have checked knife_variant, which is dereferenced here without a test.
Status check_knife_mapping(const ValidatedRule& rule, const DemoCapture& capture, const header::DemoLayout& layout) {
  const config::ValidatedKnifeVariant& variant = *rule.replacement.knife_variant;
  const std::string id = debug_quoted(rule.id);
  if (variant.mapping_source.kind == config::KnifeMappingSource::Kind::ObservedInInput) {
    // Definition, subclass and model must agree in one and the same snapshot, but the knife may
    // belong to anyone: a rule on one player's knife can cite the mapping of another player's.
    const bool observed = std::any_of(capture.snapshots.begin(), capture.snapshots.end(), [&](const CosmeticSnapshot& s) {
      return s.state.kind == config::ItemKind::Knife && s.state.definition_index == rule.replacement.definition_index &&
             s.state.subclass_token == variant.subclass_token &&
             s.state.model_resource_handle == variant.model_resource_handle;
    });
    if (!observed) {
      return plain("rule " + id + " knife mapping def=" + std::to_string(rule.replacement.definition_index.value_or(0)) +
                   " subclass=" + std::to_string(variant.subclass_token) +
                   " model=" + std::to_string(variant.model_resource_handle) + " was not observed in the input demo");
    }
    return ok();
  }
  const auto& patch = layout.metadata.patch_version;
  if (!patch) return plain("rule " + id + " uses a versioned knife mapping but the demo has no patch_version");
  const auto& approved = variant.mapping_source.patch_versions;
  // Approval is a lookup in the listed patches, not a range: with 14090 and 14091 listed, 14089
  // and 14092 both fail.
  if (std::find(approved.begin(), approved.end(), *patch) == approved.end()) {
    return plain("rule " + id + " knife mapping source " + debug_quoted(variant.mapping_source.source) +
                 " is not approved for input patch " + std::to_string(*patch));
  }
  return ok();
}

}  // namespace

std::optional<size_t> ResolvedTargets::rule_for_handle(uint32_t handle) const {
  auto it = rule_by_handle.find(handle);
  if (it == rule_by_handle.end()) return std::nullopt;
  return it->second;
}

std::string debug_handle_set(const std::set<uint32_t>& handles) {
  std::string out = "{";
  for (uint32_t h : handles) {
    if (out.size() > 1) out += ", ";
    out += std::to_string(h);
  }
  return out + "}";
}

bool materialized_candidate_matches(const ValidatedRule& rule, const std::set<uint32_t>& pawns, uint32_t handle,
                                    const EntityCandidate& candidate, const DemoCapture& capture) {
  if (!rule.materialize || candidate.class_name != rule.class_name) return false;
  // Gloves are part of the pawn entity, so the candidate's own handle must be one of the player's
  // pawns, and no definition index is asked for.
  if (rule.kind == config::ItemKind::Glove) {
    if (!pawns.contains(handle)) return false;
  } else {
    if (!rule.source_definition_index || !candidate.definition_indexes.contains(*rule.source_definition_index)) {
      return false;
    }
    // A default weapon can have account 0, so the original owner or an owning pawn may be the only
    // link to the player.
    const bool owned = candidate.account_ids.contains(rule.account_id) ||
                       candidate.original_owner_xuid_lows.contains(rule.account_id) ||
                       std::any_of(candidate.owner_handles.begin(), candidate.owner_handles.end(),
                                   [&](uint32_t owner) { return pawns.contains(owner); });
    if (!owned) return false;
  }
  const auto wanted = wanted_team(rule.team);
  if (!wanted) return true;
  // The item's own teams are tried first, then those of its owners' candidates. An owner that is
  // not itself a candidate adds nothing.
  if (candidate.teams.contains(*wanted)) return true;
  return std::any_of(candidate.owner_handles.begin(), candidate.owner_handles.end(), [&](uint32_t owner) {
    auto c = capture.candidates.find(owner);
    return c != capture.candidates.end() && c->second.teams.contains(*wanted);
  });
}

Result<ResolvedTargets> validate_config_against_input(const config::ValidatedConfig& config,
                                                      const DemoCapture& capture, const header::DemoLayout& layout) {
  VANTORA_TRY(check_name_hints(config, capture));
  const auto pawns = player_pawns(config, capture);
  ResolvedTargets targets;
  const auto& rules = config.rules();
  for (size_t r = 0; r < rules.size(); ++r) {
    std::set<uint32_t> handles = resolve_rule(rules[r], capture, pawns);
    if (handles.empty()) {
      return plain("rule " + debug_quoted(rules[r].id) +
                   " did not resolve any original entity handle for player/account/class/item/source "
                   "definition/team");
    }
    for (uint32_t h : handles) {
      // emplace leaves an existing entry alone, so after a clash it->second is still the index of
      // the earlier rule, which the message names first.
      auto [it, inserted] = targets.rule_by_handle.emplace(h, r);
      if (!inserted) {
        return plain("rules " + debug_quoted(rules[it->second].id) + " and " + debug_quoted(rules[r].id) +
                     " resolve the same entity handle " + std::to_string(h));
      }
    }
    // Moved only after the loop has read the set. A rule either pushes one set or ends the
    // function, so position r in rule_handles is rule r.
    targets.rule_handles.push_back(std::move(handles));
  }
  for (const ValidatedRule& rule : rules) {
    // Runs after the loop above, so a bad mapping is reported only once every rule has a target
    // and no two clash.
    if (rule.replacement.knife_variant) VANTORA_TRY(check_knife_mapping(rule, capture, layout));
  }
  return targets;
}

}  // namespace dezi::verify
