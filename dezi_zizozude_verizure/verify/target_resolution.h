// Target resolution: checks a validated cosmetic configuration against the capture of the
// input demo and decides which entity handles each rewrite rule changes.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "dezi_zizozude_verizure/config/validated_config.h"
#include "dezi_zizozude_verizure/error.h"
#include "dezi_zizozude_verizure/header/demo_layout.h"
#include "dezi_zizozude_verizure/verify/cosmetic_capture.h"

namespace dezi::verify {

struct ResolvedTargets {
  std::vector<std::set<uint32_t>> rule_handles;  // one non-empty set per rule, in rule order
  std::map<uint32_t, size_t> rule_by_handle;

  std::optional<size_t> rule_for_handle(uint32_t handle) const;
};

// Every error is a plain message that names the first problem found.
Result<ResolvedTargets> validate_config_against_input(const config::ValidatedConfig& config,
                                                      const DemoCapture& capture, const header::DemoLayout& layout);

// Whether a zero-id materializing rule takes the candidate at `handle`; `pawns` are the
// pawn handles of the rule's player.
bool materialized_candidate_matches(const config::ValidatedRule& rule, const std::set<uint32_t>& pawns,
                                    uint32_t handle, const EntityCandidate& candidate, const DemoCapture& capture);

// "{1234, 5678}"
std::string debug_handle_set(const std::set<uint32_t>& handles);

}  // namespace dezi::verify
