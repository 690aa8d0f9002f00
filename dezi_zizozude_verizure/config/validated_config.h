// Checked form of the cosmetic configuration: resolved players and rules with every
// guarantee the cosmetic rewriter, capture and verification rely on.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "dezi_zizozude_verizure/config/config.h"
#include "dezi_zizozude_verizure/error.h"

namespace dezi::config {

// SteamID64 of individual account 0; an account id is a SteamID64 minus this base.
inline constexpr uint64_t kIndividualAccountBase = 76561197960265728ull;

struct ValidatedPlayer {
  std::string id;                        // trimmed, unique
  std::optional<std::string> name_hint;  // trimmed, never empty
  uint64_t steam_id64 = 0;
  uint32_t account_id = 0;               // non-zero, steam_id64 - base
};

struct ValidatedVisualState {
  uint64_t mesh_group_mask = 0;
  int32_t body_group = 0;
};

struct ValidatedKnifeVariant {
  uint32_t subclass_token = 0;         // non-zero
  uint64_t model_resource_handle = 0;  // non-zero
  KnifeMappingSource mapping_source;   // Versioned: >= 1 patch version, non-blank source
};

struct ValidatedReplacement {
  std::optional<uint16_t> definition_index;
  std::optional<uint32_t> paint_kit;
  std::optional<float> pattern_seed;
  std::optional<float> wear;
  std::optional<ItemIdentity> item_id;
  std::optional<std::string> custom_name;
  std::vector<StickerReplacement> stickers;
  std::optional<CharmReplacement> charm;
  std::optional<ValidatedVisualState> visual_state;
  std::optional<ValidatedKnifeVariant> knife_variant;
};

struct ValidatedRule {
  std::string id;         // trimmed, unique
  std::string player_id;
  uint32_t account_id = 0;
  Team team = Team::Any;
  ItemKind kind = ItemKind::Weapon;
  std::string class_name;  // as written, not trimmed
  ItemIdentity item_id;
  std::optional<uint16_t> source_definition_index;
  ValidatedReplacement replacement;
  bool materialize = false;
};

class ValidatedConfig {
 public:
  // Config::from_path then Config::validate; either error unchanged.
  static Result<ValidatedConfig> load(const std::filesystem::path& path);

  const std::vector<ValidatedPlayer>& players() const { return players_; }
  const std::vector<ValidatedRule>& rules() const { return rules_; }

  // The distinct entity classes of all rules in byte order; views into this configuration.
  std::set<std::string_view> tracked_classes() const;
  bool has_materialization() const;

 private:
  friend struct Config;
  ValidatedConfig(std::vector<ValidatedPlayer> players, std::vector<ValidatedRule> rules)
      : players_(std::move(players)), rules_(std::move(rules)) {}

  std::vector<ValidatedPlayer> players_;
  std::vector<ValidatedRule> rules_;
};

// Parses a trimmed string of ASCII digits as u64: "{label} must be a decimal string" or
// "{label} is outside u64 range" (caused by the conversion failure).
Result<uint64_t> parse_decimal_u64(std::string_view text, std::string_view label);

}  // namespace dezi::config
