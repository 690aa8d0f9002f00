// Verify pass of tarsel: re-reads the written demo and counts the sky, fog and brush states
// it finds, then judges them against what the rewrite was asked to achieve.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>

#include "dezi_zizozude_verizure/error.h"
#include "dezi_zizozude_verizure/sky_handle/sky_handle_report.h"
#include "tessel/parser/observer.h"

namespace dezi::sky_handle {

// Inputs of the verify pass.
struct VerifySettings {
  std::optional<uint64_t> source_handle;
  uint64_t target_handle = 0;
  uint64_t expected_active_cubemap_fog_entities = 0;  // 0 disables the cubemap-fog checks
  HandleSet cubemap_fog_entities;                     // the probe's active cubemap-fog entities
  bool disable_active_gradient_fog = false;           // enables the gradient-fog checks
  HandleSet suppressed_entities;
};

// Counters of the verify pass. A state is one created or updated entity event.
struct VerifyCounts {
  uint64_t source_states = 0;
  uint64_t target_states = 0;
  CountMap other_states;
  HandleSet cubemap_fog_entities_seen;
  uint64_t cubemap_active_states = 0;
  HandleSet gradient_fog_entities_seen;
  uint64_t gradient_active_states = 0;
  HandleSet suppressed_entities_seen;
  uint64_t non_null_model_states = 0;
};

class SkyHandleVerifier final : public tessel::parser::Observer {
 public:
  explicit SkyHandleVerifier(VerifySettings settings) : settings_(std::move(settings)) {}

  tessel::parser::Interests interests() const override;
  tessel::parser::CallbackResult on_entity(const tessel::parser::Context& ctx, tessel::parser::EntityEvent event,
                                           const tessel::entity::Entity& entity) override;
  void observe(tessel::parser::EntityEvent event, const tessel::entity::Entity& entity);

  const VerifySettings& settings() const { return settings_; }
  const VerifyCounts& counts() const { return counts_; }
  VerifyCounts take_counts() { return std::move(counts_); }

 private:
  VerifySettings settings_;
  VerifyCounts counts_;
};

// Parses the written file with a SkyHandleVerifier and returns its counters.
Result<VerifyCounts> verify_handles(const std::filesystem::path& path, VerifySettings settings);

// The four checks in order; the first failure is a Verification error with its message.
Status check_verification(const VerifySettings& settings, const VerifyCounts& counts);

}  // namespace dezi::sky_handle
