#include "tests/support/demo_builder/schema_encoder.h"

#include <unordered_map>

#include "tessel/entity/field/field_type.h"
#include "tessel/proto/messages/demo_messages.h"
#include "tessel/proto/messages/server_messages.h"
#include "tessel/proto/wire/encoder.h"
#include "tessel/stream/writer/var_int.h"

namespace vantora::testing {
namespace {

namespace proto = tessel::proto;
using tessel::ParserError;
using tessel::entity::Field;
using tessel::entity::FieldDecoder;
using tessel::entity::FieldDecoderKind;
using tessel::entity::FieldModel;
using tessel::entity::FieldType;
using tessel::entity::Serializer;

bool is_vector_base(std::string_view base) {
  return base == "CUtlVector" || base == "CNetworkUtlVectorBase" || base == "CUtlVectorEmbeddedNetworkVar";
}

// Identity of a field entry: two specs with the same text share one entry, as the game's
// tables share base-class fields between serializers.
std::string field_key(const FieldSpec& f) {
  std::string key = f.name + '\x1f' + f.type + '\x1f' + f.send_node + '\x1f' + f.encoder + '\x1f' + f.serializer;
  auto num = [&key](auto v) { key += '\x1f' + (v ? std::to_string(*v) : std::string("-")); };
  num(f.bit_count);
  num(f.low_value);
  num(f.high_value);
  num(f.encode_flags);
  key += '\x1f' + std::to_string(f.serializer_version);
  for (const auto& p : f.polymorphic_types) key += '\x1e' + p;
  return key;
}

class SchemaEncoder {
 public:
  explicit SchemaEncoder(float tick_interval) : context_{tick_interval} {}

  tessel::Status add(const SerializerSpec& spec) {
    proto::ProtoFlattenedSerializerT entry;
    entry.serializer_name_sym = symbol(spec.name);
    entry.serializer_version = spec.version;
    auto serializer = std::make_shared<Serializer>();
    for (const FieldSpec& f : spec.fields) {
      const std::string key = field_key(f);
      auto it = field_index_.find(key);
      if (it == field_index_.end()) {
        TESSEL_ASSIGN_OR_RETURN(auto built, build_field(f));
        message_.fields.push_back(describe(f));
        fields_.push_back(std::move(built));
        it = field_index_.emplace(key, static_cast<int32_t>(fields_.size() - 1)).first;
      }
      entry.fields_index.push_back(it->second);
      serializer->fields.push_back(fields_[static_cast<size_t>(it->second)]);
    }
    message_.serializers.push_back(std::move(entry));
    out_.serializers.insert_or_assign(spec.name, std::shared_ptr<const Serializer>(std::move(serializer)));
    return tessel::ok();
  }

  EncodedSchema finish() {
    std::vector<uint8_t> body = tessel::proto::encode(message_);
    std::vector<uint8_t> data;
    tessel::stream::write_var_u32_to_buf(data, body.size());
    data.insert(data.end(), body.begin(), body.end());
    tessel::proto::CDemoSendTables tables;
    tables.data = std::string(data.begin(), data.end());
    out_.send_tables = tessel::proto::encode(tables);
    out_.field_entries = fields_.size();
    out_.symbols = message_.symbols.size();
    return std::move(out_);
  }

 private:
  using proto_field = tessel::proto::ProtoFlattenedSerializerFieldT;

  int32_t symbol(const std::string& text) {
    auto [it, inserted] = symbol_index_.emplace(text, static_cast<int32_t>(message_.symbols.size()));
    if (inserted) message_.symbols.emplace_back(text);
    return it->second;
  }

  proto_field describe(const FieldSpec& f) {
    proto_field p;
    p.var_type_sym = symbol(f.type);
    p.var_name_sym = symbol(f.name);
    p.bit_count = f.bit_count;
    p.low_value = f.low_value;
    p.high_value = f.high_value;
    p.encode_flags = f.encode_flags;
    if (!f.serializer.empty()) {
      p.field_serializer_name_sym = symbol(f.serializer);
      p.field_serializer_version = f.serializer_version;
    }
    if (!f.send_node.empty()) p.send_node_sym = symbol(f.send_node);
    if (!f.encoder.empty()) p.var_encoder_sym = symbol(f.encoder);
    for (const auto& type : f.polymorphic_types) {
      tessel::proto::ProtoFlattenedSerializerFieldTPolymorphicFieldT poly;
      poly.polymorphic_field_serializer_name_sym = symbol(type);
      poly.polymorphic_field_serializer_version = 0;
      p.polymorphic_types.push_back(std::move(poly));
    }
    return p;
  }

