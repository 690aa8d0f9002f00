/*
 * Reads a demo to its end, counts the entity states that tell whether the rewrite took hold, and
 * turns the counts into a pass or a Verification error. verify_handles runs the parser with an
 * observer whose on_entity passes events to observe(). check_verification then needs those counts
 * together with the same settings. Leftover handles do not make verify_handles fail, so a verdict
 * takes both calls.
 */
#include "dezi_zizozude_verizure/sky_handle/sky_handle_verifier.h"

#include <string>
#include <utility>

#include "dezi_zizozude_verizure/sky_handle/rewrite_target_probe.h"
#include "dezi_zizozude_verizure/sky_handle/sky_entity_rules.h"
#include "tessel/parser/parser.h"

namespace dezi::sky_handle {

using tessel::parser::EntityEvent;
using tessel::parser::Interests;

Interests SkyHandleVerifier::interests() const { return Interests::ENTITY_STATE | Interests::ENTITY_EVENTS; }

tessel::parser::CallbackResult SkyHandleVerifier::on_entity(const tessel::parser::Context&, EntityEvent event,
                                                            const tessel::entity::Entity& entity) {
  observe(event, entity);
  return {};
}

void SkyHandleVerifier::observe(EntityEvent event, const tessel::entity::Entity& entity) {
  // Every other event counts as one state, so an entity that is created and then updated three
  // times can add four to a counter.
  if (event == EntityEvent::Deleted) return;
  const std::string_view name = class_name(entity);
  const uint32_t handle = entity.handle();

  if (settings_.disable_active_gradient_fog && name == kGradientFogClass) {
    // Noted even when the fog is off, because check_verification wants proof that at least one
    // such entity was met.
    counts_.gradient_fog_entities_seen.insert(handle);
    if (bool_field(entity, kGradientFogEnabledField) == std::optional<bool>(true)) ++counts_.gradient_active_states;
    return;
  }
  if (settings_.expected_active_cubemap_fog_entities != 0 && name == kCubemapFogClass) {
    // Only listed entities count as seen, but an active state counts against the run for any
    // cubemap fog, listed or not.
    if (settings_.cubemap_fog_entities.count(handle) != 0) counts_.cubemap_fog_entities_seen.insert(handle);
    if (bool_field(entity, kCubemapFogActiveField) == std::optional<bool>(true)) ++counts_.cubemap_active_states;
    return;
  }
  if (name == kSkyClass) {
    const auto value = u64_field(entity, kSkyMaterialField);
    if (!value) return;
    if (settings_.source_handle) {
      // With a source handle every sky counts, active or not.
      if (*value == *settings_.source_handle) {
        ++counts_.source_states;
      } else if (*value == settings_.target_handle) {
        ++counts_.target_states;
      } else {
        ++counts_.other_states[*value];
      }
    } else {
      if (!is_active_sky(entity)) return;
      if (*value == settings_.target_handle) {
        ++counts_.target_states;
      } else {
        // With no source handle, any value but the target on an active sky is a leftover. For
        // target 500 and value 77, source_states and other_states[77] both rise by one, so the
        // total and the value are both known.
        ++counts_.source_states;
        ++counts_.other_states[*value];
      }
    }
    return;
  }
  if (is_brush_class(name) && settings_.suppressed_entities.count(handle) != 0) {
    counts_.suppressed_entities_seen.insert(handle);
    // A missing or unreadable handle is an empty optional, which differs from 0 and so counts as
    // non-null too.
    if (u64_field(entity, kModelHandleField) != std::optional<uint64_t>(0)) ++counts_.non_null_model_states;
  }
}

Result<VerifyCounts> verify_handles(const std::filesystem::path& path, VerifySettings settings) {
  VANTORA_ASSIGN_OR_RETURN(const int fd, open_for_reading(path));
  VANTORA_ASSIGN_OR_RETURN(auto source, from_tessel(tessel::stream::FileSource::from_fd(fd)));
  VANTORA_ASSIGN_OR_RETURN(auto parser, from_tessel(tessel::parser::Parser::from_reader(std::move(source))));
  auto verifier = parser.add_observer(SkyHandleVerifier(std::move(settings)));
  VANTORA_TRY(from_tessel(parser.run_to_end()));
  // The parser runs the observer during run_to_end, so the counts are complete only here.
  return verifier->borrow_mut()->take_counts();
}

// The checks run in a fixed order and the first failure is returned, so later groups may be wrong
// as well.
Status check_verification(const VerifySettings& settings, const VerifyCounts& counts) {
  auto fail = [](std::string message) { return Error::make(ErrorKind::Verification, std::move(message)); };
  // At least one target state is required, since a demo without any sky would also show zero
  // source states.
  if (counts.source_states != 0 || counts.target_states == 0) {
    return fail("sky-handle verification failed: source_states=" + std::to_string(counts.source_states) +
                " target_states=" + std::to_string(counts.target_states));
  }
  // Needs no switch: with 0 expected, observe() skips cubemap fog, both counts stay 0 and the test
  // passes.
  if (counts.cubemap_active_states != 0 ||
      counts.cubemap_fog_entities_seen.size() != settings.expected_active_cubemap_fog_entities) {
    return fail("cubemap-fog verification failed: active_states=" + std::to_string(counts.cubemap_active_states) +
                " entities=" + std::to_string(counts.cubemap_fog_entities_seen.size()));
  }
  // No expected number exists for gradient fog, so one entity seen is enough.
  if (settings.disable_active_gradient_fog &&
      (counts.gradient_active_states != 0 || counts.gradient_fog_entities_seen.empty())) {
    return fail("gradient-fog verification failed: active_states=" + std::to_string(counts.gradient_active_states) +
                " entities=" + std::to_string(counts.gradient_fog_entities_seen.size()));
  }
  // The sets must be equal, so a listed brush that never appears fails the run even if no handle
  // was left over.
  if (counts.non_null_model_states != 0 || counts.suppressed_entities_seen != settings.suppressed_entities) {
    return fail("func_brush suppression verification failed: non_null_model_states=" +
                std::to_string(counts.non_null_model_states) +
                " entities=" + debug_form(counts.suppressed_entities_seen));
  }
  return ok();
}

}  // namespace dezi::sky_handle
