// Decoder choice: the Decoder with which the second pass reads a send-table field's value,
// from its name, type, encoder, bit count, range and flags. The choice is the demo library's
// (tessel/entity/field/decoder_choice.h); here it gets the second pass's name, and quantized
// floats get their parameter numbers, handed out in flat-field order.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "kestrix/parser/demo_parser_error.h"
#include "kestrix/parser/second_pass/fields/decoder.h"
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

// The decoder of the field's values (its elements' for a vector type). May add one parameter
// set to `table` (a quantized float, also inside a vector). Simulation times count ticks of
// `tick_interval` seconds.
second_pass::Decoder choose_decoder(const DecoderChoiceInput& field, second_pass::QuantizedFloatTable& table,
                                    float tick_interval = 1.0f / 64.0f);

}  // namespace kestrix::first_pass
