/*
 * Feeds hand-made entities straight to observe, so the recording rules are tested without a demo
 * file. One probe sees fog switched on and off, a deleted entity, a brush that changes its model
 * and a value of the wrong kind, and its four collections are compared at the end. A second test
 * checks the error for a file that cannot be opened.
 */
#include "dezi_zizozude_verizure/sky_handle/rewrite_target_probe.h"

#include <gtest/gtest.h>

#include "dezi_zizozude_verizure/sky_handle/sky_entity_rules.h"
#include "dezi_zizozude_verizure/sky_handle/testing/sky_entities.h"

namespace dezi::sky_handle {
namespace {

using testing::EntityMaker;
using tessel::entity::FieldValue;
using tessel::parser::EntityEvent;

TEST(RewriteTargetProbe, RecordsActiveFogAndModelHandlesOnceSeen) {
  RewriteTargetProbe probe({900});
  // Pins the combined bits of the two interests, so adding or dropping one fails here.
  EXPECT_EQ(probe.interests().bits(), 0x180u);

  EntityMaker cubemap("CEnvCubemapFog", 15, 6);
  probe.observe(EntityEvent::Created, cubemap.set(kCubemapFogActiveField, FieldValue(false)).entity());
  EXPECT_TRUE(probe.targets().cubemap_fog_entities.empty());
  probe.observe(EntityEvent::Updated, cubemap.set(kCubemapFogActiveField, FieldValue(true)).entity());
  // Switched off later: still counts, entries are never removed.
  probe.observe(EntityEvent::Updated, cubemap.set(kCubemapFogActiveField, FieldValue(false)).entity());

  EntityMaker gradient("CGradientFog", 16, 7);
  // The enabled field is already true at this point, so only the Deleted event can keep the entity
  // out. The same entity, unchanged, is recorded by the Created event below.
  probe.observe(EntityEvent::Deleted, gradient.set(kGradientFogEnabledField, FieldValue(true)).entity());
  EXPECT_TRUE(probe.targets().gradient_fog_entities.empty());
  probe.observe(EntityEvent::Created, gradient.entity());

  EntityMaker brush("CFuncBrush", 17, 8);
  EntityMaker water("CFuncWater", 19, 10);
  EntityMaker prop("CDynamicProp", 300, 1);
  // The brush carries 900 first and 5 afterwards. It must end up under both handles in the
  // observed map, while the water entity shares only 5 with it.
  probe.observe(EntityEvent::Created, brush.set(kModelHandleField, FieldValue(uint64_t{900})).entity());
  probe.observe(EntityEvent::Updated, brush.set(kModelHandleField, FieldValue(uint64_t{5})).entity());
  probe.observe(EntityEvent::Created, water.set(kModelHandleField, FieldValue(uint64_t{5})).entity());
  probe.observe(EntityEvent::Created, prop.entity());
  // A value of another kind is ignored.
  probe.observe(EntityEvent::Created, EntityMaker("CFuncBrush", 18, 9).set(kModelHandleField, FieldValue(int32_t{5})).entity());

  RewriteTargets t = probe.take_targets();
  EXPECT_EQ(t.cubemap_fog_entities, HandleSet{cubemap.handle()});
  EXPECT_EQ(t.gradient_fog_entities, HandleSet{gradient.handle()});
  // Only 900 was given to the constructor, so 5 is observed but not listed as suppressed.
  EXPECT_EQ(t.suppressed_model_entities, (ModelEntityMap{{900, {brush.handle()}}}));
  EXPECT_EQ(t.observed_model_entities, (ModelEntityMap{{5, {brush.handle(), water.handle()}}, {900, {brush.handle()}}}));
  // The probe is left empty.
  EXPECT_TRUE(probe.targets().observed_model_entities.empty());
  EXPECT_TRUE(probe.targets().cubemap_fog_entities.empty());
}

TEST(RewriteTargetProbe, MissingFileIsTheSystemError) {
  // The open fails before a parser exists, and its text must equal the plain system text, with no
  // path or context added.
  auto r = probe_rewrite_targets("/nonexistent/dir/x.dem", {});
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error().kind(), ErrorKind::Io);
  EXPECT_EQ(r.error().message(), os_error_text(ENOENT));
}

}  // namespace
}  // namespace dezi::sky_handle
