// Lossy UTF-8 decoding: every invalid sequence (maximal invalid subpart) becomes U+FFFD.
#pragma once

#include <string>
#include <string_view>

namespace tessel::text {

// Appends `bytes` to `out`, replacing each maximal invalid subpart by U+FFFD (EF BF BD).
void append_utf8_lossy(std::string_view bytes, std::string& out);
inline std::string utf8_lossy(std::string_view bytes) {
  std::string out;
  append_utf8_lossy(bytes, out);
  return out;
}

// True when `bytes` is well-formed UTF-8 (no overlongs, surrogates or code points above
// U+10FFFF): exactly the texts append_utf8_lossy leaves unchanged.
bool is_valid_utf8(std::string_view bytes);

}  // namespace tessel::text
