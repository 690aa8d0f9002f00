// Cosmetic rewrite configuration as read from its JSON file: players, rewrite rules and what
// they write. Only the JSON shape is checked here; validated_config.h checks the meaning.
#pragma once

#include <compare>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "dezi_zizozude_verizure/error.h"

namespace dezi::config {

enum class ItemKind : uint8_t { Glove, Knife, Weapon };
enum class Team : uint8_t { Any, T, Ct };
enum class MissingEconPolicy : uint8_t { ExistingOnly, Materialize };

// "Glove", "Knife", "Weapon".
const char* item_kind_name(ItemKind kind);

// 64-bit economy item id in two halves; ordered by high, then low.
struct ItemIdentity {
  uint32_t high = 0;
  uint32_t low = 0;

  bool is_zero() const { return high == 0 && low == 0; }
  friend auto operator<=>(const ItemIdentity&, const ItemIdentity&) = default;
  // "ItemIdentity { high: 7, low: 9 }"
  std::string debug() const;
};

struct PlayerConfig {
  std::string id;
  std::optional<uint32_t> account_id;
  std::optional<std::string> steam_id64;  // decimal string, parsed during validation
  std::optional<std::string> name_hint;
};

struct EntitySelector {
  ItemKind kind = ItemKind::Weapon;
  std::string class_name;  // JSON key "class"
  ItemIdentity item_id;
  std::optional<uint16_t> source_definition_index;
};

struct KnifeMappingSource {
  enum class Kind : uint8_t { ObservedInInput, Versioned };
  Kind kind = Kind::ObservedInInput;
  std::vector<int32_t> patch_versions;  // Versioned only
  std::string source;                   // Versioned only
  friend bool operator==(const KnifeMappingSource&, const KnifeMappingSource&) = default;
};

struct KnifeVariant {
  uint32_t subclass_token = 0;
  std::string model_resource_handle;  // decimal string
  KnifeMappingSource mapping_source;
};

struct StickerReplacement {
  uint8_t slot = 0;
  uint32_t sticker_id = 0;
  std::optional<uint32_t> expected_current_id;
  friend bool operator==(const StickerReplacement&, const StickerReplacement&) = default;
};

struct CharmReplacement {
  uint32_t charm_id = 0;
  std::optional<uint32_t> expected_current_id;
  friend bool operator==(const CharmReplacement&, const CharmReplacement&) = default;
};

struct VisualState {
  std::string mesh_group_mask;  // decimal string
  int32_t body_group = 0;
};

struct CosmeticReplacement {
  std::optional<ItemIdentity> item_id;
  std::optional<uint16_t> definition_index;
  std::optional<uint32_t> paint_kit;
  std::optional<float> pattern_seed;
  std::optional<float> wear;
  std::optional<KnifeVariant> knife_variant;
  std::optional<std::string> custom_name;
  std::vector<StickerReplacement> stickers;
  std::optional<CharmReplacement> charm;
  std::optional<VisualState> visual_state;
};

struct MissingFields {
  MissingEconPolicy econ = MissingEconPolicy::ExistingOnly;
};

struct RewriteRule {
  std::string id;
  std::string player;
  Team team = Team::Any;
  EntitySelector entity;
  CosmeticReplacement replacement;
  MissingFields missing_fields;
};

class ValidatedConfig;

struct Config {
  uint32_t schema_version = 0;
  std::vector<PlayerConfig> players;
  std::vector<RewriteRule> rewrites;

  // Reads and parses the file: "failed to read config {}" or "failed to parse config {}"
  // over the cause. Nothing partial is returned.
  static Result<Config> from_path(const std::filesystem::path& path);
  // Parses a document's text; errors end with " at line L column C".
  static Result<Config> parse(std::string_view text);

  // Checks the configuration and turns it into its validated form (validated_config.cpp).
  Result<ValidatedConfig> validate() &&;
};

}  // namespace dezi::config
