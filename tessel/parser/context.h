// Context: the parse state every decoding step updates and every observer reads: classes,
// entities, string tables, game events, file info, baselines, serializers and the ticks.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "tessel/entity/baseline.h"
#include "tessel/entity/class.h"
#include "tessel/entity/container.h"
#include "tessel/entity/field/serializer.h"
#include "tessel/event/game_event_list.h"
#include "tessel/proto/messages/demo_messages.h"
#include "tessel/string_table/string_tables.h"

namespace tessel::parser {

inline constexpr uint32_t kNoTick = 0xFFFFFFFFu;

// A class that has a decoded instance baseline.
struct BaselineEntity {
  std::string class_name;
  int32_t class_id = 0;
};

class Context {
 public:
  using SerializerMap = std::unordered_map<std::string, std::shared_ptr<const entity::Serializer>>;

  // Empty file info (every field absent).
  Context();
  // Takes the file info together with the bytes its text fields borrow from.
  explicit Context(proto::CDemoFileInfo replay_info,
                   std::shared_ptr<const std::vector<uint8_t>> replay_info_bytes = nullptr);
  Context(Context&&) noexcept = default;
  Context& operator=(Context&&) noexcept = default;

  entity::Classes classes;
  entity::Entities entities;
  string_table::StringTables string_tables;
  event::GameEventList game_events;
  proto::CDemoFileInfo replay_info;
  entity::BaselineContainer baselines;
  SerializerMap serializers;
  uint32_t class_id_width = 0;  // set from server info
  uint32_t tick = kNoTick;      // tick of the frame being handled
  uint32_t previous_tick = kNoTick;
  uint32_t net_tick = kNoTick;  // last network tick message
  uint32_t game_build = 0;      // from the server's game directory
  uint32_t full_packet_tick = kNoTick;
  float tick_interval = 1.0f / 64.0f;  // seconds per tick, from server info

  // Fields of the decoded baseline of a class; absent without a decoded baseline or class.
  std::optional<std::vector<entity::EntityField>> baseline_fields(int32_t class_id) const;
  // Classes with a decoded baseline, by class id ascending.
  std::vector<BaselineEntity> baseline_entities() const;

  // Rows "Classes", "Entities", "String Tables", "Tick", "Net Tick", "Game Build".
  std::string display() const;

 private:
  // Keeps the bytes alive that the text fields of `replay_info` view.
  std::shared_ptr<const std::vector<uint8_t>> replay_info_bytes_;
};

}  // namespace tessel::parser
