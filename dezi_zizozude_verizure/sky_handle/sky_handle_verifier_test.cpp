/*
 * Feeds hand-built entities straight into observe(), with no demo file or parser involved, and
 * compares the counters that result. The last test goes the other way: it fills the counters by
 * hand and gives them to check_verification(), so counting and judging are tested apart. An
 * EntityMaker keeps the fields set on it, so each event starts from the state that earlier lines
 * left, and the order of lines within a test matters. A verifier keeps adding to its own counters,
 * which is why new settings get a new one.
 */
#include "dezi_zizozude_verizure/sky_handle/sky_handle_verifier.h"

#include <gtest/gtest.h>

#include "dezi_zizozude_verizure/sky_handle/sky_entity_rules.h"
#include "dezi_zizozude_verizure/sky_handle/testing/sky_entities.h"

namespace dezi::sky_handle {
namespace {

using testing::EntityMaker;
using tessel::entity::FieldValue;
using tessel::parser::EntityEvent;

// kOld, kTarget and the literal 7 used below must stay different, because the tests tell source,
// target and other states apart by the material value.
constexpr uint64_t kOld = 42;
constexpr uint64_t kTarget = 500;

TEST(SkyHandleVerifier, SkyStatesWithAndWithoutSourceHandle) {
  EntityMaker active("CEnvSky", 14, 5);
  active.set("m_bEnabled", FieldValue(true));
  EntityMaker inactive("CEnvSky", 20, 5);
  inactive.set("m_bStartDisabled", FieldValue(true));

  SkyHandleVerifier without({std::nullopt, kTarget, 0, {}, false, {}});
  // 0x180 is the two bits 0x100 and 0x80, so asking the parser for one interest more or less fails
  // here.
  EXPECT_EQ(without.interests().bits(), 0x180u);
  without.observe(EntityEvent::Created, active.set(kSkyMaterialField, FieldValue(kTarget)).entity());
  without.observe(EntityEvent::Updated, active.entity());
  without.observe(EntityEvent::Updated, active.set(kSkyMaterialField, FieldValue(uint64_t{7})).entity());
  // The entity still carries material 7 at this point, so a counted deletion would show up below
  // as {7: 2}.
  without.observe(EntityEvent::Deleted, active.entity());
  without.observe(EntityEvent::Created, inactive.set(kSkyMaterialField, FieldValue(kOld)).entity());
  EXPECT_EQ(without.counts().target_states, 2u);
  EXPECT_EQ(without.counts().source_states, 1u);
  // The 42 of the disabled sky is absent here; the one entry comes from the enabled sky's update
  // to 7.
  EXPECT_EQ(without.counts().other_states, (CountMap{{7, 1}}));

  // `inactive` still holds kOld from its last set() above, so it can be passed on without setting
  // the field again.
  SkyHandleVerifier with({kOld, kTarget, 0, {}, false, {}});
  with.observe(EntityEvent::Created, inactive.entity());  // still the old material, inactive or not
  with.observe(EntityEvent::Created, active.set(kSkyMaterialField, FieldValue(kTarget)).entity());
  with.observe(EntityEvent::Updated, active.set(kSkyMaterialField, FieldValue(uint64_t{7})).entity());
  EXPECT_EQ(with.counts().source_states, 1u);
  EXPECT_EQ(with.counts().target_states, 1u);
  EXPECT_EQ(with.counts().other_states, (CountMap{{7, 1}}));
}

TEST(SkyHandleVerifier, FogAndBrushStatesCountOnlyWhenChecked) {
  EntityMaker cubemap("CEnvCubemapFog", 15, 6);
  EntityMaker stray_cubemap("CEnvCubemapFog", 21, 6);
  EntityMaker gradient("CGradientFog", 16, 7);
  EntityMaker brush("CFuncBrush", 17, 8);
  EntityMaker other_brush("CFuncBrush", 18, 9);

  // The expected count of 0, the false flag and the empty suppressed set each leave one check off,
  // so three states that would otherwise count as failures must not move a counter.
  SkyHandleVerifier off({std::nullopt, kTarget, 0, {}, false, {}});
  off.observe(EntityEvent::Created, cubemap.set(kCubemapFogActiveField, FieldValue(true)).entity());
  off.observe(EntityEvent::Created, gradient.set(kGradientFogEnabledField, FieldValue(true)).entity());
  off.observe(EntityEvent::Created, brush.set(kModelHandleField, FieldValue(uint64_t{900})).entity());
  EXPECT_EQ(off.counts().cubemap_active_states, 0u);
  EXPECT_EQ(off.counts().gradient_active_states, 0u);
  EXPECT_EQ(off.counts().non_null_model_states, 0u);
  EXPECT_TRUE(off.counts().cubemap_fog_entities_seen.empty());

  // Same kinds of entities with all three checks on. Only `cubemap` and `brush` are listed by
  // handle; the gradient check takes no list, so any gradient fog it meets is recorded as seen.
  SkyHandleVerifier on({std::nullopt, kTarget, 1, {cubemap.handle()}, true, {brush.handle()}});
  on.observe(EntityEvent::Created, cubemap.set(kCubemapFogActiveField, FieldValue(false)).entity());
  // Never seen active by the probe, active now: an active state, not a seen entity.
  on.observe(EntityEvent::Created, stray_cubemap.set(kCubemapFogActiveField, FieldValue(true)).entity());
  on.observe(EntityEvent::Created, gradient.set(kGradientFogEnabledField, FieldValue(false)).entity());
  on.observe(EntityEvent::Created, brush.set(kModelHandleField, FieldValue(uint64_t{0})).entity());
  // Changed to another, not suppressed handle: kept by the rewriter, counted here.
  on.observe(EntityEvent::Updated, brush.set(kModelHandleField, FieldValue(uint64_t{5})).entity());
  on.observe(EntityEvent::Updated, brush.clear().entity());  // no model value: not 0 either
  // Has a model, but its handle is not in the suppressed set, so it adds nothing. The total of 2
  // below is one for the value 5 and one for the cleared field; the value 0 adds none.
  on.observe(EntityEvent::Created, other_brush.set(kModelHandleField, FieldValue(uint64_t{900})).entity());
  const VerifyCounts& c = on.counts();
  EXPECT_EQ(c.cubemap_fog_entities_seen, HandleSet{cubemap.handle()});
  EXPECT_EQ(c.cubemap_active_states, 1u);
  EXPECT_EQ(c.gradient_fog_entities_seen, HandleSet{gradient.handle()});
  EXPECT_EQ(c.gradient_active_states, 0u);
  EXPECT_EQ(c.suppressed_entities_seen, HandleSet{brush.handle()});
  EXPECT_EQ(c.non_null_model_states, 2u);
}

TEST(SkyHandleVerifier, ChecksInOrderWithTheirTexts) {
  // Turns on all four checks, so that each row below can reach the check it is meant to fail.
  const VerifySettings all{std::nullopt, kTarget, 1, {81935}, true, {131089}};
  VerifyCounts good;
  good.target_states = 3;
  good.cubemap_fog_entities_seen = {81935};
  good.gradient_fog_entities_seen = {114704};
  good.suppressed_entities_seen = {131089};
  EXPECT_TRUE(check_verification(all, good).has_value());

  struct Case {
    const char* name;
    // A plain function pointer is enough because the lambdas in the table capture nothing.
    void (*spoil)(VerifyCounts&);
    const char* message;
  };
  // Each row starts from counters that pass and damages them. The last row breaks both the sky and
  // the brush check and expects the sky text, which pins the order of the checks.
  const Case cases[] = {
      {"source left", [](VerifyCounts& c) { c.source_states = 2; },
       "sky-handle verification failed: source_states=2 target_states=3"},
      {"no target", [](VerifyCounts& c) { c.target_states = 0; },
       "sky-handle verification failed: source_states=0 target_states=0"},
      {"cubemap active", [](VerifyCounts& c) { c.cubemap_active_states = 4; },
       "cubemap-fog verification failed: active_states=4 entities=1"},
      {"cubemap missing", [](VerifyCounts& c) { c.cubemap_fog_entities_seen.clear(); },
       "cubemap-fog verification failed: active_states=0 entities=0"},
      {"gradient active", [](VerifyCounts& c) { c.gradient_active_states = 1; },
       "gradient-fog verification failed: active_states=1 entities=1"},
      {"gradient missing", [](VerifyCounts& c) { c.gradient_fog_entities_seen.clear(); },
       "gradient-fog verification failed: active_states=0 entities=0"},
      {"model not blank", [](VerifyCounts& c) { c.non_null_model_states = 2; },
       "func_brush suppression verification failed: non_null_model_states=2 entities={131089}"},
      {"suppressed entity missing", [](VerifyCounts& c) { c.suppressed_entities_seen.clear(); },
       "func_brush suppression verification failed: non_null_model_states=0 entities={}"},
      {"sky checked first", [](VerifyCounts& c) { c.source_states = 1, c.non_null_model_states = 1; },
       "sky-handle verification failed: source_states=1 target_states=3"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    VerifyCounts counts = good;
    c.spoil(counts);
    Status s = check_verification(all, counts);
    ASSERT_FALSE(s.has_value());
    EXPECT_EQ(s.error().message(), c.message);
  }
  // Without the options the fog and brush checks pass on empty counts.
  VerifyCounts sky_only;
  // The sky check has no switch: one target state is still needed, as the "no target" row shows.
  sky_only.target_states = 1;
  EXPECT_TRUE(check_verification({std::nullopt, kTarget, 0, {}, false, {}}, sky_only).has_value());
}

}  // namespace
}  // namespace dezi::sky_handle
