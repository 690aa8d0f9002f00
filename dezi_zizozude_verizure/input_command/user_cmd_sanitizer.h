// Rewrites our delta form of a user command (explicit-default markers, wire type 7) into
// standard protocol-buffer encoding, so the standard decoder reads it afterwards.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace dezi::input_command {

// Which message the bytes hold; the marker defaults depend on it.
enum class DeltaLevel : uint8_t {
  CsgoUserCmd = 0,  // DeltaCsgoUserCmdPb
  BaseUserCmd = 1,  // DeltaBaseUserCmdPb
  Buttons = 2,      // ButtonsPb
  SubtickMove = 3,  // SubtickMovePb
};

// The 36-byte whole-message default of DeltaBaseUserCmdPb that a marker on `base` stands for.
std::span<const uint8_t> delta_base_explicit_defaults();

// Appends the standard form of `bytes` to `out`. False on malformed input: a bad or zero
// key, a truncated value, a group wire type, a length past the end, or a marker on a tag
// that has no default at this level; `out` then holds a partial result.
bool sanitize_delta_message(std::span<const uint8_t> bytes, DeltaLevel level, std::vector<uint8_t>& out);

// Allocating convenience form: the standard bytes, or none when malformed.
std::optional<std::vector<uint8_t>> sanitize_delta_message(std::span<const uint8_t> bytes, DeltaLevel level);

}  // namespace dezi::input_command
