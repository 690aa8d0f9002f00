/*
 * Turns one send-tables message into serializers whose fields carry a model and a decoder. A first
 * pass describes each message field and picks its value decoder; a second walks the message's
 * serializers in order, building a field when its index first occurs and reusing it from then on.
 * Building a field reads the decoders of the first pass and looks up held serializers in the
 * registry, so a serializer has to be registered before a field that holds it is built.
 */
#include "tessel/entity/field/serializer_flattening.h"

#include <optional>
#include <string_view>

namespace tessel::entity {
namespace {

ParserError malformed(const std::string& what) { return ParserError::io("malformed send tables: " + what); }

// Holds the state of one run. The message, registry and context are kept by reference and must
// outlive the object, and run moves the output out, so one object serves a single run.
class Flattening {
 public:
  Flattening(const proto::CSvcMsgFlattenedSerializer& message, SerializerRegistry& registry,
             const DecoderContext& context)
      : message_(message), registry_(registry), context_(context) {
    out_.fields.resize(message.fields.size());
  }

  Result<FlattenedSerializers> run() {
    out_.value_decoders.reserve(message_.fields.size());
    out_.types.reserve(message_.fields.size());
    // Decoders are chosen for the whole message before a serializer is built, since build_field
    // reads value_decoders[index]. Pushing in message order makes the position equal to the field
    // index.
    for (const auto& f : message_.fields) {
      VANTORA_ASSIGN_OR_RETURN(const Description d, describe(f));
      out_.value_decoders.push_back(choose_value_decoder(d.field, value_base(*d.type), context_));
      out_.types.push_back(d.type);
    }
    for (const auto& entry : message_.serializers) {
      VANTORA_ASSIGN_OR_RETURN(std::string_view name, symbol_or_empty(entry.serializer_name_sym));
      auto serializer = std::make_shared<Serializer>();
      serializer->fields.reserve(entry.fields_index.size());
      for (int32_t index : entry.fields_index) {
        VANTORA_ASSIGN_OR_RETURN(std::shared_ptr<const Field> field, field_at(index));
        serializer->fields.push_back(std::move(field));
      }
      std::shared_ptr<const Serializer> shared(std::move(serializer));
      // Registered after its fields are built, so a field naming this same serializer finds an
      // earlier registration or none. Fields built before keep the serializer they found, even
      // when its name is replaced here.
      registry_.insert_or_assign(std::string(name), shared);
      out_.serializers.emplace_back(std::string(name), std::move(shared));
    }
    return std::move(out_);
  }

 private:
  struct Description {
    FieldDescription field;
    std::shared_ptr<const FieldType> type;
  };

  Result<std::string_view> symbol(int32_t sym) const {
    if (sym < 0 || static_cast<size_t>(sym) >= message_.symbols.size())
      return malformed("symbol index " + std::to_string(sym) + " out of range");
    return message_.symbols[static_cast<size_t>(sym)].view();
  }
  // An absent symbol gives an empty view, while one that is present but out of range is still an
  // error.
  Result<std::string_view> symbol_or_empty(const std::optional<int32_t>& sym) const {
    if (!sym) return std::string_view();
    return symbol(*sym);
  }

  Result<Description> describe(const proto::ProtoFlattenedSerializerFieldT& f) {
    Description d;
    VANTORA_ASSIGN_OR_RETURN(std::string_view type_text, symbol_or_empty(f.var_type_sym));
    VANTORA_ASSIGN_OR_RETURN(d.field.var_name, symbol_or_empty(f.var_name_sym));
    if (f.var_encoder_sym) {
      VANTORA_ASSIGN_OR_RETURN(std::string_view encoder, symbol(*f.var_encoder_sym));
      d.field.encoder = encoder;
    }
    d.field.bit_count = static_cast<uint32_t>(f.bit_count.value_or(0));
    d.field.low_value = f.low_value.value_or(0.0f);
    d.field.high_value = f.high_value.value_or(0.0f);
    d.field.encode_flags = static_cast<uint32_t>(f.encode_flags.value_or(0));
    // Parsed types are shared by their text: two uint32 fields get one FieldType, and the second
    // describe of a listed field, from build_field, finds it here instead of parsing again.
    auto& type = types_[std::string(type_text)];
    if (!type) type = std::make_shared<const FieldType>(FieldType::parse(type_text));
    d.type = type;
    return d;
  }

  const std::shared_ptr<const Serializer>* registered(std::string_view name) const {
    auto it = registry_.find(std::string(name));
    return it == registry_.end() ? nullptr : &it->second;
  }

