// The one choice of a field's value decoder from what the send tables say of it (name, type,
// encoder, bit count, range, flags), for the demo library, the rewriting engine and the
// module alike. The type's base picks the form (FieldDecoder::from_field); a few fields and
// types the recordings send otherwise than their type says have rules of their own on top.
#pragma once

#include <optional>
#include <string_view>

#include "tessel/entity/field/field_decoder.h"
#include "tessel/entity/field/field_type.h"

namespace tessel::entity {

struct FieldDescription {
  std::string_view var_name;
  std::optional<std::string_view> encoder;  // the encoder name the send tables give, if any
  uint32_t bit_count = 0;
  float low_value = 0.0f;
  float high_value = 0.0f;
  uint32_t encode_flags = 0;
};

// The properties the decoders read. The field's name comes first: "m_flAnimTime" and
// "m_flSimulationTime" are "simtime", "m_flRuneTime" is "runetime", whatever the tables name;
// otherwise the named encoder when it is one of the known ones ("m_flSimulationTime" named as
// an encoder is "simtime" too), else none.
FieldProperties field_properties(const FieldDescription& field);

// Type bases whose fields are variable-length arrays.
bool is_vector_type(std::string_view base);

// The decoder of the values at a field's paths whose type base is `base` (the element type's
// for a variable array, the field's own for a simple value or fixed array). Never fails.
FieldDecoder choose_value_decoder(const FieldDescription& field, std::string_view base,
                                  const DecoderContext& context);

// The base whose decoder reads a field's values: the generic argument's of a vector type, the
// type's own otherwise.
std::string_view value_base(const FieldType& type);

}  // namespace tessel::entity
