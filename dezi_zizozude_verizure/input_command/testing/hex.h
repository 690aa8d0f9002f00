// Test helpers: bytes from hexadecimal text (spaces allowed) and back.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace dezi::input_command::testing {

// Pairs digits across any other characters, so "0a ff", "0aff" and "0a-ff" give the same two
// bytes. A last digit without a partner is dropped: "0af" gives only 0a.
inline std::vector<uint8_t> unhex(std::string_view text) {
  std::vector<uint8_t> out;
  // First digit of the open pair, or -1 when the next digit starts a new byte.
  int high = -1;
  for (const char ch : text) {
    int v;
    if (ch >= '0' && ch <= '9') v = ch - '0';
    else if (ch >= 'a' && ch <= 'f') v = ch - 'a' + 10;
    else if (ch >= 'A' && ch <= 'F') v = ch - 'A' + 10;
    else continue;
    if (high < 0) {
      high = v;
    } else {
      out.push_back(static_cast<uint8_t>(high << 4 | v));
      high = -1;
    }
  }
  return out;
}

inline std::string tohex(std::span<const uint8_t> bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out;
  for (const uint8_t b : bytes) {
    // Only the first byte finds the text empty, so there is no leading or trailing space.
    if (!out.empty()) out.push_back(' ');
    out.push_back(kDigits[b >> 4]);
    out.push_back(kDigits[b & 15]);
  }
  return out;
}

}  // namespace dezi::input_command::testing
