// Rewriter plug-in of tarsel: while the demo writer copies a demo it replaces matching sky
// material handles, switches off active fog and blanks suppressed world-model handles.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string_view>
#include <vector>

#include "dezi_zizozude_verizure/sky_handle/sky_handle_report.h"
#include "tessel/parser/demo/writer/rewriter.h"

namespace dezi::sky_handle {

// Entity handle -> the suppressed model handle it carried in the probe pass.
using SuppressedEntityMap = std::map<uint32_t, uint64_t>;

struct SkyHandleRewriterSettings {
  std::optional<uint64_t> source_handle;
  uint64_t target_handle = 0;
  uint64_t expected_active_cubemap_fog_entities = 0;  // 0: cubemap fog is left alone
  SuppressedEntityMap suppressed_entities;
  bool disable_active_gradient_fog = false;
};

class SkyHandleRewriter final : public tessel::parser::demo::writer::DemoRewriter {
 public:
  using Context = tessel::parser::Context;
  using Entity = tessel::entity::Entity;
  using FieldValue = tessel::entity::FieldValue;

  explicit SkyHandleRewriter(SkyHandleRewriterSettings settings) : settings_(std::move(settings)) {}

  tessel::parser::demo::writer::RewriteInterests interests() const override;
  // Decided by class alone: skies always, fog and brushes only when asked to change them.
  bool should_track_entity(const Context& ctx, bool is_update, const Entity& entity) override;
  bool should_rewrite_entity(const Context& ctx, bool is_update, const Entity& entity) override;
  std::optional<FieldValue> replace_entity_field(const Context& ctx, bool is_update, const Entity& entity,
                                                 std::string_view field_name, const FieldValue& current) override;
  // A created brush whose suppressed handle came from its baseline gets a 0 injected.
  std::vector<tessel::parser::demo::writer::FieldInjection> append_entity_fields(const Context& ctx, bool is_update,
                                                                                  const Entity& entity) override;

  // The decisions without a writer context (they never read it).
  bool tracks(const Entity& entity) const;
  std::optional<FieldValue> replacement(const Entity& entity, std::string_view field_name, const FieldValue& current);

  const RewriteReport& report() const { return report_; }
  const SkyHandleRewriterSettings& settings() const { return settings_; }

 private:
  SkyHandleRewriterSettings settings_;
  RewriteReport report_;
};

}  // namespace dezi::sky_handle
