/*
 * Filters what the demo writer offers, first by entity class and then by field name, and passes
 * matching values to the audit. In rewrite mode a terminal value also yields a replacement;
 * nullopt leaves the field as it is.
 */
#include "dezi_zizozude_verizure/terminal_phase/phase_rewriter.h"

#include "tessel/entity/entity.h"
#include "tessel/parser/context.h"

namespace dezi::terminal_phase {

namespace {
constexpr std::string_view kPhaseField = "m_gamePhase";
constexpr std::string_view kRulesSuffix = "CSGameRulesProxy";
}  // namespace

// Without a dot the whole name is compared; "m_pGameRules.m_gamePhase" is compared from just after
// its last dot.
bool is_game_phase_field(std::string_view field_name) {
  const size_t dot = field_name.rfind('.');
  return field_name.substr(dot == std::string_view::npos ? 0 : dot + 1) == kPhaseField;
}

bool is_game_rules_class(std::string_view class_name) {
  return class_name.size() >= kRulesSuffix.size() && class_name.ends_with(kRulesSuffix);
}

// An entity without a class is not tracked.
bool PhaseRewriter::should_track_entity(const tessel::parser::Context&, bool, const tessel::entity::Entity& entity) {
  return entity.entity_class && is_game_rules_class(entity.entity_class->name);
}

std::optional<tessel::entity::FieldValue> PhaseRewriter::replace_entity_field(
    const tessel::parser::Context& ctx, bool, const tessel::entity::Entity&, std::string_view field_name,
    const tessel::entity::FieldValue& current) {
  return offer(field_name, current, ctx.tick);
}

std::optional<tessel::entity::FieldValue> PhaseRewriter::offer(std::string_view field_name,
                                                               const tessel::entity::FieldValue& current,
                                                               uint32_t tick) {
  if (!is_game_phase_field(field_name)) return std::nullopt;
  // Recording comes before the rewrite check, so audit-only and rewriting runs gather the same
  // audit.
  const std::optional<int32_t> phase = audit_.record(current, tick == tessel::parser::kNoTick ? 0 : tick);
  // An unsupported value has no phase, compares unequal to the terminal one and is kept.
  if (!rewrite_ || phase != kTerminalPhase) return std::nullopt;
  ++rewritten_;
  return with_phase(current, kLivePhase);
}

}  // namespace dezi::terminal_phase
