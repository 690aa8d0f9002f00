// Decoder choice: the Decoder with which the second pass reads a send-table field's value,
// from its name, type, encoder, bit count, range and flags. Quantized floats get their
// dequantization parameters here, numbered in flat-field order.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "kestrix/parser/demo_parser_error.h"
#include "kestrix/parser/second_pass/decoder.h"
#include "tessel/entity/field/field_type.h"

namespace kestrix::first_pass {

// A send-table type text ("CNetworkUtlVectorBase< CHandle< X > >", "uint8[4]") as the demo
// library reads it (tessel::entity::FieldType::parse); MalformedMessage when it names no base.
Result<tessel::entity::FieldType> parse_field_type(std::string_view text);

// The members of a flat send-table field the choice reads.
struct DecoderChoiceInput {
  std::string var_name;
  std::string encoder;  // empty when the field names none
  tessel::entity::FieldType field_type;
  int32_t bit_count = 0;
  int32_t encode_flags = 0;
  float low_value = 0.0f;
  float high_value = 0.0f;
};

inline constexpr size_t kBaseTypeDecoderCount = 55;

// The decoder of a whole base type name, or nothing.
std::optional<second_pass::Decoder> lookup_base_type_decoder(std::string_view name);

// May add one parameter set to `table` (a quantized float, also inside a vector).
second_pass::Decoder choose_decoder(const DecoderChoiceInput& field, second_pass::QuantizedFloatTable& table);
second_pass::Decoder choose_float_decoder(const DecoderChoiceInput& field, second_pass::QuantizedFloatTable& table);
second_pass::Decoder choose_vector_ws_decoder(const DecoderChoiceInput& field,
                                              second_pass::QuantizedFloatTable& table);
second_pass::Decoder choose_qangle_decoder(const DecoderChoiceInput& field);

}  // namespace kestrix::first_pass
