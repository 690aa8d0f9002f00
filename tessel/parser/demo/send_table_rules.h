// The fixed rules by which send-table fields get their encoder, model and decoder where the
// type text alone does not decide (names with a fixed encoder, vector bases, game-mode rules).
#pragma once

#include <optional>
#include <string_view>

#include "tessel/entity/field/field.h"
#include "tessel/entity/field/field_decoder.h"

namespace tessel::parser::demo {

// Encoder of a field: "m_flAnimTime" and "m_flSimulationTime" are "simtime" and
// "m_flRuneTime" is "runetime" whatever the tables say; otherwise the named encoder, if known.
entity::VarEncoder field_encoder(std::string_view field_name, std::optional<std::string_view> encoder_name);

// Type bases whose fields are variable-length arrays.
bool is_vector_type(std::string_view base);

// Whether the field's value is a presence bit followed by a dropped ubitvar: the game-mode
// rules pointer when the tables do not list its possible types. A pointer that lists them is
// read as a polymorphic pointer instead (its type index selects the serializer).
bool uses_pointer_flag(std::string_view serializer_name, std::string_view field_name, const entity::Field& field);

}  // namespace tessel::parser::demo
