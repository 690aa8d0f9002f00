/*
 * Decides field by field what the demo writer puts in place of a value it copies, and counts what
 * it changes. tracks() narrows the entities by class and settings, then replacement() looks at the
 * field name and the current value. Both changed fields and fields injected at creation go through
 * replacement(), which keeps the counters in report_ in step with the values handed out.
 */
#include "dezi_zizozude_verizure/sky_handle/sky_handle_rewriter.h"

#include <string>

#include "dezi_zizozude_verizure/sky_handle/sky_entity_rules.h"

namespace dezi::sky_handle {

using tessel::parser::demo::writer::FieldInjection;
using tessel::parser::demo::writer::RewriteInterests;

RewriteInterests SkyHandleRewriter::interests() const { return RewriteInterests::ENTITY_FIELDS; }

bool SkyHandleRewriter::tracks(const Entity& entity) const {
  const std::string_view name = class_name(entity);
  if (name == kSkyClass) return true;
  if (name == kCubemapFogClass) return settings_.expected_active_cubemap_fog_entities != 0;
  if (name == kGradientFogClass) return settings_.disable_active_gradient_fog;
  if (is_brush_class(name)) return !settings_.suppressed_entities.empty();
  return false;
}

bool SkyHandleRewriter::should_track_entity(const Context&, bool, const Entity& entity) { return tracks(entity); }

bool SkyHandleRewriter::should_rewrite_entity(const Context&, bool, const Entity& entity) { return tracks(entity); }

// Returns nullopt to keep the value. It is not a pure query: a returned value has already been
// counted, so a second call for the same field counts it again.
std::optional<SkyHandleRewriter::FieldValue> SkyHandleRewriter::replacement(const Entity& entity,
                                                                            std::string_view field_name,
                                                                            const FieldValue& current) {
  const std::string_view name = class_name(entity);
  const uint32_t handle = entity.handle();

  if (name == kSkyClass) {
    if (field_name != kSkyMaterialField) return std::nullopt;
    const auto value = u64_value(current);
    if (!value) return std::nullopt;
    // Tested before the source match. With target 500 and no source handle, an active sky that
    // already holds 500 would otherwise count as a source field and be rewritten to itself.
    if (*value == settings_.target_handle) {
      ++report_.target_fields_seen;
      return std::nullopt;
    }
    // With a source handle the value alone decides, even on an inactive sky. Without one, whatever
    // value an active sky holds is replaced.
    const bool matches = settings_.source_handle ? *value == *settings_.source_handle : is_active_sky(entity);
    if (!matches) return std::nullopt;
    ++report_.source_fields_seen;
    ++report_.fields_rewritten;
    ++report_.source_handles[*value];
    ++report_.entity_handles[handle];
    return FieldValue(settings_.target_handle);
  }

  if (is_brush_class(name)) {
    if (field_name != kModelHandleField) return std::nullopt;
    const auto it = settings_.suppressed_entities.find(handle);
    // The entity must still carry the handle recorded for it: if 900 was recorded, a value of 901
    // is kept. A value of another kind gives an empty optional and is kept as well.
    if (it == settings_.suppressed_entities.end() || u64_value(current) != std::optional<uint64_t>(it->second)) {
      return std::nullopt;
    }
    report_.suppressed_func_brush_entities[it->second].insert(handle);
    ++report_.func_brush_model_fields_rewritten;
    return FieldValue(uint64_t{0});
  }

  if (name == kGradientFogClass) {
    // The settings are tested here although tracks() tests them too, because replacement() can be
    // called on its own. Only a true is replaced, so a fog that is already off adds nothing to the
    // counters.
    if (field_name != kGradientFogEnabledField || !settings_.disable_active_gradient_fog ||
        bool_value(current) != std::optional<bool>(true)) {
      return std::nullopt;
    }
    report_.gradient_fog_entities.insert(handle);
    ++report_.gradient_fog_enabled_fields_rewritten;
    return FieldValue(false);
  }

  if (name == kCubemapFogClass) {
    if (field_name != kCubemapFogActiveField || settings_.expected_active_cubemap_fog_entities == 0 ||
        bool_value(current) != std::optional<bool>(true)) {
      return std::nullopt;
    }
    report_.cubemap_fog_entities.insert(handle);
    ++report_.cubemap_fog_active_fields_rewritten;
    return FieldValue(false);
  }
  return std::nullopt;
}

std::optional<SkyHandleRewriter::FieldValue> SkyHandleRewriter::replace_entity_field(const Context&, bool,
                                                                                     const Entity& entity,
                                                                                     std::string_view field_name,
                                                                                     const FieldValue& current) {
  return replacement(entity, field_name, current);
}

std::vector<FieldInjection> SkyHandleRewriter::append_entity_fields(const Context&, bool is_update,
                                                                    const Entity& entity) {
  if (is_update || !is_brush_class(class_name(entity))) return {};
  // The property can be absent or be a null pointer, and both must be ruled out before the double
  // dereference below.
  auto current = entity.get_property(kModelHandleField);
  if (!current.has_value() || *current == nullptr) return {};
  // Uses the same test as a changed field, so a brush that already holds 0 no longer matches its
  // recorded handle and gets no injection.
  auto replaced = replacement(entity, kModelHandleField, **current);
  if (!replaced) return {};
  std::vector<FieldInjection> out;
  out.emplace_back(std::string(kModelHandleField), std::move(*replaced));
  return out;
}

}  // namespace dezi::sky_handle
