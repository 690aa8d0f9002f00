// Text encodings of the input-track report: hexadecimal masks and byte samples, base-36
// numbers and the compact button-change and mouse-sample tracks.
#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace dezi::input_command {

// One HUD mask change of a slot: the tick it holds from and the compact mask.
struct HudChange {
  uint32_t tick = 0;
  uint16_t mask = 0;
  friend bool operator==(const HudChange&, const HudChange&) = default;
};

// Mouse movement of a slot summed over one tick.
struct MouseSample {
  uint32_t tick = 0;
  int32_t dx = 0;
  int32_t dy = 0;
  friend bool operator==(const MouseSample&, const MouseSample&) = default;
};

// Bytes past this many are cut from hex_sample (and marked "...").
inline constexpr size_t kHexSampleBytes = 128;

// "0x" and 16 lower-case hexadecimal digits.
std::string mask_hex(uint64_t mask);
// Two lower-case digits per byte, no separator.
std::string hex_bytes(std::span<const uint8_t> bytes);
// hex_bytes of the first 128 bytes, then "..." when there were more.
std::string hex_sample(std::span<const uint8_t> bytes);
// Lower-case base 36, most significant digit first; "0" for 0.
std::string base36(uint32_t value);
// "dt.mask" items joined by ","; dt is the difference to the previous tick (0 when lower).
std::string encode_changes(std::span<const HudChange> changes);
// "dt.zigzag(dx).zigzag(dy)" items joined by ",".
std::string encode_mouse_samples(std::span<const MouseSample> samples);

}  // namespace dezi::input_command
