// Decoder choice: the Decoder with which the second pass reads a send-table field's value,
// from its name, type, encoder, bit count, range and flags. Quantized floats get their
// dequantization parameters here, numbered in flat-field order.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "kestrix/parser/first_pass/field_type.h"
#include "kestrix/parser/second_pass/decoder.h"

namespace kestrix::first_pass {

// The members of a flat send-table field the choice reads.
struct DecoderChoiceInput {
  std::string var_name;
  std::string encoder;  // empty when the field names none
  SendTableFieldType field_type;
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
