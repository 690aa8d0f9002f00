/*
 * Parses a demo once and collects the entities a later rewrite can act on. The parser calls
 * on_entity, which passes the event to observe; that sorts entities by class and adds their
 * handles to the sets in targets_. When the parse has finished, probe_rewrite_targets moves the
 * sets out of the probe.
 */
#include "dezi_zizozude_verizure/sky_handle/rewrite_target_probe.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <memory>
#include <utility>

#include "dezi_zizozude_verizure/sky_handle/sky_entity_rules.h"
#include "tessel/parser/parser.h"

namespace dezi::sky_handle {

using tessel::parser::EntityEvent;
using tessel::parser::Interests;

Interests RewriteTargetProbe::interests() const { return Interests::ENTITY_STATE | Interests::ENTITY_EVENTS; }

tessel::parser::CallbackResult RewriteTargetProbe::on_entity(const tessel::parser::Context&, EntityEvent event,
                                                             const tessel::entity::Entity& entity) {
  observe(event, entity);
  return {};
}

void RewriteTargetProbe::observe(EntityEvent event, const tessel::entity::Entity& entity) {
  // Deletion neither adds nor removes: a handle recorded earlier stays, and values still readable
  // on a deleted entity do not count as seen.
  if (event == EntityEvent::Deleted) return;
  const std::string_view name = class_name(entity);
  if (name == kCubemapFogClass) {
    // An absent field or one of another kind reads as nullopt, which never equals true, so only a
    // real true is recorded.
    if (bool_field(entity, kCubemapFogActiveField) == std::optional<bool>(true)) {
      targets_.cubemap_fog_entities.insert(entity.handle());
    }
  } else if (name == kGradientFogClass) {
    if (bool_field(entity, kGradientFogEnabledField) == std::optional<bool>(true)) {
      targets_.gradient_fog_entities.insert(entity.handle());
    }
  } else if (is_brush_class(name)) {
    if (const auto model = u64_field(entity, kModelHandleField)) {
      targets_.observed_model_entities[*model].insert(entity.handle());
      // Filled only next to the observed map, so the suppressed map is always a subset of it. An
      // entity whose model changes is listed under both handles.
      if (suppressed_handles_.count(*model) != 0) targets_.suppressed_model_entities[*model].insert(entity.handle());
    }
  }
}

RewriteTargets RewriteTargetProbe::take_targets() {
  RewriteTargets out = std::move(targets_);
  // A moved-from set or map is only guaranteed to be valid, not empty, so the reset is what makes
  // the probe empty.
  targets_ = {};
  return out;
}

Result<int> open_for_reading(const std::filesystem::path& path) {
  int fd;
  // A signal can interrupt open before it finishes; EINTR is therefore retried, and any other
  // failure ends the loop with errno intact.
  do {
    fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return Error::os(errno);
  return fd;
}

Result<RewriteTargets> probe_rewrite_targets(const std::filesystem::path& path,
                                             const std::set<uint64_t>& suppressed_handles) {
  VANTORA_ASSIGN_OR_RETURN(const int fd, open_for_reading(path));
  VANTORA_ASSIGN_OR_RETURN(auto source, from_tessel(tessel::stream::FileSource::from_fd(fd)));
  VANTORA_ASSIGN_OR_RETURN(auto parser, from_tessel(tessel::parser::Parser::from_reader(std::move(source))));
  // The probe is moved into the parser, so results are read through the returned cell. If the run
  // fails, the function returns first and partial targets are dropped.
  auto probe = parser.add_observer(RewriteTargetProbe(suppressed_handles));
  VANTORA_TRY(from_tessel(parser.run_to_end()));
  return probe->borrow_mut()->take_targets();
}

}  // namespace dezi::sky_handle
