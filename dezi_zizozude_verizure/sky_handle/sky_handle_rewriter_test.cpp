/*
 * Drives SkyHandleRewriter without a demo: EntityMaker builds the entities, which go straight to
 * replacement() or to the hooks that take a Context. Returned values are compared first, then the
 * counters in report(). A rewriter keeps its counters from call to call, so the totals at the end
 * of a test depend on the calls before them. A nullopt result means that the value is kept.
 */
#include "dezi_zizozude_verizure/sky_handle/sky_handle_rewriter.h"

#include <gtest/gtest.h>

#include "dezi_zizozude_verizure/sky_handle/sky_entity_rules.h"
#include "dezi_zizozude_verizure/sky_handle/testing/sky_entities.h"
#include "tessel/parser/context.h"

namespace dezi::sky_handle {
namespace {

using testing::EntityMaker;
using tessel::entity::FieldValue;

// The top bit is set, so a detour through 32 bits or a signed conversion would show in the
// comparisons.
constexpr uint64_t kOld = 0xA11CE0000000002Aull;
constexpr uint64_t kTarget = 500;

// The defaults leave fog and brushes alone. The braces fill SkyHandleRewriterSettings by position,
// so their order must follow the fields of that struct.
SkyHandleRewriter make(std::optional<uint64_t> source, uint64_t cubemap = 0, SuppressedEntityMap suppressed = {},
                       bool gradient = false) {
  return SkyHandleRewriter({source, kTarget, cubemap, std::move(suppressed), gradient});
}

TEST(SkyHandleRewriter, InterestsAndTrackingByClass) {
  EXPECT_EQ(make(std::nullopt).interests(), tessel::parser::demo::writer::RewriteInterests::ENTITY_FIELDS);
  struct Case {
    const char* class_name;
    bool with_nothing;  // no fog or brush options
    bool with_all;      // cubemap count, gradient flag and a suppressed entity
  };
  // CFuncWater is tracked like CFuncBrush, and the player pawn stays untracked even with all
  // options on.
  const Case cases[] = {{"CEnvSky", true, true},           {"CEnvCubemapFog", false, true},
                        {"CGradientFog", false, true},     {"CFuncBrush", false, true},
                        {"CFuncWater", false, true},       {"CCSPlayerPawn", false, false}};
  SkyHandleRewriter plain = make(std::nullopt);
  // Handle 81937 need not belong to an entity built below, because tracking a brush only asks
  // whether the map has entries.
  SkyHandleRewriter all = make(std::nullopt, 1, {{81937, 9}}, true);
  const tessel::parser::Context ctx;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.class_name);
    EntityMaker e(c.class_name);
    // The update flag differs between these calls to show that it has no say in the answer.
    EXPECT_EQ(plain.should_track_entity(ctx, true, e.entity()), c.with_nothing);
    EXPECT_EQ(all.should_track_entity(ctx, false, e.entity()), c.with_all);
    EXPECT_EQ(all.should_rewrite_entity(ctx, true, e.entity()), c.with_all);
  }
}

TEST(SkyHandleRewriter, SkyWithoutSourceHandleFollowsTheActiveState) {
  SkyHandleRewriter r = make(std::nullopt);
  EntityMaker sky("CEnvSky", 14, 5);
  // Start-disabled with m_bEnabled not set makes the sky inactive. Setting m_bEnabled to true
  // further down makes it active although m_bStartDisabled stays true.
  sky.set("m_bStartDisabled", FieldValue(true));
  // Inactive: kept, nothing counted.
  EXPECT_EQ(r.replacement(sky.entity(), kSkyMaterialField, FieldValue(kOld)), std::nullopt);
  // Compares the whole report with a fresh one, so a change in any counter would show.
  EXPECT_EQ(r.report(), RewriteReport{});
  // A later update makes it active: replaced from then on.
  sky.set("m_bEnabled", FieldValue(true));
  EXPECT_EQ(r.replacement(sky.entity(), kSkyMaterialField, FieldValue(kOld)), FieldValue(kTarget));
  // Without a source handle the old value does not matter, so 77 is replaced just as kOld was.
  EXPECT_EQ(r.replacement(sky.entity(), kSkyMaterialField, FieldValue(uint64_t{77})), FieldValue(kTarget));
  // Already the target: counted as seen, never replaced.
  EXPECT_EQ(r.replacement(sky.entity(), kSkyMaterialField, FieldValue(kTarget)), std::nullopt);
  // Other fields and kinds are left alone.
  EXPECT_EQ(r.replacement(sky.entity(), "m_hSkyMaterialLightingOnly", FieldValue(kOld)), std::nullopt);
  EXPECT_EQ(r.replacement(sky.entity(), kSkyMaterialField, FieldValue(uint32_t{5})), std::nullopt);

  const RewriteReport& rep = r.report();
  // Of the six calls, two replaced a value and one met the target; the inactive sky, the other
  // field and the uint32_t left no count.
  EXPECT_EQ(rep.source_fields_seen, 2u);
  EXPECT_EQ(rep.fields_rewritten, 2u);
  EXPECT_EQ(rep.target_fields_seen, 1u);
  EXPECT_EQ(rep.entity_handles, (EntityCountMap{{sky.handle(), 2}}));
  EXPECT_EQ(rep.source_handles, (CountMap{{77, 1}, {kOld, 1}}));
}

