// One parse of a demo that records, tick by tick, the cosmetic state of every item entity a
// cosmetic rewrite could touch, with the controller, pawn and owner ties that name its player.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "dezi_zizozude_verizure/config/validated_config.h"
#include "dezi_zizozude_verizure/error.h"
#include "dezi_zizozude_verizure/verify/cosmetic_state.h"
#include "tessel/parser/observer.h"

namespace dezi::verify {

// What the whole demo showed of one item entity or pawn; every set sorted and deduplicated.
struct EntityCandidate {
  std::string class_name;  // at the first event
  std::set<uint8_t> teams;
  std::set<uint32_t> account_ids;
  std::set<ItemIdentity> item_ids;
  std::set<uint16_t> definition_indexes;
  std::set<uint32_t> original_owner_xuid_lows;
  std::set<uint32_t> owner_handles;
};

struct DemoCapture {
  std::vector<CosmeticSnapshot> snapshots;  // in parse order
  std::map<uint64_t, std::set<std::string>> player_names;
  std::map<uint32_t, EntityCandidate> candidates;
  std::map<uint64_t, std::set<uint32_t>> controllers_by_steam_id;
  std::map<uint32_t, std::set<uint32_t>> pawns_by_controller;
  std::map<uint32_t, std::set<uint32_t>> controllers_by_pawn;
};

class CaptureObserver final : public tessel::parser::Observer {
 public:
  explicit CaptureObserver(const config::ValidatedConfig& config);

  tessel::parser::Interests interests() const override;
  tessel::parser::CallbackResult on_entity(const tessel::parser::Context& ctx, tessel::parser::EntityEvent event,
                                           const tessel::entity::Entity& entity) override;

  // Records a controller's name, or the item's state when it changed.
  void capture(uint32_t tick, tessel::parser::EntityEvent event, const tessel::entity::Entity& entity);

  const DemoCapture& result() const { return capture_; }
  DemoCapture take() && { return std::move(capture_); }

 private:
  void note_candidate(uint32_t handle, const StatePaths& paths, const tessel::entity::Entity& entity);
  // Paths of the entity's serializer for `kind`, resolved on first use.
  const StatePaths& paths_for(const tessel::entity::Entity& entity, ItemKind kind);

  struct CachedPaths {
    std::shared_ptr<const tessel::entity::Serializer> serializer;  // keeps the key's address unique
    StatePaths paths;
  };

  DemoCapture capture_;
  std::set<std::string, std::less<>> tracked_classes_;
  std::unordered_map<uint32_t, CosmeticState> last_states_;
  std::map<std::pair<const tessel::entity::Serializer*, ItemKind>, CachedPaths> paths_;
};

// Parses the demo once with a CaptureObserver: "failed to open demo {}" over the system's
// error, or the parser's error unchanged.
Result<DemoCapture> collect_demo(const std::filesystem::path& path, const config::ValidatedConfig& config);

}  // namespace dezi::verify
