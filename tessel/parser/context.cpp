/*
 * Holds the read-only queries on the parse state. They report what the decoding steps have stored
 * and start no decoding themselves. Both baseline queries need a decoded state and a class id that
 * the class list covers, so a state whose class is unknown appears in neither.
 */
#include "tessel/parser/context.h"

#include <algorithm>

#include "tessel/entity/text_table.h"

namespace tessel::parser {

Context::Context() = default;

Context::Context(proto::CDemoFileInfo info, std::shared_ptr<const std::vector<uint8_t>> replay_info_bytes)
    : replay_info(std::move(info)), replay_info_bytes_(std::move(replay_info_bytes)) {}

std::optional<std::vector<entity::EntityField>> Context::baseline_fields(int32_t class_id) const {
  // Guards the index into classes_by_id() below: with 10 classes, ids 0 to 9 pass and 10 yields
  // nullopt.
  if (class_id < 0 || static_cast<size_t>(class_id) >= classes.size()) return std::nullopt;
  auto it = baselines.states.find(class_id);
  if (it == baselines.states.end()) return std::nullopt;
  const auto& cls = classes.classes_by_id()[static_cast<size_t>(class_id)];
  return entity::list_fields(*cls->serializer, it->second);
}

std::vector<BaselineEntity> Context::baseline_entities() const {
  std::vector<BaselineEntity> out;
  for (const auto& [class_id, state] : baselines.states) {
    (void)state;
    if (class_id < 0 || static_cast<size_t>(class_id) >= classes.size()) continue;
    out.push_back(BaselineEntity{classes.classes_by_id()[static_cast<size_t>(class_id)]->name, class_id});
  }
  // Makes the result independent of the order in which the container iterates.
  std::sort(out.begin(), out.end(), [](const auto& a, const auto& b) { return a.class_id < b.class_id; });
  return out;
}

std::string Context::display() const {
  size_t occupied = 0;
  for (const auto& e : entities.iter()) {
    (void)e;
    ++occupied;
  }
  entity::TextTable table;
  table.add_row({"Classes", std::to_string(classes.size())});
  table.add_row({"Entities", std::to_string(occupied)});
  table.add_row({"String Tables", std::to_string(string_tables.size())});
  // Until a tick has been set, this row and the net tick row show kNoTick as 4294967295.
  table.add_row({"Tick", std::to_string(tick)});
  table.add_row({"Net Tick", std::to_string(net_tick)});
  table.add_row({"Game Build", std::to_string(game_build)});
  return table.render();
}

}  // namespace tessel::parser
