// Send tables: the flattened-serializer message inside a CDemoSendTables frame read by the demo
// library, and every serializer's compact field table derived from it, with a decoder per
// value, prop ids from the prop controller and the quantized-float parameter table.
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
#include "kestrix/parser/second_pass/fields/decoder.h"
#include "kestrix/parser/second_pass/fields/field_nodes.h"
#include "tessel/entity/field/serializer_flattening.h"

namespace kestrix::first_pass {

// The request's part of the send tables, as the first pass's settings give it, and the tick
// interval of the demo; the prop controller of a request may append to the two name lists
// (computed props that need more fields).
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

// What the send tables give every request alike: the tables and ids do not depend on the
// props a request wants.
struct SendTablesResult {
  // By serializer name (the last entry of a name), annotated and ready for the update loop.
  std::unordered_map<std::string, second_pass::ClassNodes> serializers;
  second_pass::QuantizedFloatTable quantized_floats;
  // The walk of the tables without a request; request_prop_controller makes a request's.
  PropController registry;
};

// Reads `send_tables_data` (a length varint, then the message). Errors: NoSendTableMessage
// (absent data), FailedByteRead (fewer bytes than announced), MalformedMessage (a decode
// error, a symbol or field index outside the message, a type text without a base name, a
// child serializer not defined before its first use, a vector type without element type, a
// prop path over seven components). Simulation times decode with `tick_interval`.
Result<SendTablesResult> parse_send_tables(const std::optional<std::vector<uint8_t>>& send_tables_data,
                                           float tick_interval);

// The prop controller of the request `settings` over the walked `registry`: a wanted name that
// asks for velocity adds the position props X, Y and Z to the wanted and the added names.
PropController request_prop_controller(const PropController& registry, SendTableSettings& settings);

// Whether a serializer's fields are walked by the prop controller (its name contains one
// of the words of the interesting classes).
bool is_walked_serializer(std::string_view name);

}  // namespace kestrix::first_pass
