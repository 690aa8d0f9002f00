/*
 * Turns the counters and facts of a run into text made of key=value pairs. format_report builds
 * one string from front to back, marks the first pair of a line and adds the line ends itself.
 * Maps and sets pass through debug_form before they are appended as plain text. The containers are
 * ordered, so equal data gives equal text.
 */
#include "dezi_zizozude_verizure/sky_handle/sky_handle_report.h"

#include <string_view>
#include <type_traits>

namespace dezi::sky_handle {

namespace {

template <typename Map>
std::string map_form(const Map& map) {
  std::string out = "{";
  bool first = true;
  for (const auto& [key, value] : map) {
    if (!first) out += ", ";
    first = false;
    out += std::to_string(key);
    out += ": ";
    // The branch is picked at compile time, since std::to_string has no overload for a set.
    // decay_t drops the const that the binding carries; without it the set branch would not be
    // chosen.
    if constexpr (std::is_same_v<std::decay_t<decltype(value)>, HandleSet>) {
      out += debug_form(value);
    } else {
      out += std::to_string(value);
    }
  }
  out += '}';
  return out;
}

// The flag first leaves out the leading blank, so a line does not open with one. Values are
// appended as given, without quotes or escapes.
void append_kv(std::string& out, std::string_view key, std::string_view value, bool first = false) {
  if (!first) out += ' ';
  out += key;
  out += '=';
  out += value;
}

void append_kv(std::string& out, std::string_view key, uint64_t value, bool first = false) {
  append_kv(out, key, std::to_string(value), first);
}

// Adds up set sizes, so an entity listed under two model handles counts twice. {100: {1, 2}, 200:
// {3}} gives 2 + 1 = 3.
uint64_t suppressed_entity_count(const ModelEntityMap& map) {
  uint64_t total = 0;
  for (const auto& [handle, entities] : map) total += entities.size();
  return total;
}

}  // namespace

std::string debug_form(const CountMap& map) { return map_form(map); }
std::string debug_form(const EntityCountMap& map) { return map_form(map); }
std::string debug_form(const ModelEntityMap& map) { return map_form(map); }

std::string debug_form(const HandleSet& set) {
  std::string out = "{";
  bool first = true;
  for (const uint32_t member : set) {
    if (!first) out += ", ";
    first = false;
    out += std::to_string(member);
  }
  out += '}';
  return out;
}

std::string format_report(const ReportFacts& facts, const RewriteReport& report) {
  std::string out;
  // Only saves reallocations; a longer report still grows the string.
  out.reserve(512);
  append_kv(out, "input", facts.input, true);
  out += '\n';
  append_kv(out, "input_sha256", facts.input_sha256, true);
  out += '\n';
  append_kv(out, "output", facts.output, true);
  out += '\n';
  append_kv(out, "output_sha256", facts.output_sha256, true);
  out += '\n';
  append_kv(out, "output_bytes", facts.output_bytes, true);
  out += '\n';

  append_kv(out, "source_fields_seen", report.source_fields_seen, true);
  append_kv(out, "target_fields_seen", report.target_fields_seen);
  append_kv(out, "fields_rewritten", report.fields_rewritten);
  append_kv(out, "entity_handles", debug_form(report.entity_handles));
  append_kv(out, "source_handles", debug_form(report.source_handles));
  out += '\n';

  append_kv(out, "verified_source_states", facts.verified_source_states, true);
  append_kv(out, "verified_target_states", facts.verified_target_states);
  append_kv(out, "verified_other_states", debug_form(facts.verified_other_states));
  out += '\n';

  append_kv(out, "cubemap_fog_active_fields_rewritten", report.cubemap_fog_active_fields_rewritten, true);
  // This number comes from the verify pass through facts, whereas the gradient fog number below is
  // the size of the set collected while rewriting.
  append_kv(out, "cubemap_fog_entities", facts.cubemap_fog_entities_seen);
  append_kv(out, "gradient_fog_enabled_fields_rewritten", report.gradient_fog_enabled_fields_rewritten);
  append_kv(out, "gradient_fog_entities", report.gradient_fog_entities.size());
  append_kv(out, "func_brush_model_fields_rewritten", report.func_brush_model_fields_rewritten);
  append_kv(out, "suppressed_func_brush_entities", suppressed_entity_count(report.suppressed_func_brush_entities));
  out += '\n';
  return out;
}

}  // namespace dezi::sky_handle
