// Probe pass of tarsel: one parse of the input that records which active fog entities and
// which world-model handles are there, so the rewrite refuses when its targets are missing.
#pragma once

#include <cstdint>
#include <filesystem>
#include <set>

#include "dezi_zizozude_verizure/error.h"
#include "dezi_zizozude_verizure/sky_handle/sky_handle_report.h"
#include "tessel/parser/observer.h"

namespace dezi::sky_handle {

// What the probe found. Entries are never removed: an entity counts once it was seen active
// or carrying a handle in any state.
struct RewriteTargets {
  HandleSet cubemap_fog_entities;             // CEnvCubemapFog seen with m_bActive true
  HandleSet gradient_fog_entities;            // CGradientFog seen with m_bIsEnabled true
  ModelEntityMap suppressed_model_entities;   // suppressed handle -> entities that carried it
  ModelEntityMap observed_model_entities;     // every brush/water model handle -> entities
};

class RewriteTargetProbe final : public tessel::parser::Observer {
 public:
  explicit RewriteTargetProbe(std::set<uint64_t> suppressed_handles) : suppressed_handles_(std::move(suppressed_handles)) {}

  tessel::parser::Interests interests() const override;
  tessel::parser::CallbackResult on_entity(const tessel::parser::Context& ctx, tessel::parser::EntityEvent event,
                                           const tessel::entity::Entity& entity) override;
  // The logic of on_entity, without a parse context (it never reads it).
  void observe(tessel::parser::EntityEvent event, const tessel::entity::Entity& entity);

  // Moves the four result collections out; the probe is left empty.
  RewriteTargets take_targets();
  const RewriteTargets& targets() const { return targets_; }

 private:
  RewriteTargets targets_;
  std::set<uint64_t> suppressed_handles_;
};

// Parses the whole file with a RewriteTargetProbe. Open failures are the system's error;
// parser errors come back unchanged.
Result<RewriteTargets> probe_rewrite_targets(const std::filesystem::path& path,
                                             const std::set<uint64_t>& suppressed_handles);

// Opens `path` read-only; the system's error unchanged. Shared by the passes of tarsel.
Result<int> open_for_reading(const std::filesystem::path& path);

}  // namespace dezi::sky_handle
