// The scripted truth of a synthetic demo: schema (serializers, classes, baselines), string
// tables, game events and per-tick entity changes, as plain data a test can compare a parse with.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "tessel/entity/field/field_value.h"
#include "tessel/proto/messages/network_base_messages.h"

namespace vantora::testing {

using tessel::entity::FieldValue;

// One field of a flattened serializer, as the send tables describe it. Empty texts and
// absent numbers are left out of the message (the reader's defaults then apply).
struct FieldSpec {
  std::string name{};        // var_name
  std::string type{};        // var_type text, e.g. "CNetworkUtlVectorBase< CHandle< CBaseEntity > >"
  std::string send_node{};   // name prefix, e.g. "m_skeletonInstance.m_modelState"
  std::string encoder{};     // var_encoder: "coord", "normal", "fixed64", "qangle_precise", ...
  std::optional<int32_t> bit_count{};
  std::optional<float> low_value{};
  std::optional<float> high_value{};
  std::optional<int32_t> encode_flags{};
  std::string serializer{};  // held serializer (tables and pointers); must be declared earlier
  int32_t serializer_version = 0;
  std::vector<std::string> polymorphic_types{};  // serializers a pointer may hold instead
};

struct SerializerSpec {
  std::string name{};
  int32_t version = 0;
  std::vector<FieldSpec> fields{};
};

// One value set by name ("m_iHealth", "m_hMyWeapons.0002", "CBodyComponent.m_cellX").
// `type_index` is the type chosen by a polymorphic pointer (0: the declared serializer).
struct FieldAssign {
  std::string name{};
  FieldValue value{};
  uint32_t type_index = 0;
};

// Sets a variable array: its element count and every element.
std::vector<FieldAssign> array_assign(const std::string& name, const std::vector<FieldValue>& elements);

// A server class: bound to the serializer of the same name, created with `baseline` as its
// instance baseline (absent: no "instancebaseline" entry for the class).
struct ClassSpec {
  int32_t id = 0;
  std::string name{};
  std::optional<std::vector<FieldAssign>> baseline{};
};

enum class EntityOpKind : uint8_t { Create, Update, Delete, Leave };

struct EntityOp {
  EntityOpKind kind = EntityOpKind::Update;
  uint32_t index = 0;
  std::string class_name{};  // Create only
  uint32_t serial = 0;     // Create only (17 bits)
  std::vector<FieldAssign> fields{};  // Create and Update
};

// Game-event key type codes, as scripts declare them.
using tessel::proto::kEventKeyBool, tessel::proto::kEventKeyByte, tessel::proto::kEventKeyFloat,
    tessel::proto::kEventKeyLong, tessel::proto::kEventKeyPlayerController, tessel::proto::kEventKeyPlayerPawn,
    tessel::proto::kEventKeyShort, tessel::proto::kEventKeyString, tessel::proto::kEventKeyUint64;

struct EventKeySpec {
  std::string name{};
  int32_t type = kEventKeyLong;
};

struct EventDescriptorSpec {
  int32_t id = 0;
  std::string name{};
  std::vector<EventKeySpec> keys{};
};

// A value of a game event; written into the field its key's type selects.
using EventValue = std::variant<std::string, float, int32_t, bool, uint64_t>;

struct GameEventSpec {
  std::string name{};                 // a declared descriptor name
  std::vector<EventValue> values{};   // one per declared key, in key order
};

// One string-table entry. `index` -1 means the entry after the previous one.
struct StringEntry {
  std::optional<std::string> key{};
  std::optional<std::vector<uint8_t>> value{};
  int32_t index = -1;
};

struct StringTableSpec {
  std::string name{};
  bool user_data_fixed_size = false;
  int32_t user_data_size = 0;  // bits of every value when fixed
  int32_t flags = 0;
  bool using_varint_bitcounts = true;
  std::vector<StringEntry> entries{};
};

struct StringTableUpdate {
  std::string table{};
  std::vector<StringEntry> entries{};
};

// An inner packet message written as given (user messages, user commands, ...).
struct RawMessage {
  uint32_t type = 0;
  std::vector<uint8_t> payload{};
};

// A whole demo frame written as given (console commands, user commands, custom data, ...).
struct RawFrame {
  uint32_t command = 0;  // 0..19, without the compression bit
  std::vector<uint8_t> payload{};
};

struct TickScript {
  uint32_t tick = 0;
  std::vector<StringTableUpdate> string_updates{};
  std::vector<EntityOp> entities{};
  std::vector<GameEventSpec> events{};
  std::vector<RawMessage> messages{};
  std::vector<RawFrame> frames{};  // written after the tick's packet
  bool full_packet = false;  // a full packet (string tables and every entity) after the packet
};

struct DemoHeaderSpec {
  std::string map_name = "de_vantora";
  std::string server_name = "Vantora synthetic server";
  std::string client_name = "SourceTV Demo";
  std::string game_directory = "csgo";
  int32_t build_num = 10498;
  std::string demo_version_name = "valve_demo_2";
  std::optional<std::vector<int32_t>> round_start_ticks{};  // file info's CS game info
};

struct ServerSpec {
  float tick_interval = 1.0f / 64.0f;
  int32_t max_classes = 0;  // 0: the number of classes
  int32_t max_clients = 10;
  int32_t game_build = 10498;  // written into game_dir as ".../unknown<build>/"
};

// What the builder has written so far; handed to tick generators so they can stop at a size.
struct BuildProgress {
  uint64_t bytes_written = 0;
  uint64_t ticks_written = 0;
};

struct DemoScript {
  DemoHeaderSpec header{};
  ServerSpec server{};
  std::vector<SerializerSpec> serializers{};  // in registration order (held ones first)
  std::vector<ClassSpec> classes{};           // by ascending id from 0
  std::vector<StringTableSpec> string_tables{};  // besides "instancebaseline", which the builder makes
  std::vector<EventDescriptorSpec> events{};
  std::vector<TickScript> ticks{};            // written in this order (recordings ascend)
  // Optional source of further ticks after `ticks`; returns false when done. Lets a
  // benchmark demo of hundreds of megabytes be written without holding its ticks.
  std::function<bool(const BuildProgress&, TickScript&)> tick_generator;

  const ClassSpec* class_by_name(std::string_view name) const;
  const EventDescriptorSpec* event_by_name(std::string_view name) const;
};

}  // namespace vantora::testing
