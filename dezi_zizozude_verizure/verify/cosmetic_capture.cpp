/*
 * Turns the parser's entity events into a DemoCapture: the ties between controllers, pawns and
 * items, and a snapshot whenever an item's cosmetic state changes. on_entity takes names and ties
 * from controllers, and for followed item classes first notes a candidate, then compares the
 * entity with its last recorded state in last_states_, and only on a difference lets capture build
 * and store a new one. Field paths are shared by these steps through the paths_ cache.
 * collect_demo drives one whole parse and moves the result out at its end.
 */
#include "dezi_zizozude_verizure/verify/cosmetic_capture.h"

#include "dezi_zizozude_verizure/entity/entity_fields.h"
#include "dezi_zizozude_verizure/text/unicode_text.h"
#include "tessel/parser/context.h"
#include "tessel/parser/parser.h"
#include "tessel/stream/reader/byte_source.h"

namespace dezi::verify {
namespace {

using tessel::entity::Entity;
using tessel::parser::EntityEvent;
namespace ef = dezi::entity;

constexpr std::string_view kControllerClass = "CCSPlayerController";

// A field that yields no value and a value of 0 both leave the set alone, so an empty set means no
// nonzero value was seen.
void add_nonzero_u32(const Entity& entity, const StatePaths::Path& path, std::set<uint32_t>& into) {
  if (auto v = exact_at<uint32_t>(entity, path); v && *v != 0) into.insert(*v);
}

// Both halves are required: a nonzero account and an item id that is not all zero. A default rifle
// with item id 0 fails here and gets no snapshot.
bool carries_real_item(const Entity& entity, const StatePaths& paths) {
  const auto account = account_at(entity, paths);
  const auto item = identity_at(entity, paths);
  return account && *account != 0 && item && !item->is_zero();
}

}  // namespace

// The names are copied into owned strings, so the observer does not lean on the config's storage
// later.
CaptureObserver::CaptureObserver(const config::ValidatedConfig& config) {
  for (std::string_view c : config.tracked_classes()) tracked_classes_.emplace(c);
}

tessel::parser::Interests CaptureObserver::interests() const {
  return tessel::parser::Interests::ENTITY_STATE | tessel::parser::Interests::ENTITY_EVENTS;
}

tessel::parser::CallbackResult CaptureObserver::on_entity(const tessel::parser::Context& ctx, EntityEvent event,
                                                          const Entity& entity) {
  const uint32_t handle = entity.handle();
  if (event == EntityEvent::Deleted) {
    // Forgetting the state makes the next entity under this handle get a snapshot even if it looks
    // the same. What capture_ already holds stays.
    last_states_.erase(handle);
    return {};
  }
  const std::string& class_name = entity.entity_class->name;
  if (class_name == kControllerClass) {
    if (auto steam = ef::u64_field(entity, "m_steamID"); steam && *steam != 0) {
      capture_.controllers_by_steam_id[*steam].insert(handle);
    }
    // Both fields feed one set, so a controller that names the same pawn twice stores it once.
    for (const char* name : {"m_hPawn", "m_hPlayerPawn"}) {
      if (auto pawn = ef::u32_field(entity, name); pawn && *pawn != 0) capture_.pawns_by_controller[handle].insert(*pawn);
    }
    capture(ctx.tick, event, entity);
    return {};
  }
  // Knives and pawns are followed whatever the rules name; other classes need an entry in
  // tracked_classes_.
  const bool fixed_item_class = class_name == "CKnife" || class_name == "CCSPlayerPawn";
  if (!fixed_item_class && !tracked_classes_.contains(class_name)) return {};

  const StatePaths& paths = paths_for(entity, kind_of_class(class_name));
  // Runs before the real-item test, so default items and bare pawns still become candidates
  // although they give no snapshot.
  note_candidate(handle, paths, entity);
  if (event == EntityEvent::Created) last_states_.erase(handle);
  // Most events of an item change nothing cosmetic; the field-by-field test is far cheaper
  // than building a state.
  if (auto last = last_states_.find(handle);
      last != last_states_.end() && !state_differs(last->second, entity, paths)) {
    return {};
  }
  // An item whose account or id turned zero ends here with its last state kept, so a return to the
  // same values adds no snapshot.
  if (!carries_real_item(entity, paths)) return {};
  capture(ctx.tick, event, entity);
  return {};
}

// The returned reference survives later insertions because std::map does not move its nodes;
// on_entity still holds it when capture calls in here again.
const StatePaths& CaptureObserver::paths_for(const Entity& entity, ItemKind kind) {
  const auto& serializer = entity.entity_class->serializer;
  auto key = std::make_pair(serializer.get(), kind);
  auto it = paths_.find(key);
  if (it == paths_.end()) it = paths_.emplace(key, CachedPaths{serializer, StatePaths::resolve(entity, kind)}).first;
  return it->second.paths;
}

void CaptureObserver::note_candidate(uint32_t handle, const StatePaths& paths, const Entity& entity) {
  auto [it, inserted] = capture_.candidates.try_emplace(handle);
  EntityCandidate& c = it->second;
  if (inserted) c.class_name = entity.entity_class->name;
  if (auto team = exact_at<uint8_t>(entity, paths.team); team && *team != 0) c.teams.insert(*team);
  if (auto account = account_at(entity, paths); account && *account != 0) c.account_ids.insert(*account);
  // An all-zero identity is kept here, unlike a zero team or account, so a default item is
  // recognisable by it.
  if (auto item = identity_at(entity, paths)) c.item_ids.insert(*item);
  if (auto def = exact_at<uint16_t>(entity, paths.definition_index)) c.definition_indexes.insert(*def);
  add_nonzero_u32(entity, paths.xuid_low, c.original_owner_xuid_lows);
  add_nonzero_u32(entity, paths.owner, c.owner_handles);
  if (entity.entity_class->name == "CCSPlayerPawn") {
    // Gathered locally first, since operator[] would otherwise create an empty entry for a pawn
    // without controllers.
    std::set<uint32_t> controllers;
    for (const auto* path : {&paths.controller, &paths.default_controller, &paths.original_controller}) {
      add_nonzero_u32(entity, *path, controllers);
    }
    if (!controllers.empty()) capture_.controllers_by_pawn[handle].insert(controllers.begin(), controllers.end());
  }
}

// Public, so it applies the creation reset, the real-item test and the comparison itself rather
// than relying on on_entity.
void CaptureObserver::capture(uint32_t tick, EntityEvent event, const Entity& entity) {
  const uint32_t handle = entity.handle();
  if (entity.entity_class->name == kControllerClass) {
    const auto steam = ef::u64_field(entity, "m_steamID");
    auto name = ef::string_field(entity, "m_iszPlayerName");
    // Trimming only decides whether the name is blank; the name is stored as sent, so " Aurora "
    // and "Aurora" count as two.
    if (steam && *steam != 0 && name && !text::trim_unicode_whitespace(*name).empty()) {
      capture_.player_names[*steam].insert(std::move(*name));
    }
    return;
  }
  if (event == EntityEvent::Created) last_states_.erase(handle);
  const ItemKind kind = kind_of_class(entity.entity_class->name);
  const StatePaths& paths = paths_for(entity, kind);
  if (!carries_real_item(entity, paths)) return;
  CosmeticState state = read_state(entity, kind, paths);
  auto last = last_states_.find(handle);
  if (last != last_states_.end() && last->second == state) return;
  // The snapshot takes a copy first, because the next line moves the state into last_states_.
  capture_.snapshots.push_back(CosmeticSnapshot{tick, handle, state});
  last_states_.insert_or_assign(handle, std::move(state));
}

Result<DemoCapture> collect_demo(const std::filesystem::path& path, const config::ValidatedConfig& config) {
  auto source = tessel::stream::FileSource::open(path.string());
  if (!source.has_value()) {
    return Error(std::move(source).error()).context("failed to open demo " + path.string());
  }
  VANTORA_ASSIGN_OR_RETURN(auto parser, from_tessel(tessel::parser::Parser::from_reader(std::move(source).value())));
  auto observer = parser.add_observer(CaptureObserver(config));
  // A parse error returns here, so a partial capture is not handed out.
  VANTORA_TRY(from_tessel(parser.run_to_end()));
  // The parser's cell is released with the parser; ours still holds the observer.
  { auto released = std::move(parser); }
  return std::move(observer->borrow_mut().operator*()).take();
}

}  // namespace dezi::verify
