// The hash of the embedded asset table's perfect-hash lookup, shared by the build-time
// generator and the run-time lookup so both place every key in the same slot.
#pragma once

#include <cstdint>
#include <string_view>

namespace corvane::context {

// FNV-1a over the key, started from a seed-mixed basis.
constexpr uint32_t asset_hash(uint32_t seed, std::string_view key) {
  uint32_t h = 2166136261u ^ (seed * 0x9E3779B9u);
  for (char c : key) {
    h ^= static_cast<unsigned char>(c);
    h *= 16777619u;
  }
  h ^= h >> 15;
  h *= 0x2C1B3C6Du;
  h ^= h >> 12;
  return h;
}

}  // namespace corvane::context
