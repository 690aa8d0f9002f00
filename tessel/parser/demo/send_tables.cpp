// Send tables (demo command 4) into the serializer registry, and class info (command 5) into
// the class list, each class bound to the serializer of its name.
#include <string>
#include <unordered_map>

#include "tessel/parser/demo/send_table_rules.h"
#include "tessel/parser/parser.h"
#include "tessel/proto/messages/demo_messages.h"
#include "tessel/proto/messages/server_messages.h"
#include "tessel/proto/wire/decoder.h"
#include "tessel/stream/reader/slice_reader.h"

namespace tessel::parser {
namespace {

using entity::Field;
using entity::FieldDecoder;
using entity::FieldDecoderKind;
using entity::FieldModel;
using entity::FieldType;
using entity::Serializer;

// Working tables of one send-tables message.
class SerializerBuilder {
 public:
  SerializerBuilder(const proto::CSvcMsgFlattenedSerializer& message, Context& context)
      : message_(message), context_(context), decoder_context_{context.tick_interval} {
    fields_.reserve(message.fields.size());
  }

  Status build_all() {
    for (const auto& entry : message_.serializers) {
      TESSEL_ASSIGN_OR_RETURN(std::string_view name, symbol_or_empty(entry.serializer_name_sym));
      auto serializer = std::make_shared<Serializer>();
      serializer->fields.reserve(entry.fields_index.size());
      for (int32_t index : entry.fields_index) {
        TESSEL_ASSIGN_OR_RETURN(std::shared_ptr<const Field> field, field_at(index, name));
        serializer->fields.push_back(std::move(field));
      }
      context_.serializers.insert_or_assign(std::string(name),
                                            std::shared_ptr<const Serializer>(std::move(serializer)));
    }
    return ok();
  }

 private:
  static ParserError malformed(const std::string& what) { return ParserError::io("malformed send tables: " + what); }

  Result<std::string_view> symbol(int32_t sym) const {
    if (sym < 0 || static_cast<size_t>(sym) >= message_.symbols.size())
      return malformed("symbol index " + std::to_string(sym) + " out of range");
    return message_.symbols[static_cast<size_t>(sym)].view();
  }
  Result<std::string_view> symbol_or_empty(const std::optional<int32_t>& sym) const {
    if (!sym) return std::string_view();
    return symbol(*sym);
  }

  const std::shared_ptr<const Serializer>* registered(std::string_view name) const {
    auto it = context_.serializers.find(std::string(name));
    return it == context_.serializers.end() ? nullptr : &it->second;
  }

  // The shared field of index i, built the first time the index occurs.
  Result<std::shared_ptr<const Field>> field_at(int32_t index, std::string_view serializer_name) {
    if (index < 0 || static_cast<size_t>(index) >= message_.fields.size())
      return malformed("field index " + std::to_string(index) + " out of range");
    const size_t i = static_cast<size_t>(index);
    if (i < fields_.size()) return fields_[i];
    // Indexes first occur in ascending order; a gap would leave the table misaligned.
    if (i != fields_.size()) return malformed("field index " + std::to_string(index) + " out of order");
    TESSEL_ASSIGN_OR_RETURN(auto field, build_field(message_.fields[i], serializer_name));
    fields_.push_back(field);
    return field;
  }

