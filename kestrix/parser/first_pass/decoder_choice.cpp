/*
 * Adapts the demo library's type parser and decoder choice to this module's error and decoder
 * types, keeping no state besides the caller's table.
 */
#include "kestrix/parser/first_pass/decoder_choice.h"

#include "tessel/entity/field/decoder_choice.h"

namespace kestrix::first_pass {

Result<tessel::entity::FieldType> parse_field_type(std::string_view text) {
  tessel::entity::FieldType type = tessel::entity::FieldType::parse(text);
  if (type.base.empty()) return DemoParserError(ErrorKind::MalformedMessage);
  return type;
}

second_pass::Decoder choose_decoder(const DecoderChoiceInput& f, second_pass::QuantizedFloatTable& table,
                                    float tick_interval) {
  tessel::entity::FieldDescription field;
  field.var_name = f.var_name;
  // A field without an encoder leaves the description's member at its default.
  if (!f.encoder.empty()) field.encoder = f.encoder;
  field.bit_count = static_cast<uint32_t>(f.bit_count);
  field.low_value = f.low_value;
  field.high_value = f.high_value;
  field.encode_flags = static_cast<uint32_t>(f.encode_flags);
  const tessel::entity::FieldDecoder value = tessel::entity::choose_value_decoder(
      field, tessel::entity::value_base(f.field_type), tessel::entity::DecoderContext{tick_interval});
  // May add a parameter set to the table, so the order of calls decides the numbers and must
  // follow the flat fields.
  return second_pass::describe_decoder(value, &table);
}

}  // namespace kestrix::first_pass
