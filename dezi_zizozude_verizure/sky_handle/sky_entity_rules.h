// Entity classes and fields the sky-handle rewrite looks at, and the typed reads of their
// values shared by the rewriter, the probe and the verifier.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "tessel/entity/entity.h"
#include "tessel/entity/field/field_value.h"

namespace dezi::sky_handle {

inline constexpr std::string_view kSkyClass = "CEnvSky";
inline constexpr std::string_view kSkyMaterialField = "m_hSkyMaterial";
inline constexpr std::string_view kSkyEnabledField = "m_bEnabled";
inline constexpr std::string_view kSkyStartDisabledField = "m_bStartDisabled";
inline constexpr std::string_view kCubemapFogClass = "CEnvCubemapFog";
inline constexpr std::string_view kCubemapFogActiveField = "m_bActive";
inline constexpr std::string_view kGradientFogClass = "CGradientFog";
inline constexpr std::string_view kGradientFogEnabledField = "m_bIsEnabled";
inline constexpr std::string_view kFuncBrushClass = "CFuncBrush";
inline constexpr std::string_view kFuncWaterClass = "CFuncWater";
inline constexpr std::string_view kModelHandleField = "CBodyComponent.m_skeletonInstance.m_modelState.m_hModel";

// Exact, case-sensitive class name of an entity ("" for the placeholder class).
std::string_view class_name(const tessel::entity::Entity& entity);
// CFuncBrush or CFuncWater: the two classes whose world-model handle can be blanked.
bool is_brush_class(std::string_view name);

// The value when it is of that kind; a lookup error or another kind is "not present".
std::optional<bool> bool_value(const tessel::entity::FieldValue& value);
std::optional<uint64_t> u64_value(const tessel::entity::FieldValue& value);
std::optional<bool> bool_field(const tessel::entity::Entity& entity, std::string_view name);
std::optional<uint64_t> u64_field(const tessel::entity::Entity& entity, std::string_view name);

// m_bEnabled true: active; else m_bStartDisabled present: active when false; else inactive.
// (So m_bEnabled false with m_bStartDisabled false counts as active.)
bool is_active_sky(const tessel::entity::Entity& entity);

}  // namespace dezi::sky_handle