  Result<std::shared_ptr<const Field>> build_field(const proto::ProtoFlattenedSerializerFieldT& f,
                                                   std::string_view serializer_name) {
    TESSEL_ASSIGN_OR_RETURN(std::string_view type_text, symbol_or_empty(f.var_type_sym));
    TESSEL_ASSIGN_OR_RETURN(std::string_view name, symbol_or_empty(f.var_name_sym));
    TESSEL_ASSIGN_OR_RETURN(std::string_view held_name, symbol_or_empty(f.field_serializer_name_sym));

    auto field = std::make_shared<Field>();
    field->var_name = std::string(name);
    if (f.send_node_sym) {
      TESSEL_ASSIGN_OR_RETURN(std::string_view node, symbol(*f.send_node_sym));
      if (!node.empty() && node != "(root)") {
        auto& shared = send_nodes_[*f.send_node_sym];
        if (!shared) shared = std::make_shared<const std::string>(node);
        field->send_node = shared;
      }
    }

    auto& type = types_[std::string(type_text)];
    if (!type) type = std::make_shared<const FieldType>(FieldType::parse(type_text));
    field->field_type = type;

    entity::FieldProperties props;
    std::optional<std::string_view> encoder_name;
    if (f.var_encoder_sym) {
      TESSEL_ASSIGN_OR_RETURN(std::string_view text, symbol(*f.var_encoder_sym));
      encoder_name = text;
    }
    props.var_encoder = demo::field_encoder(name, encoder_name);
    props.bit_count = static_cast<uint32_t>(f.bit_count.value_or(0));
    props.low_value = f.low_value.value_or(0.0f);
    props.high_value = f.high_value.value_or(0.0f);
    props.encode_flags = static_cast<uint32_t>(f.encode_flags.value_or(0));

    const std::shared_ptr<const Serializer>* held = registered(held_name);
    if (held != nullptr) {
      field->model = type->pointer ? FieldModel::fixed_table(*held) : FieldModel::variable_table(*held);
    } else if (demo::is_vector_type(type->base)) {
      if (!type->generic) return malformed("vector type without element type: " + std::string(type_text));
      field->model = FieldModel::variable_array(FieldDecoder::from_field(type->generic->base, props, decoder_context_));
    } else if (type->count > 0 && type->base != "char") {
      field->model = FieldModel::fixed_array();
    } else {
      field->model = FieldModel::simple();
    }

    switch (field->model.kind) {
      case entity::FieldModelKind::Simple:
      case entity::FieldModelKind::FixedArray:
        field->decoder = FieldDecoder::from_field(type->base, props, decoder_context_);
        break;
      case entity::FieldModelKind::VariableArray:
      case entity::FieldModelKind::VariableTable:
        field->decoder = FieldDecoder(FieldDecoderKind::VarUnsigned32);
        break;
      case entity::FieldModelKind::FixedTable:
        field->decoder = FieldDecoder(FieldDecoderKind::BoolBit);
        // A pointer that may hold one of several types names them; a type index follows
        // its presence bit on the wire.
        for (const auto& poly : f.polymorphic_types) {
          TESSEL_ASSIGN_OR_RETURN(std::string_view poly_name,
                                  symbol_or_empty(poly.polymorphic_field_serializer_name_sym));
          const std::shared_ptr<const Serializer>* poly_serializer = registered(poly_name);
          if (poly_serializer == nullptr) return malformed("polymorphic type " + std::string(poly_name) + " unknown");
          field->polymorphic_types.push_back(*poly_serializer);
        }
        break;
    }
    if (demo::uses_pointer_flag(serializer_name, name, *field))
      field->decoder = FieldDecoder(FieldDecoderKind::PointerFlag);
    return std::shared_ptr<const Field>(std::move(field));
  }

  const proto::CSvcMsgFlattenedSerializer& message_;
  Context& context_;
  entity::DecoderContext decoder_context_;
  std::vector<std::shared_ptr<const Field>> fields_;
  std::unordered_map<std::string, std::shared_ptr<const FieldType>> types_;
  std::unordered_map<int32_t, std::shared_ptr<const std::string>> send_nodes_;
};

}  // namespace

Status Parser::dem_send_tables(const proto::CDemoSendTables& message) {
  std::span<const uint8_t> data = message.data ? message.data->bytes() : std::span<const uint8_t>();
  stream::SliceReader reader(data);
  const uint32_t size = reader.read_var_u32();
  if (reader.overflowed() || static_cast<uint64_t>(size) * 8 > reader.bits_remaining())
    return ParserError::io("malformed send tables: serializer message of " + std::to_string(size) +
                           " bytes runs past the end of the data");
  std::span<const uint8_t> body = data.subspan(data.size() - reader.bits_remaining() / 8, size);
  proto::CSvcMsgFlattenedSerializer flattened;
  TESSEL_TRY(proto::decode(body, flattened));
  SerializerBuilder builder(flattened, context_);
  return builder.build_all();
}

Status Parser::dem_class_info(const proto::CDemoClassInfo& message) {
  for (const auto& entry : message.classes) {
    const int32_t id = entry.class_id.value_or(0);
    const std::string_view name = entry.network_name ? entry.network_name->view() : std::string_view();
    auto it = context_.serializers.find(std::string(name));
    if (it == context_.serializers.end())
      return ParserError::io("class info: no serializer named " + std::string(name) + " for class id " +
                             std::to_string(id));
    auto cls = std::make_shared<entity::Class>();
    cls->id = id;
    cls->name = std::string(name);
    cls->serializer = it->second;
    context_.classes.add(std::move(cls));
  }
  return ok();
}

}  // namespace tessel::parser