  const std::shared_ptr<const Serializer>* registered(const std::string& name) const {
    auto it = out_.serializers.find(name);
    return it == out_.serializers.end() ? nullptr : &it->second;
  }

  // The field as a reader of these tables builds it (model and decoder from the type text,
  // the held serializer and the name rules of simtime fields and the game-mode rules pointer).
  tessel::Result<std::shared_ptr<const Field>> build_field(const FieldSpec& f) {
    auto& type = types_[f.type];
    if (!type) type = std::make_shared<const FieldType>(FieldType::parse(f.type));
    auto field = std::make_shared<Field>();
    field->var_name = f.name;
    field->field_type = type;
    if (!f.send_node.empty() && f.send_node != "(root)") field->send_node = std::make_shared<const std::string>(f.send_node);

    tessel::entity::FieldProperties props;
    props.bit_count = static_cast<uint32_t>(f.bit_count.value_or(0));
    props.low_value = f.low_value.value_or(0.0f);
    props.high_value = f.high_value.value_or(0.0f);
    props.encode_flags = static_cast<uint32_t>(f.encode_flags.value_or(0));
    if (f.name == "m_flAnimTime" || f.name == "m_flSimulationTime") {
      props.var_encoder = tessel::entity::VarEncoder::Simtime;
    } else if (f.name == "m_flRuneTime") {
      props.var_encoder = tessel::entity::VarEncoder::Runetime;
    } else {
      props.var_encoder = tessel::entity::var_encoder_from_name(f.encoder);
    }

    const auto* held = f.serializer.empty() ? nullptr : registered(f.serializer);
    if (!f.serializer.empty() && held == nullptr)
      return ParserError::io("demo script: serializer " + f.serializer + " used by " + f.name + " before it is declared");
    if (held != nullptr) {
      field->model = type->pointer ? FieldModel::fixed_table(*held) : FieldModel::variable_table(*held);
    } else if (is_vector_base(type->base)) {
      if (!type->generic) return ParserError::io("demo script: vector type without element type: " + f.type);
      field->model = FieldModel::variable_array(FieldDecoder::from_field(type->generic->base, props, context_));
    } else if (type->count > 0 && type->base != "char") {
      field->model = FieldModel::fixed_array();
    } else {
      field->model = FieldModel::simple();
    }
    switch (field->model.kind) {
      case tessel::entity::FieldModelKind::Simple:
      case tessel::entity::FieldModelKind::FixedArray:
        field->decoder = FieldDecoder::from_field(type->base, props, context_);
        break;
      case tessel::entity::FieldModelKind::VariableArray:
      case tessel::entity::FieldModelKind::VariableTable:
        field->decoder = FieldDecoder(FieldDecoderKind::VarUnsigned32);
        break;
      case tessel::entity::FieldModelKind::FixedTable:
        field->decoder = FieldDecoder(FieldDecoderKind::BoolBit);
        for (const auto& name : f.polymorphic_types) {
          const auto* poly = registered(name);
          if (poly == nullptr) return ParserError::io("demo script: polymorphic type " + name + " is not declared");
          field->polymorphic_types.push_back(*poly);
        }
        break;
    }
    // The game-mode rules pointer without listed types carries a flag and a dropped ubitvar.
    if (f.name == "m_pGameModeRules" && !field->is_polymorphic_pointer())
      field->decoder = FieldDecoder(FieldDecoderKind::PointerFlag);
    return std::shared_ptr<const Field>(std::move(field));
  }

  tessel::entity::DecoderContext context_;
  tessel::proto::CSvcMsgFlattenedSerializer message_;
  std::unordered_map<std::string, int32_t> symbol_index_;
  std::unordered_map<std::string, int32_t> field_index_;
  std::unordered_map<std::string, std::shared_ptr<const FieldType>> types_;
  std::vector<std::shared_ptr<const Field>> fields_;
  EncodedSchema out_;
};

}  // namespace

tessel::Result<EncodedSchema> encode_schema(const std::vector<SerializerSpec>& serializers, float tick_interval) {
  SchemaEncoder encoder(tick_interval);
  for (const SerializerSpec& spec : serializers) TESSEL_TRY(encoder.add(spec));
  return encoder.finish();
}

}  // namespace vantora::testing
