#include "kestrix/parser/first_pass/sendtables.h"

#include <algorithm>

#include "kestrix/parser/first_pass/decoder_choice.h"
#include "kestrix/parser/first_pass/read_bits.h"
#include "tessel/proto/messages/server_messages.h"
#include "tessel/proto/wire/decoder.h"

namespace kestrix::first_pass {

using second_pass::Decoder;
using second_pass::DecoderKind;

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
  f.decoder = {DecoderKind::UnsignedDecoder, 0};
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

enum class FieldCategory : uint8_t { Pointer, Vector, Array, Value };

// One entry of the flat field list, built once before any serializer.
struct FlatFieldRecord {
  std::string var_name;
  std::string var_type;
  std::string send_node;
  std::optional<std::string> serializer_name;
  std::vector<std::string> polymorphic_names;
  tessel::entity::FieldType field_type;
  int32_t count = 0;
  Decoder decoder;
  FieldCategory category = FieldCategory::Value;
  std::optional<SendTableField> built;
};

bool is_component_base(std::string_view base) {
  return base == "CBodyComponent" || base == "CLightComponent" || base == "CRenderComponent" ||
         base == "CPlayerLocalData" || base == "CPhysicsComponent";
}

class SymbolTable {
 public:
  explicit SymbolTable(const std::vector<tessel::proto::wire::ProtoBytes>& symbols) : symbols_(symbols) {}
  // The symbol at an index (absent counts as 0); MalformedMessage outside the table.
  Result<std::string> at(std::optional<int32_t> index) const {
    const int32_t i = index.value_or(0);
    if (i < 0 || static_cast<size_t>(i) >= symbols_.size()) return DemoParserError(ErrorKind::MalformedMessage);
    return symbols_[static_cast<size_t>(i)].str();
  }

 private:
  const std::vector<tessel::proto::wire::ProtoBytes>& symbols_;
};

Result<FlatFieldRecord> flat_record(const tessel::proto::ProtoFlattenedSerializerFieldT& field,
                                    const SymbolTable& symbols, second_pass::QuantizedFloatTable& table) {
  FlatFieldRecord r;
  KESTRIX_ASSIGN_OR_RETURN(r.var_type, symbols.at(field.var_type_sym));
  KESTRIX_ASSIGN_OR_RETURN(r.field_type, parse_field_type(r.var_type));
  if (field.field_serializer_name_sym) {
    KESTRIX_ASSIGN_OR_RETURN(std::string child, symbols.at(field.field_serializer_name_sym));
    r.serializer_name = std::move(child);
  }
  DecoderChoiceInput input;
  if (field.var_encoder_sym) {
    KESTRIX_ASSIGN_OR_RETURN(input.encoder, symbols.at(field.var_encoder_sym));
  }
  KESTRIX_ASSIGN_OR_RETURN(r.var_name, symbols.at(field.var_name_sym));
  KESTRIX_ASSIGN_OR_RETURN(r.send_node, symbols.at(field.send_node_sym));
  for (const auto& poly : field.polymorphic_types) {
    KESTRIX_ASSIGN_OR_RETURN(std::string name, symbols.at(poly.polymorphic_field_serializer_name_sym));
    r.polymorphic_names.push_back(std::move(name));
  }

  const tessel::entity::FieldType& t = r.field_type;
  r.count = t.count;
  if (t.pointer || is_component_base(t.base)) {
    r.category = FieldCategory::Pointer;
  } else if (r.serializer_name || t.base == "CUtlVector" || t.base == "CNetworkUtlVectorBase") {
    r.category = FieldCategory::Vector;
  } else if (t.count != 0 && t.base != "char") {
    r.category = FieldCategory::Array;
  }

  input.var_name = r.var_name;
  input.field_type = r.field_type;
  input.bit_count = field.bit_count.value_or(0);
  input.encode_flags = field.encode_flags.value_or(0);
  input.low_value = field.low_value.value_or(0.0f);
  input.high_value = field.high_value.value_or(0.0f);
  r.decoder = choose_decoder(input, table);
  return r;
}

using SerializerMap = std::unordered_map<std::string, SendTableSerializer>;

Result<SendTableField> build_node(const FlatFieldRecord& r, const SerializerMap& serializers) {
  SendTableField node;
  if (r.serializer_name) {
    auto it = serializers.find(*r.serializer_name);
    if (it == serializers.end()) return DemoParserError(ErrorKind::MalformedMessage);
    if (r.category == FieldCategory::Pointer) {
      node.kind = SendTableFieldKind::Pointer;
      // A pointer that may hold one of several types carries a type index after its
      // presence bit, as the game-mode rules pointer does: both read presence + ubitvar.
      const bool typed = it->first == "CCSGameModeRules" || !r.polymorphic_names.empty();
      node.decoder = {typed ? DecoderKind::GameModeRulesDecoder : DecoderKind::BooleanDecoder, 0};
      for (const std::string& name : r.polymorphic_names) {
        auto poly = serializers.find(name);
        if (poly == serializers.end()) return DemoParserError(ErrorKind::MalformedMessage);
        node.polymorphic_types.push_back(poly->second);
      }
    } else {
      node.kind = SendTableFieldKind::Serializer;
    }
    node.serializer.push_back(it->second);
  } else {
    node = make_value_field(r.var_name, r.decoder);
  }
  if (r.category == FieldCategory::Vector) return make_vector_field(r.var_name, r.send_node, std::move(node));
  if (r.category == FieldCategory::Array) {
    SendTableField array;
    array.kind = SendTableFieldKind::Array;
    array.length = r.count;
    array.element.push_back(std::move(node));
    return array;
  }
  return node;
}

void add_velocity_props(SendTableSettings& s) {
  for (const char* axis : {"X", "Y", "Z"}) {
    if (std::find(s.wanted_prop_names.begin(), s.wanted_prop_names.end(), axis) != s.wanted_prop_names.end()) continue;
    s.wanted_prop_names.emplace_back(axis);
    s.added_prop_names.emplace_back(axis);
  }
}

}  // namespace

