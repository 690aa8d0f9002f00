/*
 * Works on raw bytes without any locale. Trimming recognises white space by its UTF-8 encoding,
 * from the front and from the back, and both UTF-8 functions walk the text through one shared
 * sequence check, differing in what they do when it reports 0.
 */
#include "corvane/text.h"

#include <cstdio>

namespace corvane {

// Inserted arguments go straight to the output and are not scanned again, so braces inside them
// stay as they are. Numbered placeholders do not move the counter for "{}": "{} {0} {}" with A and
// B gives "A A B".
std::string fill(std::string_view templ, std::initializer_list<std::string_view> args) {
  std::string out;
  out.reserve(templ.size() + 32);
  size_t next = 0;
  const std::string_view* list = args.begin();
  for (size_t i = 0; i < templ.size(); ++i) {
    if (templ[i] == '{') {
      // This finds the nearest closing brace, even one of a later placeholder. In "{ locale: '{0}'
      // }" the first brace pairs with the one after 0, the text between is no number, so just that
      // brace is copied and the scan goes on to meet "{0}".
      size_t close = templ.find('}', i);
      if (close != std::string_view::npos) {
        std::string_view inner = templ.substr(i + 1, close - i - 1);
        bool numeric = !inner.empty();
        size_t index = 0;
        for (char c : inner) {
          if (c < '0' || c > '9') numeric = false;
          else index = index * 10 + static_cast<size_t>(c - '0');
        }
        if (inner.empty()) index = next++;
        // A placeholder whose index has no argument falls through and is copied as written.
        if ((inner.empty() || numeric) && index < args.size()) {
          out.append(list[index]);
          i = close;
          continue;
        }
      }
    }
    out.push_back(templ[i]);
  }
  return out;
}

namespace {

// Length of the white-space code point at the start of `s`, or 0.
size_t white_space_prefix(std::string_view s) {
  if (s.empty()) return 0;
  unsigned char c = static_cast<unsigned char>(s[0]);
  // The range from tab to carriage return also takes in line feed, vertical tab and form feed.
  if (c == ' ' || (c >= '\t' && c <= '\r')) return 1;
  auto at = [&](size_t i) { return static_cast<unsigned char>(s[i]); };
  if (c == 0xC2 && s.size() >= 2 && (at(1) == 0x85 || at(1) == 0xA0)) return 2;
  if (s.size() >= 3) {
    if (c == 0xE1 && at(1) == 0x9A && at(2) == 0x80) return 3;                  // U+1680
    if (c == 0xE2 && at(1) == 0x80 && (at(2) <= 0x8A || at(2) == 0xA8 || at(2) == 0xA9 || at(2) == 0xAF))
      return 3;                                                                 // U+2000-200A, 2028, 2029, 202F
    if (c == 0xE2 && at(1) == 0x81 && at(2) == 0x9F) return 3;                  // U+205F
    if (c == 0xE3 && at(1) == 0x80 && at(2) == 0x80) return 3;                  // U+3000
  }
  return 0;
}

// Length of the white-space code point that ends `s`, or 0.
size_t white_space_suffix(std::string_view s) {
  // Tries tails of 1, 2 and 3 bytes until one is a whole white-space character. For E3 80 80 the
  // tails 80 and 80 80 match nothing and the third does. Each multi-byte pattern begins with a
  // lead byte, so the end of another valid character cannot match.
  for (size_t len = 1; len <= 3 && len <= s.size(); ++len) {
    std::string_view tail = s.substr(s.size() - len);
    if (white_space_prefix(tail) == len) return len;
  }
  return 0;
}

}  // namespace

// Returns a view into the caller's text, which must outlive the result; text of nothing but white
// space gives an empty view.
std::string_view trim(std::string_view text) {
  while (size_t n = white_space_prefix(text)) text.remove_prefix(n);
  while (size_t n = white_space_suffix(text)) text.remove_suffix(n);
  return text;
}

namespace {

// Length of the valid UTF-8 sequence at `i`, or 0 when it is invalid.
size_t utf8_sequence(std::string_view s, size_t i) {
  auto b = [&](size_t k) { return static_cast<unsigned char>(s[k]); };
  unsigned char c = b(i);
  if (c < 0x80) return 1;
  size_t len;
  // The allowed range of the second byte, narrowed below for four lead bytes. After E0 and F0 the
  // higher start rejects overlong forms; after ED the lower end rejects surrogates (ED A0 fails
  // because A0 is above 9F); after F4 it rejects values past U+10FFFF.
  unsigned char lo = 0x80, hi = 0xBF;
  if (c >= 0xC2 && c <= 0xDF) len = 2;
  else if (c == 0xE0) { len = 3; lo = 0xA0; }
  else if (c == 0xED) { len = 3; hi = 0x9F; }
  else if (c >= 0xE1 && c <= 0xEF) len = 3;
  else if (c == 0xF0) { len = 4; lo = 0x90; }
  else if (c >= 0xF1 && c <= 0xF3) len = 4;
  else if (c == 0xF4) { len = 4; hi = 0x8F; }
  else return 0;
  // A sequence cut off by the end of the text is invalid, and this check keeps the reads below
  // within bounds.
  if (i + len > s.size()) return 0;
  if (b(i + 1) < lo || b(i + 1) > hi) return 0;
  for (size_t k = 2; k < len; ++k)
    if (b(i + k) < 0x80 || b(i + k) > 0xBF) return 0;
  return len;
}

}  // namespace

bool is_valid_utf8(std::string_view bytes) {
  for (size_t i = 0; i < bytes.size();) {
    size_t n = utf8_sequence(bytes, i);
    if (n == 0) return false;
    i += n;
  }
  return true;
}

std::string utf8_lossy(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  for (size_t i = 0; i < bytes.size();) {
    size_t n = utf8_sequence(bytes, i);
    if (n == 0) {
      // One U+FFFD stands for each rejected byte, not for a whole broken sequence: a text ending
      // in E4 B8 gets two. Moving on by a single byte lets a valid character right after a bad
      // byte survive.
      out.append("\xEF\xBF\xBD");
      ++i;
    } else {
      out.append(bytes.substr(i, n));
      i += n;
    }
  }
  return out;
}

std::string exit_code_text(int32_t code) {
  uint32_t bits = static_cast<uint32_t>(code);
  char buf[32];
  // The unsigned copy is printed, so -1 comes out as 0xFFFFFFFF. The longest text has 21
  // characters and fits the buffer.
  if (bits & 0x80000000u) std::snprintf(buf, sizeof buf, "exit code: 0x%X", bits);
  else std::snprintf(buf, sizeof buf, "exit code: %d", code);
  return buf;
}

bool equals_ignore_ascii_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    // Bytes outside A to Z are compared as they are, so accented letters in different case do not
    // match.
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

}  // namespace corvane
