/*
 * Turns the serializer specs of a script into one flattened-serializer message and wraps that
 * message as a send-tables payload. encode_schema hands the specs in order to a single
 * SchemaEncoder, stops at the first one that fails, and calls finish() once at the end. Texts and
 * field entries are stored once and referred to by index, so both lists only grow while specs are
 * added. The finished message is also flattened into serializer trees, so values encoded with the
 * trees agree with the tables sent.
 */
#include "tests/support/demo_builder/schema_encoder.h"

#include <unordered_map>
#include <unordered_set>

#include "tessel/entity/field/field_type.h"
#include "tessel/entity/field/serializer_flattening.h"
#include "tessel/proto/messages/demo_messages.h"
#include "tessel/proto/messages/server_messages.h"
#include "tessel/proto/wire/encoder.h"
#include "tessel/stream/writer/var_int.h"

namespace vantora::testing {
namespace {

namespace proto = tessel::proto;
using tessel::ParserError;
using tessel::entity::FieldType;

// Identity of a field entry: two specs with the same text share one entry, as the game's
// tables share base-class fields between serializers.
std::string field_key(const FieldSpec& f) {
  // The unit separator keeps neighbouring texts apart, so name "ab" with type "c" and name "a"
  // with type "bc" give different keys.
  std::string key = f.name + '\x1f' + f.type + '\x1f' + f.send_node + '\x1f' + f.encoder + '\x1f' + f.serializer;
  // An unset number becomes "-", which differs from a set zero: no bit count and a bit count of 0
  // are two entries.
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

  // Held serializers must have been added earlier. The spec's own name is declared only after its
  // fields are done, so a serializer that holds itself is refused.
  tessel::Status add(const SerializerSpec& spec) {
    proto::ProtoFlattenedSerializerT entry;
    entry.serializer_name_sym = symbol(spec.name);
    entry.serializer_version = spec.version;
    for (const FieldSpec& f : spec.fields) {
      const std::string key = field_key(f);
      auto it = field_index_.find(key);
      if (it == field_index_.end()) {
        // Checked for new keys only: a known key passed when it was first added, and declared_
        // never shrinks.
        VANTORA_TRY(check_declared(f));
        message_.fields.push_back(describe(f));
        it = field_index_.emplace(key, static_cast<int32_t>(message_.fields.size() - 1)).first;
      }
      entry.fields_index.push_back(it->second);
    }
    message_.serializers.push_back(std::move(entry));
    declared_.insert(spec.name);
    return tessel::ok();
  }

  // Call once, after the last add(): the result is moved out of the encoder.
  tessel::Result<EncodedSchema> finish() {
    // The trees a reader of these tables builds, by the readers' own flattening.
    tessel::entity::SerializerRegistry registry;
    VANTORA_ASSIGN_OR_RETURN(const auto flattened, tessel::entity::flatten_serializers(message_, registry, context_));
    for (const auto& [name, serializer] : registry) out_.serializers.insert_or_assign(name, serializer);
    out_.field_entries = flattened.fields.size();
    std::vector<uint8_t> body = tessel::proto::encode(message_);
    std::vector<uint8_t> data;
    // The body is encoded on its own first because its length has to precede it in the data.
    tessel::stream::write_var_u32_to_buf(data, body.size());
    data.insert(data.end(), body.begin(), body.end());
    tessel::proto::CDemoSendTables tables;
    tables.data = std::string(data.begin(), data.end());
    out_.send_tables = tessel::proto::encode(tables);
    out_.symbols = message_.symbols.size();
    return std::move(out_);
  }

 private:
  using proto_field = tessel::proto::ProtoFlattenedSerializerFieldT;

  // Offers the next free index; a text already present keeps its first one. Adding "a", "b", "a"
  // gives 0, 1, 0.
  int32_t symbol(const std::string& text) {
    auto [it, inserted] = symbol_index_.emplace(text, static_cast<int32_t>(message_.symbols.size()));
    if (inserted) message_.symbols.emplace_back(text);
    return it->second;
  }

  // Adds symbols as it goes, so the order of the symbol() calls decides the numbering. Empty texts
  // leave their field unset instead of pointing at an empty symbol.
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
      // The spec lists polymorphic types by bare name, so there is no version to pass on.
      poly.polymorphic_field_serializer_version = 0;
      p.polymorphic_types.push_back(std::move(poly));
    }
    return p;
  }

  tessel::Status check_declared(const FieldSpec& f) const {
    if (!f.serializer.empty() && !declared_.contains(f.serializer))
      return ParserError::io("demo script: serializer " + f.serializer + " used by " + f.name + " before it is declared");
    for (const auto& name : f.polymorphic_types)
      if (!declared_.contains(name)) return ParserError::io("demo script: polymorphic type " + name + " is not declared");
    const FieldType type = FieldType::parse(f.type);
    // A vector takes its element type from the angle brackets or from a held serializer; with
    // neither, its elements could not be described.
    if (f.serializer.empty() && tessel::entity::is_vector_type(type.base) && !type.generic)
      return ParserError::io("demo script: vector type without element type: " + f.type);
    return tessel::ok();
  }

  tessel::entity::DecoderContext context_;
  tessel::proto::CSvcMsgFlattenedSerializer message_;
  std::unordered_map<std::string, int32_t> symbol_index_;
  // Maps the text of field_key() to a position in message_.fields.
  std::unordered_map<std::string, int32_t> field_index_;
  std::unordered_set<std::string> declared_;
  EncodedSchema out_;
};

}  // namespace

tessel::Result<EncodedSchema> encode_schema(const std::vector<SerializerSpec>& serializers, float tick_interval) {
  SchemaEncoder encoder(tick_interval);
  for (const SerializerSpec& spec : serializers) VANTORA_TRY(encoder.add(spec));
  return encoder.finish();
}

}  // namespace vantora::testing
