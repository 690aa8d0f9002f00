#include "kestrix/parser/first_pass/sendtables.h"

#include <algorithm>

#include "tessel/proto/messages/server_messages.h"
#include "tessel/proto/wire/decoder.h"

namespace kestrix::first_pass {

using second_pass::Decoder;

SendTableField make_value_field(const std::string& var_name, Decoder decoder) {
  SendTableField f;
  f.kind = SendTableFieldKind::Value;
  f.name = var_name;
  f.full_name = var_name;
  f.field_info.decoder = decoder;
  return f;
}

SendTableField make_vector_field(const std::string& var_name, const std::string& send_node, SendTableField element) {
  SendTableField f;
  f.kind = SendTableFieldKind::Vector;
  f.name = var_name;
  f.send_node = send_node;
  f.decoder = second_pass::unsigned_decoder();
  f.element.push_back(std::move(element));
  return f;
}

bool is_walked_serializer(std::string_view name) {
  static constexpr std::string_view kWords[] = {"Player", "Controller", "Team", "Weapon", "AK",   "cell",
                                                "vec",    "Projectile", "Knife", "CDEagle", "Rules", "C4",
                                                "Grenade", "Flash",     "Molo",  "Inc",     "Infer"};
  return std::any_of(std::begin(kWords), std::end(kWords),
                     [&](std::string_view w) { return name.find(w) != std::string_view::npos; });
}

namespace {

using tessel::entity::Field;
using tessel::entity::FieldModelKind;
using tessel::entity::Serializer;

// The demo library's serializers turned into the module's trees: each serializer a copy of
// its fields with a copy of every child it reaches, as the prop controller walks them.
class TreeBuilder {
 public:
  TreeBuilder(const tessel::entity::FlattenedSerializers& schema, second_pass::QuantizedFloatTable& table) {
    // Names and parameter numbers in flat-field order, listed fields or not.
    decoders_.reserve(schema.value_decoders.size());
    for (const auto& value : schema.value_decoders) decoders_.push_back(second_pass::describe_decoder(value, &table));
    for (size_t i = 0; i < schema.fields.size(); ++i)
      if (schema.fields[i]) index_of_.emplace(schema.fields[i].get(), i);
  }

  SendTableSerializer serializer(const std::string& name, const Serializer& core) {
    SendTableSerializer out;
    out.name = name;
    out.fields.reserve(core.fields.size());
    for (const auto& field : core.fields) out.fields.push_back(node_of(*field));
    return out;
  }
  // The walked copy of a serializer, for the parents built after it.
  void keep(const Serializer* core, const SendTableSerializer& walked) { walked_.insert_or_assign(core, walked); }

 private:
  // A field's node, built the first time a serializer lists it, with the copies of its
  // children as they stood then.
  const SendTableField& node_of(const Field& f) {
    auto it = built_.find(&f);
    if (it == built_.end()) it = built_.emplace(&f, build(f)).first;
    return it->second;
  }

  SendTableSerializer child(const std::shared_ptr<const Serializer>& core) const {
    auto it = walked_.find(core.get());
    return it == walked_.end() ? SendTableSerializer{} : it->second;
  }

  SendTableField build(const Field& f) {
    const second_pass::Decoder& decoder = decoders_[index_of_.at(&f)];
    const std::string send_node = f.send_node ? *f.send_node : std::string();
    switch (f.model.kind) {
      case FieldModelKind::Simple: return make_value_field(f.var_name, decoder);
      case FieldModelKind::FixedArray: {
        SendTableField array;
        array.kind = SendTableFieldKind::Array;
        array.length = f.field_type->count;
        array.element.push_back(make_value_field(f.var_name, decoder));
        return array;
      }
      case FieldModelKind::VariableArray:
        return make_vector_field(f.var_name, send_node, make_value_field(f.var_name, decoder));
      case FieldModelKind::VariableTable: {
        SendTableField element;
        element.kind = SendTableFieldKind::Serializer;
        element.serializer.push_back(child(f.model.serializer));
        return make_vector_field(f.var_name, send_node, std::move(element));
      }
      case FieldModelKind::FixedTable: {
        SendTableField pointer;
        pointer.kind = SendTableFieldKind::Pointer;
        // A pointer that may hold one of several types carries a type index after its
        // presence bit, as the game-mode rules pointer does: both read presence + ubitvar.
        const bool typed = f.is_polymorphic_pointer() || f.decoder.kind() == tessel::entity::FieldDecoderKind::PointerFlag;
        pointer.decoder = second_pass::describe_decoder(
            tessel::entity::FieldDecoder(typed ? tessel::entity::FieldDecoderKind::PointerFlag
                                               : tessel::entity::FieldDecoderKind::BoolBit),
            nullptr);
        pointer.serializer.push_back(child(f.model.serializer));
        for (const auto& type : f.polymorphic_types) pointer.polymorphic_types.push_back(child(type));
        return pointer;
      }
    }
    return {};
  }

  std::vector<second_pass::Decoder> decoders_;
  std::unordered_map<const Field*, size_t> index_of_;
  std::unordered_map<const Field*, SendTableField> built_;
  std::unordered_map<const Serializer*, SendTableSerializer> walked_;
};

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
  result.schema = std::make_shared<const tessel::entity::FlattenedSerializers>(std::move(*flattened));

  TreeBuilder trees(*result.schema, result.quantized_floats);
  std::vector<uint32_t> path;
  for (const auto& [name, core] : result.schema->serializers) {
    SendTableSerializer serializer = trees.serializer(name, *core);
    if (is_walked_serializer(serializer.name)) {
      path.clear();
      VANTORA_TRY(result.registry.walk_serializer_fields(serializer.fields, serializer.name, path));
    }
    trees.keep(core.get(), serializer);
    result.serializers.insert_or_assign(name, std::move(serializer));
  }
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