  // The shared field of index i, built the first time the index occurs.
  Result<std::shared_ptr<const Field>> field_at(int32_t index) {
    if (index < 0 || static_cast<size_t>(index) >= message_.fields.size())
      return malformed("field index " + std::to_string(index) + " out of range");
    // The reference stays valid through build_field because the constructor gave fields its full
    // size and nothing resizes it afterwards.
    std::shared_ptr<const Field>& slot = out_.fields[static_cast<size_t>(index)];
    if (!slot) {
      VANTORA_ASSIGN_OR_RETURN(slot, build_field(static_cast<uint32_t>(index)));
    }
    return slot;
  }

  Result<std::shared_ptr<const Field>> build_field(uint32_t index) {
    const proto::ProtoFlattenedSerializerFieldT& f = message_.fields[index];
    VANTORA_ASSIGN_OR_RETURN(const Description d, describe(f));
    VANTORA_ASSIGN_OR_RETURN(std::string_view held_name, symbol_or_empty(f.field_serializer_name_sym));
    const FieldType& type = *d.type;

    auto field = std::make_shared<Field>();
    field->var_name = std::string(d.field.var_name);
    field->field_type = d.type;
    if (f.send_node_sym) {
      VANTORA_ASSIGN_OR_RETURN(std::string_view node, symbol(*f.send_node_sym));
      // An empty node or the root marker leaves send_node null. Other nodes are shared by symbol
      // index, so fields under the same symbol point to one string.
      if (!node.empty() && node != "(root)") {
        auto& shared = send_nodes_[*f.send_node_sym];
        if (!shared) shared = std::make_shared<const std::string>(node);
        field->send_node = shared;
      }
    }

    const std::shared_ptr<const Serializer>* held = registered(held_name);
    if (held == nullptr && f.field_serializer_name_sym) out_.unregistered_held.push_back(index);
    // A held serializer outranks the type text: a vector type with a registered serializer becomes
    // a variable table and does not reach the vector branch below.
    if (held != nullptr) {
      field->model = type.pointer ? FieldModel::fixed_table(*held) : FieldModel::variable_table(*held);
    } else if (is_vector_type(type.base)) {
      if (!type.generic) return malformed("vector type without element type: " + type.display());
      field->model = FieldModel::variable_array(out_.value_decoders[index]);
    } else if (type.count > 0 && type.base != "char") {
      field->model = FieldModel::fixed_array();
    } else {
      field->model = FieldModel::simple();
    }

    // This decoder reads the field's own value. For the two variable kinds that is a count, and
    // the element decoder or row serializer sits in the model.
    switch (field->model.kind) {
      case FieldModelKind::Simple:
      case FieldModelKind::FixedArray: field->decoder = out_.value_decoders[index]; break;
      case FieldModelKind::VariableArray:
      case FieldModelKind::VariableTable: field->decoder = FieldDecoder(FieldDecoderKind::VarUnsigned32); break;
      case FieldModelKind::FixedTable:
        field->decoder = FieldDecoder(FieldDecoderKind::BoolBit);
        // A pointer that may hold one of several types names them; a type index follows
        // its presence bit on the wire.
        for (const auto& poly : f.polymorphic_types) {
          VANTORA_ASSIGN_OR_RETURN(std::string_view poly_name,
                                  symbol_or_empty(poly.polymorphic_field_serializer_name_sym));
          const std::shared_ptr<const Serializer>* type_serializer = registered(poly_name);
          // Unlike an unregistered held serializer, this ends the run: the position in the list
          // gives the type index, so leaving one out would shift those after it.
          if (type_serializer == nullptr) return malformed("polymorphic type " + std::string(poly_name) + " unknown");
          field->polymorphic_types.push_back(*type_serializer);
        }
        break;
    }
    // The game-mode rules: a presence bit and a dropped ubitvar where the tables list no
    // types for the pointer (one that lists them reads its type index instead).
    if (!field->is_polymorphic_pointer() &&
        (field->var_name == "m_pGameModeRules" ||
         (field->model.kind == FieldModelKind::FixedTable && held_name == "CCSGameModeRules")))
      field->decoder = FieldDecoder(FieldDecoderKind::PointerFlag);
    return std::shared_ptr<const Field>(std::move(field));
  }

  const proto::CSvcMsgFlattenedSerializer& message_;
  SerializerRegistry& registry_;
  const DecoderContext& context_;
  FlattenedSerializers out_;
  std::unordered_map<std::string, std::shared_ptr<const FieldType>> types_;
  std::unordered_map<int32_t, std::shared_ptr<const std::string>> send_nodes_;
};

}  // namespace

Result<FlattenedSerializers> flatten_serializers(const proto::CSvcMsgFlattenedSerializer& message,
                                                 SerializerRegistry& registry, const DecoderContext& context) {
  return Flattening(message, registry, context).run();
}

}  // namespace tessel::entity
