/*
 * Pins the exact text of the number, mask, byte and track encodings, and the button helpers that
 * supply the masks. Expected strings are written out by hand, so a change of format shows up here
 * even if the encoders still agree with each other.
 */
#include "dezi_zizozude_verizure/input_command/track_encoding.h"

#include <gtest/gtest.h>

#include <vector>

#include "dezi_zizozude_verizure/input_command/button_table.h"

namespace dezi::input_command {
namespace {

TEST(TrackEncoding, NumbersAndMasks) {
  struct Case {
    uint32_t value;
    const char* base36;
  };
  // Covers the step from one digit to two (35 to 36) and the largest input, which needs seven
  // digits.
  for (const Case& c : {Case{0, "0"}, Case{35, "z"}, Case{36, "10"}, Case{100, "2s"}, Case{4294967295u, "1z141z3"}}) {
    SCOPED_TRACE(c.value);
    EXPECT_EQ(base36(c.value), c.base36);
  }
  EXPECT_EQ(mask_hex(0), "0x0000000000000000");
  EXPECT_EQ(mask_hex(9), "0x0000000000000009");
  EXPECT_EQ(mask_hex(UINT64_MAX), "0xffffffffffffffff");
  // The button table stores its masks as text; this ties each one to the button's bit number.
  for (const KnownButton& b : kKnownButtons) {
    SCOPED_TRACE(b.name);
    EXPECT_EQ(mask_hex(uint64_t{1} << b.bit), b.mask_hex);
  }
}

TEST(TrackEncoding, HexBytesAndSamples) {
  const std::vector<uint8_t> two = {0x0a, 0xff};
  EXPECT_EQ(hex_bytes(two), "0aff");
  EXPECT_EQ(hex_bytes({}), "");
  const std::vector<uint8_t> exact(128, 0xab);
  EXPECT_EQ(hex_sample(exact), hex_bytes(exact));
  EXPECT_EQ(hex_sample(exact).size(), 256u);
  EXPECT_EQ(hex_sample(exact).find("..."), std::string::npos);
  std::vector<uint8_t> longer(129, 0x01);
  // The first byte past the limit differs from the rest, so it would be noticed if it got into the
  // sample.
  longer[128] = 0xff;
  const std::string sample = hex_sample(longer);
  // 128 bytes give 256 digits, plus three dots.
  EXPECT_EQ(sample.size(), 259u);
  EXPECT_EQ(sample.substr(0, 256), hex_bytes(std::span<const uint8_t>(longer).first(128)));
  EXPECT_EQ(sample.substr(256), "...");
}

TEST(TrackEncoding, Tracks) {
  struct ChangeCase {
    const char* name;
    std::vector<HudChange> changes;
    const char* encoded;
  };
  // Ticks are differences and masks are base 36: 0x101 is 257, or 7*36+5, hence "75", and tick 105
  // after 100 is "5". 0x1fff is 8191, or 6*1296+11*36+19, hence "6bj".
  const ChangeCase change_cases[] = {
      {"empty", {}, ""},
      {"documented example", {{100, 0x101}, {105, 0}}, "2s.75,5.0"},
      {"tick going back gives 0", {{100, 1}, {90, 2}, {95, 3}}, "2s.1,0.2,5.3"},
      {"largest mask", {{0, 0x1fff}}, "0.6bj"},
  };
  for (const ChangeCase& c : change_cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(encode_changes(c.changes), c.encoded);
  }
  struct MouseCase {
    const char* name;
    std::vector<MouseSample> samples;
    const char* encoded;
  };
  // Zigzag turns 3 into 6 and -2 into 3. The extremes fill the whole unsigned range: INT32_MIN
  // becomes 4294967295 and INT32_MAX 4294967294, which differ only in the last digit.
  const MouseCase mouse_cases[] = {
      {"empty", {}, ""},
      {"documented example", {{100, 3, -2}}, "2s.6.3"},
      {"two samples", {{100, 3, -2}, {101, 0, 1}}, "2s.6.3,1.0.2"},
      {"extremes zigzag", {{0, INT32_MIN, INT32_MAX}}, "0.1z141z3.1z141z2"},
  };
  for (const MouseCase& c : mouse_cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(encode_mouse_samples(c.samples), c.encoded);
  }
}

TEST(ButtonTable, HudMaskAndStateCodes) {
  // Bits 0 and 3 go in and bits 0 and 8 come out, so a position in the compact mask is not the
  // button's own bit number.
  EXPECT_EQ(compact_hud_mask(0x9), 0x101);  // IN_ATTACK with IN_FORWARD
  EXPECT_EQ(compact_hud_mask(uint64_t{1} << 33), 1u << 12);  // IN_SCORE is the last HUD bit
  EXPECT_EQ(compact_hud_mask(uint64_t{1} << 7 | uint64_t{1} << 63), 0u);  // bits outside the HUD
  EXPECT_EQ(compact_hud_mask(UINT64_MAX), 0x1fff);
  EXPECT_EQ(compact_hud_mask(kHudButtonBits), 0x1fff);
  EXPECT_EQ(compact_hud_mask(~kHudButtonBits), 0u);
  // Indexed by state code, so the order matters.
  const char* names[] = {"UP", "DOWN", "DOWN_UP", "UP_DOWN", "UP_DOWN_UP", "DOWN_UP_DOWN", "DOWN_UP_DOWN_UP",
                         "UP_DOWN_UP_DOWN"};
  for (uint32_t code = 0; code < 8; ++code) {
    SCOPED_TRACE(code);
    EXPECT_EQ(button_state_name(code), names[code]);
    // State1 is the lowest bit of the code and state3 the highest: code 6 has state1 clear and the
    // other two set. The states are moved to bit 5 below so that the bit argument is tested as
    // well.
    const uint64_t s1 = code & 1, s2 = code >> 1 & 1, s3 = code >> 2 & 1;
    EXPECT_EQ(button_state_code(s1 << 5, s2 << 5, s3 << 5, 5), code);
  }
  // IN_JUMP with state2 and state3 (code 6): both rising and falling.
  EXPECT_EQ(rising_mask(0, 2, 2), 2u);
  EXPECT_EQ(falling_mask(0, 2, 2), 2u);
  // Code 3 (UP_DOWN): rising only; code 2 (DOWN_UP): falling only.
  EXPECT_EQ(rising_mask(1, 1, 0), 1u);
  EXPECT_EQ(falling_mask(1, 1, 0), 0u);
  EXPECT_EQ(rising_mask(0, 1, 0), 0u);
  EXPECT_EQ(falling_mask(0, 1, 0), 1u);
  // Stops the test before the next line would dereference null.
  ASSERT_NE(find_known_button(35), nullptr);
  EXPECT_EQ(find_known_button(35)->name, "IN_LOOK_AT_WEAPON");
  EXPECT_EQ(find_known_button(6), nullptr);
}

}  // namespace
}  // namespace dezi::input_command
