// PhaseRewriter: the demo-writer plug-in that audits the game-rules entity's m_gamePhase
// values and, when asked, turns every terminal value (5) into live (3), keeping its kind.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "dezi_zizozude_verizure/terminal_phase/phase_audit.h"
#include "tessel/parser/demo/writer/rewriter.h"

namespace dezi::terminal_phase {

namespace writer = tessel::parser::demo::writer;

// True when the last "."-separated segment of `field_name` is exactly "m_gamePhase".
bool is_game_phase_field(std::string_view field_name);
// True for class names of at least 16 characters ending with "CSGameRulesProxy".
bool is_game_rules_class(std::string_view class_name);

class PhaseRewriter final : public writer::DemoRewriter {
 public:
  explicit PhaseRewriter(bool rewrite) : rewrite_(rewrite) {}

  writer::RewriteInterests interests() const override { return writer::RewriteInterests::ENTITY_FIELDS; }
  bool should_track_entity(const tessel::parser::Context& ctx, bool is_update,
                           const tessel::entity::Entity& entity) override;
  std::optional<tessel::entity::FieldValue> replace_entity_field(const tessel::parser::Context& ctx, bool is_update,
                                                                 const tessel::entity::Entity& entity,
                                                                 std::string_view field_name,
                                                                 const tessel::entity::FieldValue& current) override;

  // The decision on one offered field at `tick` (kNoTick counts as 0).
  std::optional<tessel::entity::FieldValue> offer(std::string_view field_name,
                                                  const tessel::entity::FieldValue& current, uint32_t tick);

  const PhaseAudit& audit() const { return audit_; }
  uint64_t rewritten() const { return rewritten_; }

 private:
  PhaseAudit audit_;
  uint64_t rewritten_ = 0;
  bool rewrite_;
};

}  // namespace dezi::terminal_phase
