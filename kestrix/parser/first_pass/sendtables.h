// Send tables: the flattened-serializer message inside a CDemoSendTables frame turned into
// serializer trees, with a decoder per value leaf, prop ids from the prop controller and the
// quantized-float parameter table.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

#include "kestrix/parser/demo_parser_error.h"
#include "kestrix/parser/first_pass/prop_controller.h"
#include "kestrix/parser/first_pass/send_table_tree.h"
#include "kestrix/parser/second_pass/decoder.h"
#include "tessel/entity/field/serializer_flattening.h"

namespace kestrix::first_pass {

// What the send-table reader takes from the first pass's state; it may append to the two
// name lists (computed props that need more fields).
struct SendTableSettings {
  std::vector<std::string> wanted_prop_names;
  std::vector<std::string> added_prop_names;
  std::vector<std::string> other_prop_names;
  std::map<std::string, std::string> name_map;
  std::map<std::string, second_pass::Variant> prop_state_map;
  bool events_wanted = false;  // the settings' event-name list is not empty
  bool grenade_flag_a = false;
  bool grenade_flag_b = false;
  // Seconds per server tick from the server info: simulation times count such ticks.
  float tick_interval = 1.0f / 64.0f;
};

struct SendTablesResult {
  std::unordered_map<std::string, SendTableSerializer> serializers;
  // The demo library's serializers the trees were made from.
  std::shared_ptr<const tessel::entity::FlattenedSerializers> schema;
  second_pass::QuantizedFloatTable quantized_floats;
  PropController prop_controller;
};

// Reads `send_tables_data` (a length varint, then the message). Errors: NoSendTableMessage
// (absent data), FailedByteRead (fewer bytes than announced), MalformedMessage (a decode
// error, a symbol or field index outside the message, a type text without a base name, a
// child serializer not defined before its first use, a vector type without element type, a
// prop path over seven components).
Result<SendTablesResult> parse_send_tables(const std::optional<std::vector<uint8_t>>& send_tables_data,
                                           SendTableSettings& settings);

// Whether a serializer's fields are walked by the prop controller (its name contains one
// of the words of the interesting classes).
bool is_walked_serializer(std::string_view name);

}  // namespace kestrix::first_pass
