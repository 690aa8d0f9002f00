/*
 * Matches field names and vector type bases by exact text; the functions keep no state, so an
 * answer depends on the arguments alone.
 */
#include "tessel/parser/demo/send_table_rules.h"

namespace tessel::parser::demo {

entity::VarEncoder field_encoder(std::string_view field_name, std::optional<std::string_view> encoder_name) {
  // The name test comes before the encoder argument is looked at, so "m_flSimulationTime" with
  // "coord" still yields Simtime.
  if (field_name == "m_flAnimTime" || field_name == "m_flSimulationTime") return entity::VarEncoder::Simtime;
  if (field_name == "m_flRuneTime") return entity::VarEncoder::Runetime;
  if (!encoder_name) return entity::VarEncoder::None;
  return entity::var_encoder_from_name(*encoder_name);
}

bool is_vector_type(std::string_view base) {
  return base == "CUtlVector" || base == "CNetworkUtlVectorBase" || base == "CUtlVectorEmbeddedNetworkVar";
}

bool uses_pointer_flag(std::string_view serializer_name, std::string_view field_name, const entity::Field& field) {
  (void)serializer_name;
  if (field.is_polymorphic_pointer()) return false;
  return field_name == "m_pGameModeRules";
}

}  // namespace tessel::parser::demo
