/*
 * Covers the decision on active skies with a table of field combinations, and the typed field
 * reads and class names with single checks on one brush entity. Both tests lean on the rule that a
 * value of the wrong kind is treated like a missing field.
 */
#include "dezi_zizozude_verizure/sky_handle/sky_entity_rules.h"

#include <gtest/gtest.h>

#include "dezi_zizozude_verizure/sky_handle/testing/sky_entities.h"

namespace dezi::sky_handle {
namespace {

using testing::EntityMaker;
using tessel::entity::FieldValue;

TEST(SkyEntityRules, ActiveSkyFromEnabledAndStartDisabled) {
  struct Case {
    const char* name;
    // nullopt leaves the field unset on the entity, which is a different case from setting it to
    // false.
    std::optional<FieldValue> enabled;
    std::optional<FieldValue> start_disabled;
    bool active;
  };
  const Case cases[] = {
      {"enabled wins over start disabled", FieldValue(true), FieldValue(true), true},
      {"enabled false, start disabled false counts as active", FieldValue(false), FieldValue(false), true},
      {"enabled false, start disabled true", FieldValue(false), FieldValue(true), false},
      {"only start disabled false", std::nullopt, FieldValue(false), true},
      {"only start disabled true", std::nullopt, FieldValue(true), false},
      {"neither field", std::nullopt, std::nullopt, false},
      {"enabled of another kind is absent", FieldValue(int32_t{1}), std::nullopt, false},
      {"start disabled of another kind is absent", std::nullopt, FieldValue(uint8_t{0}), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new entity for each case keeps fields set by one row from leaking into the next.
    EntityMaker sky("CEnvSky");
    if (c.enabled) sky.set("m_bEnabled", *c.enabled);
    if (c.start_disabled) sky.set("m_bStartDisabled", *c.start_disabled);
    EXPECT_EQ(is_active_sky(sky.entity()), c.active);
  }
}

TEST(SkyEntityRules, TypedReadsTreatOtherKindsAndMissingFieldsAsAbsent) {
  EntityMaker brush("CFuncBrush", 17, 8);
  EXPECT_EQ(u64_field(brush.entity(), kModelHandleField), std::nullopt);
  brush.set(kModelHandleField, FieldValue(uint64_t{77}));
  EXPECT_EQ(u64_field(brush.entity(), kModelHandleField), std::optional<uint64_t>(77));
  EXPECT_EQ(u64_field(brush.entity(), "m_hNoSuchField"), std::nullopt);
  // The number stays 77 and only its width changes, so the nullopt below comes from the type
  // alone.
  brush.set(kModelHandleField, FieldValue(uint32_t{77}));
  EXPECT_EQ(u64_field(brush.entity(), kModelHandleField), std::nullopt);
  EXPECT_EQ(class_name(brush.entity()), "CFuncBrush");
  EXPECT_TRUE(is_brush_class("CFuncWater"));
  // A longer name and a different letter case must both fail, which rules out prefix matching and
  // case folding.
  EXPECT_FALSE(is_brush_class("CFuncBrushX"));
  EXPECT_FALSE(is_brush_class("cfuncbrush"));
}

}  // namespace
}  // namespace dezi::sky_handle