TEST(SkyHandleRewriter, SkyWithSourceHandleIgnoresTheActiveState) {
  SkyHandleRewriter r = make(kOld);
  EntityMaker sky("CEnvSky");
  sky.set("m_bStartDisabled", FieldValue(true));
  // The sky is inactive, yet its value equals the source handle and is replaced. The 77 on the
  // next line differs and is kept.
  EXPECT_EQ(r.replacement(sky.entity(), kSkyMaterialField, FieldValue(kOld)), FieldValue(kTarget));
  EXPECT_EQ(r.replacement(sky.entity(), kSkyMaterialField, FieldValue(uint64_t{77})), std::nullopt);
  EXPECT_EQ(r.report().fields_rewritten, 1u);
  EXPECT_EQ(r.report().source_handles, (CountMap{{kOld, 1}}));
}

TEST(SkyHandleRewriter, FogIsSwitchedOffOnlyWhenAskedAndOnlyFromTrue) {
  SkyHandleRewriter off = make(std::nullopt);
  // The rewriter only asks whether the cubemap count is zero; 1 switches the feature on and sets
  // no limit on the number of replacements.
  SkyHandleRewriter on = make(std::nullopt, 1, {}, true);
  EntityMaker cubemap("CEnvCubemapFog", 15, 6);
  EntityMaker gradient("CGradientFog", 16, 7);
  EXPECT_EQ(off.replacement(cubemap.entity(), kCubemapFogActiveField, FieldValue(true)), std::nullopt);
  EXPECT_EQ(off.replacement(gradient.entity(), kGradientFogEnabledField, FieldValue(true)), std::nullopt);
  EXPECT_EQ(off.report(), RewriteReport{});

  EXPECT_EQ(on.replacement(cubemap.entity(), kCubemapFogActiveField, FieldValue(true)), FieldValue(false));
  EXPECT_EQ(on.replacement(cubemap.entity(), kCubemapFogActiveField, FieldValue(false)), std::nullopt);
  EXPECT_EQ(on.replacement(gradient.entity(), kGradientFogEnabledField, FieldValue(true)), FieldValue(false));
  EXPECT_EQ(on.replacement(gradient.entity(), kGradientFogEnabledField, FieldValue(true)), FieldValue(false));
  // The field name is matched exactly, whatever the class holds.
  EXPECT_EQ(on.replacement(gradient.entity(), kCubemapFogActiveField, FieldValue(true)), std::nullopt);
  EXPECT_EQ(on.report().cubemap_fog_active_fields_rewritten, 1u);
  EXPECT_EQ(on.report().cubemap_fog_entities, HandleSet{cubemap.handle()});
  // Two replacements on one entity: the field counter reaches 2, while the entity set keeps a
  // single handle.
  EXPECT_EQ(on.report().gradient_fog_enabled_fields_rewritten, 2u);
  EXPECT_EQ(on.report().gradient_fog_entities, HandleSet{gradient.handle()});
}

TEST(SkyHandleRewriter, SuppressedBrushModelIsBlankedOrInjectedAtCreation) {
  EntityMaker brush("CFuncBrush", 17, 8);
  EntityMaker water("CFuncWater", 19, 10);
  EntityMaker other_brush("CFuncBrush", 18, 9);
  SkyHandleRewriter r = make(std::nullopt, 0, {{brush.handle(), 900}, {water.handle(), 901}});
  const tessel::parser::Context ctx;

  // Only the suppressed handle of that entity is blanked; another value is kept.
  EXPECT_EQ(r.replacement(brush.entity(), kModelHandleField, FieldValue(uint64_t{900})), FieldValue(uint64_t{0}));
  // 901 is listed, but for the water entity, so it does not match here. The next line fails for
  // the other reason: other_brush has no entry at all.
  EXPECT_EQ(r.replacement(brush.entity(), kModelHandleField, FieldValue(uint64_t{901})), std::nullopt);
  EXPECT_EQ(r.replacement(other_brush.entity(), kModelHandleField, FieldValue(uint64_t{900})), std::nullopt);

  // Created with the handle from its baseline: one injected 0.
  water.set(kModelHandleField, FieldValue(uint64_t{901}));
  // False stands for a creation. The handle is read from the entity's own state, since no field
  // value is passed in.
  const auto injected = r.append_entity_fields(ctx, false, water.entity());
  ASSERT_EQ(injected.size(), 1u);
  EXPECT_EQ(injected[0].first, kModelHandleField);
  EXPECT_EQ(injected[0].second, FieldValue(uint64_t{0}));
  // An update, an entity already blanked, or an entity without the field: nothing.
  EXPECT_TRUE(r.append_entity_fields(ctx, true, water.entity()).empty());
  // 0 differs from the recorded 901, so even a creation gets nothing injected.
  water.set(kModelHandleField, FieldValue(uint64_t{0}));
  EXPECT_TRUE(r.append_entity_fields(ctx, false, water.entity()).empty());
  // Built with the same arguments as brush, but with no model handle set on it.
  EXPECT_TRUE(r.append_entity_fields(ctx, false, EntityMaker("CFuncBrush", 17, 8).entity()).empty());

  // One from the field replaced on brush and one from the injection on water, because both ways
  // share the counter.
  EXPECT_EQ(r.report().func_brush_model_fields_rewritten, 2u);
  EXPECT_EQ(r.report().suppressed_func_brush_entities,
            (ModelEntityMap{{900, {brush.handle()}}, {901, {water.handle()}}}));
}

}  // namespace
}  // namespace dezi::sky_handle
