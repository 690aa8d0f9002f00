// Deep verification of a cosmetic rewrite: compares the captures of the input and of the
// rewritten demo, proving untouched entities unchanged, targets changed only where asked,
// and every requested value present at least once.
#pragma once

#include <cstdint>
#include <map>
#include <string>

#include "dezi_zizozude_verizure/config/validated_config.h"
#include "dezi_zizozude_verizure/error.h"
#include "dezi_zizozude_verizure/verify/cosmetic_capture.h"
#include "dezi_zizozude_verizure/verify/target_resolution.h"

namespace dezi::verify {

struct CaptureVerification {
  uint64_t verified_snapshots = 0;
  uint64_t verified_handles = 0;
  uint64_t unchanged_target_snapshots = 0;
  uint64_t unconfigured_knife_snapshots = 0;
  uint64_t unconfigured_snapshots = 0;
  std::map<std::string, uint64_t> verified_handles_per_rule;
};

using RequestedFields = std::map<std::string, bool>;

Result<CaptureVerification> verify_captures(const DemoCapture& input, const DemoCapture& rewritten,
                                            const config::ValidatedConfig& config, const ResolvedTargets& targets);

// Every requested-field name of the rule, all unseen.
RequestedFields required_rule_fields(const config::ValidatedRule& rule);
// Blanks what the rule may legitimately change so the rest of the state can be compared.
void mask_requested_fields(CosmeticState& state, const config::ValidatedRule& rule);
// label.raw / label.initial: whether an attribute element with definition index `definition`
// carries `expected_bits` in its raw and initial values.
void observe_attribute(RequestedFields& map, const CosmeticState& state, uint16_t definition, uint32_t expected_bits,
                       const std::string& label);
// Which requested fields the rewritten state shows with the requested value.
RequestedFields observe_state(const CosmeticState& state, const config::ValidatedRule& rule);

}  // namespace dezi::verify
