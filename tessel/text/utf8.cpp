#include "tessel/text/utf8.h"

#include <cstdint>
#include <cstring>

namespace tessel::text {

namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

// The sequence starting with the non-ASCII byte bytes[i]: its end when it is well-formed,
// else (through `valid` false) the end of its maximal invalid subpart (at least i + 1).
size_t sequence_end(std::string_view bytes, size_t i, bool& valid) {
  const size_t n = bytes.size();
  auto byte_at = [&](size_t k) { return static_cast<uint8_t>(bytes[k]); };
  const uint8_t b = byte_at(i);
  size_t len = 0;
  uint8_t lo = 0x80, hi = 0xBF;  // allowed range of the second byte
  if (b >= 0xC2 && b <= 0xDF) {
    len = 2;
  } else if (b == 0xE0) {
    len = 3, lo = 0xA0;
  } else if ((b >= 0xE1 && b <= 0xEC) || b == 0xEE || b == 0xEF) {
    len = 3;
  } else if (b == 0xED) {
    len = 3, hi = 0x9F;  // no surrogates
  } else if (b == 0xF0) {
    len = 4, lo = 0x90;
  } else if (b >= 0xF1 && b <= 0xF3) {
    len = 4;
  } else if (b == 0xF4) {
    len = 4, hi = 0x8F;  // nothing above U+10FFFF
  }
  size_t k = i + 1;
  valid = false;
  if (len != 0 && k < n && byte_at(k) >= lo && byte_at(k) <= hi) {
    ++k;
    while (k < i + len && k < n && byte_at(k) >= 0x80 && byte_at(k) <= 0xBF) ++k;
    valid = k == i + len;
  }
  return k;
}

}  // namespace

void append_utf8_lossy(std::string_view bytes, std::string& out) {
  out.reserve(out.size() + bytes.size());
  const size_t n = bytes.size();
  size_t i = 0;
  size_t run_start = 0;  // start of the valid run not yet appended
  while (i < n) {
    if (static_cast<uint8_t>(bytes[i]) < 0x80) {
      ++i;
      continue;
    }
    bool valid = false;
    const size_t k = sequence_end(bytes, i, valid);
    if (!valid) {
      // Replace the maximal subpart bytes[i, k) (at least one byte) by one U+FFFD.
      out.append(bytes.substr(run_start, i - run_start));
      out.append(kReplacement);
      run_start = k;
    }
    i = k;
  }
  out.append(bytes.substr(run_start));
}

bool is_valid_utf8(std::string_view bytes) {
  const size_t n = bytes.size();
  size_t i = 0;
  while (i < n) {
    // Eight ASCII bytes at a time: most texts met here are weapon and player names.
    if (n - i >= 8) {
      uint64_t word;
      std::memcpy(&word, bytes.data() + i, 8);
      if ((word & 0x8080808080808080ull) == 0) {
        i += 8;
        continue;
      }
    }
    if (static_cast<uint8_t>(bytes[i]) < 0x80) {
      ++i;
      continue;
    }
    bool valid = false;
    i = sequence_end(bytes, i, valid);
    if (!valid) return false;
  }
  return true;
}

}  // namespace tessel::text
