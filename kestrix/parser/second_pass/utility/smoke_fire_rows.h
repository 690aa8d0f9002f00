// Smoke and fire change rows: the rows of the projectile and fire columns, written only when
// an effect changes. A smoke projectile gets a row once its smoke effect has started and
// again whenever m_nVoxelUpdate or m_nSmokeEffectTickBegin changes; a fire whenever one of
// its wanted fire props changes and at the first collected tick of every block of 64 ticks.
// The signature of each entity's last row is kept in the segment's parser.
#pragma once

#include <optional>
#include <vector>

#include "kestrix/parser/second_pass/values/variant.h"

namespace kestrix::second_pass {

struct SecondPassParser;

using UtilitySignature = std::vector<std::optional<Variant>>;

// Equal length, and pairwise both missing or both present and equal.
bool signatures_equal(const UtilitySignature& a, const UtilitySignature& b);

// The change rows of one collected tick (both projectile and fire rows wanted).
void collect_utility_effects(SecondPassParser& parser);

}  // namespace kestrix::second_pass
