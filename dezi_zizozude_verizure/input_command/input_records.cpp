/*
 * Turns the record enums into their report texts and labels button-bit statistics from the
 * known-button table.
 */
#include "dezi_zizozude_verizure/input_command/input_records.h"

#include "dezi_zizozude_verizure/input_command/button_table.h"

namespace dezi::input_command {

std::string_view encoding_text(CommandEncoding encoding) {
  switch (encoding) {
    case CommandEncoding::Full: return "full";
    case CommandEncoding::Delta: return "delta";
  }
  // Reached only by a value outside the enumerators. With no default label above, compilers that
  // check switches can warn when a new enumerator lacks a case.
  return "full";
}

std::string_view edge_source_text(EdgeSource source) {
  switch (source) {
    case EdgeSource::Subtick: return "subtick";
    case EdgeSource::ButtonState: return "button_state";
  }
  return "subtick";
}

ObservedBitStats ObservedBitStats::make(uint32_t bit) {
  ObservedBitStats stats;
  stats.bit = bit;
  if (const KnownButton* known = find_known_button(bit)) {
    stats.name = known->name;
    stats.common_binding = known->common_binding;
  } else {
    stats.name = "UNKNOWN";
  }
  return stats;
}

}  // namespace dezi::input_command
