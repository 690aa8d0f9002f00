#include "kestrix/parser/first_pass/sendtables.h"

#include <algorithm>

#include "tessel/proto/messages/server_messages.h"
#include "tessel/proto/wire/decoder.h"

namespace kestrix::first_pass {

bool is_walked_serializer(std::string_view name) {
  static constexpr std::string_view kWords[] = {"Player", "Controller", "Team", "Weapon", "AK",   "cell",
                                                "vec",    "Projectile", "Knife", "CDEagle", "Rules", "C4",
                                                "Grenade", "Flash",     "Molo",  "Inc",     "Infer"};
  return std::any_of(std::begin(kWords), std::end(kWords),
                     [&](std::string_view w) { return name.find(w) != std::string_view::npos; });
}

namespace {

void add_velocity_props(SendTableSettings& s) {
  for (const char* axis : {"X", "Y", "Z"}) {
    if (std::find(s.wanted_prop_names.begin(), s.wanted_prop_names.end(), axis) != s.wanted_prop_names.end()) continue;
    s.wanted_prop_names.emplace_back(axis);
    s.added_prop_names.emplace_back(axis);
  }
}

}  // namespace

Result<SendTablesResult> parse_send_tables(const std::optional<std::vector<uint8_t>>& send_tables_data,
                                           float tick_interval) {
  if (!send_tables_data) return DemoParserError(ErrorKind::NoSendTableMessage);
  tessel::stream::SliceReader reader(*send_tables_data);
  const uint32_t length = reader.read_var_u32();
  const uint64_t left = reader.bits_remaining() / 8;
  if (left < length) return DemoParserError::failed_byte_read(left, length);
  const std::span<const uint8_t> body =
      std::span<const uint8_t>(*send_tables_data).subspan(send_tables_data->size() - left, length);

  tessel::proto::CSvcMsgFlattenedSerializer message;
  if (!tessel::proto::decode(body, message).has_value()) return DemoParserError(ErrorKind::MalformedMessage);

  SendTablesResult result;

  // The demo library's flattening; what it builds as if it held nothing (a held serializer
  // not defined before its first use) and a type text with no base name are malformed here.
  tessel::entity::SerializerRegistry registry;
  auto flattened = tessel::entity::flatten_serializers(message, registry, tessel::entity::DecoderContext{tick_interval});
  if (!flattened.has_value() || !flattened->unregistered_held.empty())
    return DemoParserError(ErrorKind::MalformedMessage);
  for (const auto& type : flattened->types)
    if (type->base.empty()) return DemoParserError(ErrorKind::MalformedMessage);
  // The tables keep the schema alive: the nodes point into it.
  auto schema = std::make_shared<const tessel::entity::FlattenedSerializers>(std::move(*flattened));

  // In message order: a serializer's table copies the tables of the children it holds as they
  // were kept, walked or not, and a walked one then gets its own annotations on top.
  second_pass::ClassNodesBuilder tables(schema, result.quantized_floats);
  const auto& entries = schema->serializers;
  std::unordered_map<std::string_view, size_t> last_entry;
  for (size_t i = 0; i < entries.size(); ++i) {
    const std::string& name = entries[i].first;
    second_pass::ClassNodes table = tables.build(i);
    if (is_walked_serializer(name)) VANTORA_TRY(result.registry.walk_serializer_fields(table, name));
    tables.keep(i, std::move(table));
    last_entry.insert_or_assign(name, i);
  }
  for (const auto& [name, entry] : last_entry) result.serializers.emplace(std::string(name), tables.take(entry));
  return result;
}

PropController request_prop_controller(const PropController& registry, SendTableSettings& settings) {
  const bool velocity = std::any_of(settings.wanted_prop_names.begin(), settings.wanted_prop_names.end(),
                                    [](const std::string& n) { return n.find("velo") != std::string::npos; });
  if (velocity) add_velocity_props(settings);
  return registry.with_request(settings.wanted_prop_names, settings.other_prop_names, settings.prop_state_map,
                               settings.name_map, velocity, settings.events_wanted, settings.grenade_flag_a,
                               settings.grenade_flag_b);
}

}  // namespace kestrix::first_pass