Result<SendTablesResult> parse_send_tables(const std::optional<std::vector<uint8_t>>& send_tables_data,
                                           SendTableSettings& settings) {
  if (!send_tables_data) return DemoParserError(ErrorKind::NoSendTableMessage);
  tessel::stream::SliceReader reader(*send_tables_data);
  const uint32_t length = reader.read_var_u32();
  const uint64_t left = reader.bits_remaining() / 8;
  if (left < length) return DemoParserError::failed_byte_read(left, length);
  const std::span<const uint8_t> body =
      std::span<const uint8_t>(*send_tables_data).subspan(send_tables_data->size() - left, length);

  tessel::proto::CSvcMsgFlattenedSerializer message;
  if (!tessel::proto::decode(body, message).has_value()) return DemoParserError(ErrorKind::MalformedMessage);

  const bool velocity = std::any_of(settings.wanted_prop_names.begin(), settings.wanted_prop_names.end(),
                                    [](const std::string& n) { return n.find("velo") != std::string::npos; });
  if (velocity) add_velocity_props(settings);

  SendTablesResult result{{}, {},
                          PropController(settings.wanted_prop_names, settings.other_prop_names,
                                         settings.prop_state_map, settings.name_map, velocity,
                                         settings.events_wanted, settings.grenade_flag_a, settings.grenade_flag_b)};

  const SymbolTable symbols(message.symbols);
  std::vector<FlatFieldRecord> flat;
  flat.reserve(message.fields.size());
  for (const auto& field : message.fields) {
    KESTRIX_ASSIGN_OR_RETURN(FlatFieldRecord record, flat_record(field, symbols, result.quantized_floats));
    flat.push_back(std::move(record));
  }

  std::vector<uint32_t> path;
  for (const auto& proto_serializer : message.serializers) {
    SendTableSerializer serializer;
    KESTRIX_ASSIGN_OR_RETURN(serializer.name, symbols.at(proto_serializer.serializer_name_sym));
    serializer.fields.resize(proto_serializer.fields_index.size());
    for (size_t slot = 0; slot < proto_serializer.fields_index.size(); ++slot) {
      const int32_t k = proto_serializer.fields_index[slot];
      if (k < 0 || static_cast<size_t>(k) >= flat.size()) continue;
      FlatFieldRecord& record = flat[static_cast<size_t>(k)];
      if (!record.built) {
        KESTRIX_ASSIGN_OR_RETURN(SendTableField node, build_node(record, result.serializers));
        record.built = std::move(node);
      }
      serializer.fields[slot] = *record.built;
    }
    if (is_walked_serializer(serializer.name)) {
      path.clear();
      KESTRIX_TRY(result.prop_controller.walk_serializer_fields(serializer.fields, serializer.name, path));
    }
    std::string name = serializer.name;
    result.serializers.insert_or_assign(std::move(name), std::move(serializer));
  }
  result.prop_controller.register_custom_props();
  return result;
}

}  // namespace kestrix::first_pass
