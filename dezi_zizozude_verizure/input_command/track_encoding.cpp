/*
 * Builds the report's text forms from two small appenders, one for base-36 numbers and one for
 * hexadecimal byte pairs. The track encoders walk their entries in order and write each tick
 * relative to the one before, starting from 0, so an item can't be read without those ahead of it.
 */
#include "dezi_zizozude_verizure/input_command/track_encoding.h"

namespace dezi::input_command {
namespace {

constexpr char kHex[] = "0123456789abcdef";
constexpr char kBase36[] = "0123456789abcdefghijklmnopqrstuvwxyz";

void append_base36(std::string& out, uint32_t value) {
  char digits[8];  // 36^7 > 2^32
  size_t n = 0;
  // Digits come out lowest first and are reversed below: 100 gives "s" (28), then "2", and is
  // written "2s". The do-while lets 0 still produce one digit.
  do {
    digits[n++] = kBase36[value % 36];
    value /= 36;
  } while (value != 0);
  while (n > 0) out.push_back(digits[--n]);
}

void append_hex_bytes(std::string& out, std::span<const uint8_t> bytes) {
  for (const uint8_t b : bytes) {
    out.push_back(kHex[b >> 4]);
    out.push_back(kHex[b & 15]);
  }
}

// Unsigned subtraction would wrap for a tick that goes back, so that case gives 0. The callers
// still take the lower tick as the next base: 100, 90, 95 is written as 100, 0, 5.
uint32_t tick_delta(uint32_t tick, uint32_t previous) { return tick >= previous ? tick - previous : 0; }

// Maps small values of either sign to small numbers: 3 becomes 6 and -2 becomes 3. Shifting the
// unsigned form keeps INT32_MIN from overflowing.
uint32_t zigzag(int32_t v) {
  return static_cast<uint32_t>(v) << 1 ^ static_cast<uint32_t>(v >> 31);
}

}  // namespace

std::string mask_hex(uint64_t mask) {
  std::string out = "0x";
  out.resize(18);
  // Fills from the last digit backwards, so high zero digits are written too and the width stays
  // fixed.
  for (int i = 17; i >= 2; --i) {
    out[static_cast<size_t>(i)] = kHex[mask & 15];
    mask >>= 4;
  }
  return out;
}

std::string hex_bytes(std::span<const uint8_t> bytes) {
  std::string out;
  out.reserve(bytes.size() * 2);
  append_hex_bytes(out, bytes);
  return out;
}

std::string hex_sample(std::span<const uint8_t> bytes) {
  const bool cut = bytes.size() > kHexSampleBytes;
  std::string out;
  // Room for the longest result, 256 digits and the three dots.
  out.reserve(kHexSampleBytes * 2 + 3);
  append_hex_bytes(out, cut ? bytes.first(kHexSampleBytes) : bytes);
  if (cut) out += "...";
  return out;
}

std::string base36(uint32_t value) {
  std::string out;
  append_base36(out, value);
  return out;
}

std::string encode_changes(std::span<const HudChange> changes) {
  std::string out;
  uint32_t previous = 0;
  for (const HudChange& c : changes) {
    if (!out.empty()) out.push_back(',');
    append_base36(out, tick_delta(c.tick, previous));
    out.push_back('.');
    append_base36(out, c.mask);
    previous = c.tick;
  }
  return out;
}

std::string encode_mouse_samples(std::span<const MouseSample> samples) {
  std::string out;
  uint32_t previous = 0;
  for (const MouseSample& s : samples) {
    if (!out.empty()) out.push_back(',');
    append_base36(out, tick_delta(s.tick, previous));
    out.push_back('.');
    append_base36(out, zigzag(s.dx));
    out.push_back('.');
    append_base36(out, zigzag(s.dy));
    previous = s.tick;
  }
  return out;
}

}  // namespace dezi::input_command
