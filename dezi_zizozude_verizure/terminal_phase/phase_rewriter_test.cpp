/*
 * Tests the name filters, the decision on single fields, and the path through the entity
 * callbacks. The decision test feeds the same fields to a rewriting and an audit-only instance, so
 * that their audits can be compared. The callback test builds a small entity and a context by hand
 * to show where ticks come from.
 */
#include "dezi_zizozude_verizure/terminal_phase/phase_rewriter.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "tessel/entity/entity.h"
#include "tessel/entity/testing/schema_builder.h"
#include "tessel/parser/context.h"

namespace dezi::terminal_phase {
namespace {

using tessel::entity::FieldValue;

// The match is on the complete last segment, so a longer name such as "xm_gamePhase" fails, and so
// does one where m_gamePhase is followed by another segment.
TEST(PhaseRewriter, FieldAndClassNames) {
  struct Case {
    std::string name;
    bool phase_field;
  };
  for (const Case& c : std::vector<Case>{{"m_gamePhase", true},
                                         {"m_pGameRules.m_gamePhase", true},
                                         {"a.b.c.m_gamePhase", true},
                                         {"m_gamePhaseX", false},
                                         {"m_pGameRules.m_gamePhase2", false},
                                         {"m_gamePhase.m_x", false},
                                         {"xm_gamePhase", false},
                                         {"", false}}) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(is_game_phase_field(c.name), c.phase_field);
  }
  EXPECT_TRUE(is_game_rules_class("CCSGameRulesProxy"));
  EXPECT_TRUE(is_game_rules_class("CSGameRulesProxy"));
  // One character shorter than the 16-character suffix, so it cannot match.
  EXPECT_FALSE(is_game_rules_class("SGameRulesProxy"));
  EXPECT_FALSE(is_game_rules_class("CCSGameRulesProxyX"));
  EXPECT_FALSE(is_game_rules_class("CCSGameRules"));
}

// Replacements are compared as FieldValue, so a uint64 5 has to come back as a uint64 3. The
// audit-only instance must return nothing for the same input.
TEST(PhaseRewriter, RewritesOnlyTerminalValuesAndKeepsTheirKind) {
  PhaseRewriter repair(true);
  PhaseRewriter audit_only(false);
  struct Case {
    std::string name;
    std::string field;
    FieldValue value;
    std::optional<FieldValue> replacement;
  };
  const std::vector<Case> cases = {
      {"u64 terminal", "m_pGameRules.m_gamePhase", FieldValue(uint64_t{5}), FieldValue(uint64_t{3})},
      {"i32 terminal", "m_pGameRules.m_gamePhase", FieldValue(int32_t{5}), FieldValue(int32_t{3})},
      {"u8 terminal", "m_gamePhase", FieldValue(uint8_t{5}), FieldValue(uint8_t{3})},
      {"live kept", "m_gamePhase", FieldValue(int32_t{3}), std::nullopt},
      {"warmup kept", "m_gamePhase", FieldValue(int32_t{2}), std::nullopt},
      {"invalid kept", "m_gamePhase", FieldValue(5.0f), std::nullopt},
      {"other field", "m_pGameRules.m_totalRoundsPlayed", FieldValue(int32_t{5}), std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(repair.offer(c.field, c.value, 10), c.replacement);
    EXPECT_FALSE(audit_only.offer(c.field, c.value, 10).has_value());
  }
  // Three of the seven cases hold a terminal phase in a phase field. The 5 in m_totalRoundsPlayed
  // is not one of them.
  EXPECT_EQ(repair.rewritten(), 3u);
  EXPECT_EQ(audit_only.rewritten(), 0u);
  // Both modes must see the same fields, since the repair compares an audit-only pass over its
  // output with the rewriting pass over its input.
  EXPECT_EQ(repair.audit(), audit_only.audit());
  // Six and not seven, because a field with another name is turned away before it is recorded. The
  // float is recorded, but as invalid.
  EXPECT_EQ(repair.audit().fields_seen, 6u);
  EXPECT_EQ(repair.audit().terminal_fields, 3u);
  EXPECT_EQ(repair.audit().invalid_fields, 1u);
}

TEST(PhaseRewriter, TicksComeFromTheContext) {
  auto serializer = tessel::entity::testing::serializer({tessel::entity::testing::leaf("m_gamePhase", "int32")});
  auto cls = std::make_shared<tessel::entity::Class>();
  cls->name = "CCSGameRulesProxy";
  cls->serializer = serializer;
  tessel::entity::Entity rules;
  rules.entity_class = cls;
  rules.index = 11;

  PhaseRewriter r(true);
  tessel::parser::Context ctx;
  EXPECT_TRUE(r.should_track_entity(ctx, false, rules));
  EXPECT_TRUE(r.should_rewrite_entity(ctx, false, rules));
  EXPECT_EQ(r.interests().bits(), 128u);
  // Before the first tick the context holds the no-tick marker, which counts as tick 0.
  EXPECT_FALSE(r.replace_entity_field(ctx, false, rules, "m_gamePhase", FieldValue(int32_t{3})).has_value());
  // From here the context carries a real tick, and the terminal value must be recorded at 42 while
  // the live one stays at 0.
  ctx.tick = 42;
  EXPECT_EQ(r.replace_entity_field(ctx, true, rules, "m_gamePhase", FieldValue(int32_t{5})), FieldValue(int32_t{3}));
  EXPECT_EQ(r.audit().first_live_tick, 0u);
  EXPECT_EQ(r.audit().first_terminal_tick, 42u);

  // The entity shares this class object, so renaming it is enough to make the same entity fall
  // outside the filter.
  cls->name = "CCSPlayerController";
  EXPECT_FALSE(r.should_track_entity(ctx, false, rules));
}

}  // namespace
}  // namespace dezi::terminal_phase
