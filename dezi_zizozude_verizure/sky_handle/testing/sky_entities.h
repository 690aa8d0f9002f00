// Test helpers: hand-built sky, fog and brush entities with the game's class and field names,
// so the plug-ins' decisions can be checked on exact field values without a demo.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "tessel/entity/entity.h"
#include "tessel/entity/testing/schema_builder.h"

namespace dezi::sky_handle::testing {

using tessel::entity::Entity;
using tessel::entity::FieldValue;

// Builds entities of one class; set() writes a field by its dotted name, unset() forgets it.
class EntityMaker {
 public:
  // CEnvSky, CEnvCubemapFog, CGradientFog, CFuncBrush/CFuncWater or any other name (no fields).
  explicit EntityMaker(std::string class_name, uint32_t index = 14, uint32_t serial = 5) {
    using namespace tessel::entity::testing;
    std::shared_ptr<tessel::entity::Serializer> s;
    if (class_name == "CEnvSky") {
      s = serializer({leaf("m_hSkyMaterial", "CStrongHandle< InfoForResourceTypeIMaterial2 >"),
                      leaf("m_bStartDisabled", "bool"), leaf("m_bEnabled", "bool")});
    } else if (class_name == "CEnvCubemapFog") {
      s = serializer({leaf("m_bActive", "bool")});
    } else if (class_name == "CGradientFog") {
      s = serializer({leaf("m_bIsEnabled", "bool")});
    } else if (class_name == "CFuncBrush" || class_name == "CFuncWater") {
      auto body = serializer({leaf("m_hModel", "CStrongHandle< InfoForResourceTypeCModel >", {},
                                   std::make_shared<const std::string>("m_skeletonInstance.m_modelState"))});
      s = serializer({pointer("CBodyComponent", "CBodyComponent", body)});
    } else {
      s = serializer({leaf("m_iUnrelated", "int32")});
    }
    auto cls = std::make_shared<tessel::entity::Class>();
    cls->name = std::move(class_name);
    cls->serializer = std::move(s);
    entity_.entity_class = std::move(cls);
    entity_.index = index;
    entity_.serial = serial;
  }

  EntityMaker& set(std::string_view name, FieldValue value) {
    auto path = entity_.serializer().get_path(name);
    if (path.has_value()) entity_.state.set(*path, std::move(value));
    return *this;
  }
  // Drops every value (a fresh state) and keeps the class.
  EntityMaker& clear() {
    entity_.state = {};
    return *this;
  }

  const Entity& entity() const { return entity_; }
  uint32_t handle() const { return entity_.handle(); }

 private:
  Entity entity_;
};

}  // namespace dezi::sky_handle::testing
