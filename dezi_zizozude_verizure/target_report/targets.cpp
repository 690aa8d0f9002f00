/*
 * Turns entity state at tick ends into a log of changed controller rows and writes that log as
 * JSON. For each tick in range, tick_ended has controller_row build a row per controller, which
 * reads values through field and follows a handle to the pawn through find_pawn. The new rows are
 * compared with those of the previous tick in range, and only differences and disappearances are
 * appended. The two maps then swap roles, so ticks must arrive in ascending order. report_json
 * serializes the collected rows afterwards.
 */
#include "dezi_zizozude_verizure/target_report/targets.h"

#include <utility>

#include "dezi_zizozude_verizure/json/json_writer.h"
#include "tessel/entity/container.h"

namespace dezi::target_report {

namespace {

using tessel::entity::Entities;
using tessel::entity::Entity;
using tessel::entity::FieldValue;

constexpr std::string_view kControllerClass = "CCSPlayerController";
constexpr std::string_view kPawnClass = "CCSPlayerPawn";
constexpr uint32_t kFirstControllerSlot = 1;
constexpr uint32_t kLastControllerSlot = 64;

std::optional<JsonScalar> to_json(const FieldValue& value) {
  return std::visit(
      [](const auto& v) -> std::optional<JsonScalar> {
        using T = std::decay_t<decltype(v)>;
        if constexpr (std::is_same_v<T, bool>) return JsonScalar(v);
        else if constexpr (std::is_same_v<T, std::string>) return JsonScalar(v);
        else if constexpr (std::is_same_v<T, int32_t> || std::is_same_v<T, uint8_t> || std::is_same_v<T, uint16_t> ||
                           std::is_same_v<T, uint32_t>)
          return JsonScalar(static_cast<int64_t>(v));
        else if constexpr (std::is_same_v<T, uint64_t>) return JsonScalar(std::to_string(v));
        else return std::nullopt;
      },
      value.storage());
}

// "m_skeletonInstance.m_modelState" gives "m_modelState"; a name without a dot comes back whole.
std::string_view last_component(std::string_view dotted) {
  const auto dot = dotted.rfind('.');
  return dot == std::string_view::npos ? dotted : dotted.substr(dot + 1);
}

// An entity without a class gives an empty name, which matches neither class constant.
std::string_view class_name(const Entity& e) {
  return e.entity_class ? std::string_view(e.entity_class->name) : std::string_view();
}

// A JSON integer that is not negative.
std::optional<int64_t> non_negative(const std::optional<JsonScalar>& v) {
  if (!v) return std::nullopt;
  const int64_t* i = std::get_if<int64_t>(&*v);
  if (i == nullptr || *i < 0) return std::nullopt;
  return *i;
}

bool is_integer(const std::optional<JsonScalar>& v, int64_t expected) {
  return v && std::holds_alternative<int64_t>(*v) && std::get<int64_t>(*v) == expected;
}

// The masked bits of the handle select the slot, and the bound is checked before the slot is read.
// The full handle must then match, so a slot that now holds a different entity gives null instead
// of a wrong pawn.
const Entity* find_pawn(const Entities& entities, int64_t handle) {
  const uint64_t index = static_cast<uint64_t>(handle) & Entities::kHandleIndexMask;
  if (index >= Entities::kSlotCount) return nullptr;
  const Entity& e = entities.slot(index);
  if (!e.occupied() || static_cast<int64_t>(e.handle()) != handle || class_name(e) != kPawnClass) return nullptr;
  return &e;
}

void write_scalar(json::JsonWriter& w, const JsonScalar& v) {
  std::visit(
      [&w](const auto& x) {
        using T = std::decay_t<decltype(x)>;
        if constexpr (std::is_same_v<T, std::monostate>) w.null();
        else w.value(x);
      },
      v);
}

}  // namespace

std::optional<JsonScalar> field(const Entity& entity, std::string_view name) {
  auto exact = entity.get_property(name);
  // An exact hit settles the result even if its type has no JSON form; the search below runs only
  // when the exact name yields no value.
  if (exact.has_value() && *exact != nullptr) return to_json(**exact);
  // Names moved between nested components across game builds; the last component still matches.
  for (const tessel::entity::EntityField& f : entity.fields()) {
    if (last_component(f.name) != name) continue;
    if (f.value == nullptr) return std::nullopt;
    return to_json(*f.value);
  }
  return std::nullopt;
}

TargetRow controller_row(const Entities& entities, const Entity& controller) {
  TargetRow row;
  row.slot = controller.index;
  row.controller_handle = controller.handle();
  const auto controlling_bot = field(controller, "m_bControllingBot");
  row.takeover = controlling_bot && std::holds_alternative<bool>(*controlling_bot) && std::get<bool>(*controlling_bot);
  row.name = field(controller, "m_iszPlayerName").value_or(JsonScalar());
  row.steamid = field(controller, "m_steamID").value_or(JsonScalar());
  // The takeover flag decides which handle is followed, so it has to be read first. A missing flag
  // counts as false.
  row.pawn_handle = non_negative(field(controller, row.takeover ? "m_hPawn" : "m_hPlayerPawn"));

  const Entity* pawn = row.pawn_handle ? find_pawn(entities, *row.pawn_handle) : nullptr;
  // Without a pawn the row keeps its handle, while pawn and reverse_handle stay empty and alive,
  // body_known and valid stay false.
  if (pawn == nullptr) return row;
  row.pawn = pawn->index;
  row.reverse_handle = non_negative(field(*pawn, "m_hController"));
  const auto life_state = field(*pawn, "m_lifeState");
  const auto health = field(*pawn, "m_iHealth");
  const auto health_value = non_negative(health);
  row.alive = is_integer(life_state, 0) && health_value && *health_value > 0;
  // Tells a dead pawn from an unreadable one: life state 0 with health 0 gives alive false but
  // body_known true, while a missing health makes both false.
  row.body_known = life_state.has_value() && health.has_value();
  row.valid = row.reverse_handle && *row.reverse_handle == static_cast<int64_t>(row.controller_handle) && row.alive;
  return row;
}

tessel::parser::Interests Targets::interests() const {
  return tessel::parser::Interests::TICK_END | tessel::parser::Interests::ENTITY_STATE;
}

tessel::parser::CallbackResult Targets::on_tick_end(const tessel::parser::Context& ctx) {
  tick_ended(ctx.tick, ctx.entities);
  return {};
}

void Targets::tick_ended(uint32_t tick, const Entities& entities) {
  if (tick < start_ || tick > end_) return;
  // Set even when the tick has no controllers. run_target_report compares both values with the
  // requested range to prove that its two ends were reached.
  if (!first_tick_) first_tick_ = tick;
  last_tick_ = tick;

  // After the swap this map still holds the rows of an older tick, and emplace would not overwrite
  // them.
  current_.clear();
  for (uint32_t index = kFirstControllerSlot; index <= kLastControllerSlot && index < Entities::kSlotCount; ++index) {
    const Entity& e = entities.slot(index);
    if (!e.occupied() || class_name(e) != kControllerClass) continue;
    current_.emplace(index, controller_row(entities, e));
  }
  for (const auto& [index, row] : current_) {
    const auto before = previous_.find(index);
    // Rows in both maps have tick 0, so equality ignores time. The real tick is set only on the
    // copy in rows_; setting it earlier would make each row look changed.
    if (before != previous_.end() && before->second == row) continue;
    rows_.push_back(row);
    rows_.back().tick = tick;
  }
  // A controller that left gets one closing row with its last name, ids and handles. It is logged
  // once, because after the swap previous_ no longer contains the slot.
  for (const auto& [index, row] : previous_) {
    if (current_.count(index) != 0) continue;
    TargetRow gone = row;
    gone.tick = tick;
    gone.valid = false;
    gone.alive = false;
    gone.takeover = false;
    gone.pawn.reset();
    rows_.push_back(std::move(gone));
  }
  previous_.swap(current_);
}

std::string report_json(uint32_t start, uint32_t end, const std::vector<TargetRow>& rows) {
  std::string out;
  // Only a size estimate to save reallocations; longer rows still fit, as the string grows.
  out.reserve(64 + rows.size() * 200);
  json::JsonWriter w(out);
  w.begin_object();
  // Keys are written by hand in ascending byte order, here and inside each row, so a new key
  // belongs at its sorted place.
  w.field("end", end);
  w.key("rows");
  w.begin_array();
  for (const TargetRow& r : rows) {
    w.begin_object();
    w.field("alive", r.alive);
    w.field("bodyKnown", r.body_known);
    w.field("controllerHandle", r.controller_handle);
    w.key("name");
    write_scalar(w, r.name);
    w.field("pawn", r.pawn);
    w.field("pawnHandle", r.pawn_handle);
    w.field("reverseHandle", r.reverse_handle);
    w.field("slot", r.slot);
    w.key("steamid");
    write_scalar(w, r.steamid);
    w.field("takeover", r.takeover);
    w.field("tick", r.tick);
    w.field("valid", r.valid);
    w.end_object();
  }
  w.end_array();
  w.field("start", start);
  w.field("version", int64_t{1});
  w.end_object();
  return out;
}

}  // namespace dezi::target_report
