// Counters of the sky-handle rewrite pass and the eight key=value lines that tarsel prints
// after a verified run, with the debug form of the ordered maps and sets they show.
#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <string>

namespace dezi::sky_handle {

using HandleSet = std::set<uint32_t>;                   // entity handles
using CountMap = std::map<uint64_t, uint64_t>;          // value -> number
using EntityCountMap = std::map<uint32_t, uint64_t>;    // entity handle -> number
using ModelEntityMap = std::map<uint64_t, HandleSet>;   // model handle -> entity handles

// What the rewriter replaced; fields_rewritten always equals source_fields_seen.
struct RewriteReport {
  uint64_t source_fields_seen = 0;
  uint64_t target_fields_seen = 0;
  uint64_t fields_rewritten = 0;
  EntityCountMap entity_handles;
  CountMap source_handles;
  uint64_t cubemap_fog_active_fields_rewritten = 0;
  HandleSet cubemap_fog_entities;
  uint64_t gradient_fog_enabled_fields_rewritten = 0;
  HandleSet gradient_fog_entities;
  uint64_t func_brush_model_fields_rewritten = 0;
  ModelEntityMap suppressed_func_brush_entities;

  friend bool operator==(const RewriteReport&, const RewriteReport&) = default;
};

// "{12: 3, 40: 1}", "{4, 9}", "{77: {4, 9}}"; empty ones are "{}".
std::string debug_form(const CountMap& map);
std::string debug_form(const EntityCountMap& map);
std::string debug_form(const HandleSet& set);
std::string debug_form(const ModelEntityMap& map);

// Everything the report shows besides the rewrite counters.
struct ReportFacts {
  std::string input;          // canonical input path
  std::string input_sha256;
  std::string output;         // resolved output path
  std::string output_sha256;
  uint64_t output_bytes = 0;
  uint64_t verified_source_states = 0;
  uint64_t verified_target_states = 0;
  CountMap verified_other_states;
  uint64_t cubemap_fog_entities_seen = 0;  // in the verify pass
};

// The eight lines, each ended by "\n".
std::string format_report(const ReportFacts& facts, const RewriteReport& report);

}  // namespace dezi::sky_handle
