/*
 * Decodes, checks, trims, encodes and quotes UTF-8 text without locale support. decode_utf8_at is
 * the common base: validation, trimming and quoting all walk forward by the size it returns. A
 * malformed byte is reported as invalid with size 1, so a walk can go on at the next byte. Quoting
 * additionally looks up two range tables to decide which characters to escape.
 */
#include "dezi_zizozude_verizure/text/unicode_text.h"

#include <cstdio>

namespace dezi::text {

namespace {

// Both ends are inclusive.
struct Range {
  char32_t first;
  char32_t last;
};

bool in_ranges(char32_t c, const Range* ranges, std::size_t count) {
  for (std::size_t i = 0; i < count; ++i) {
    if (c >= ranges[i].first && c <= ranges[i].last) return true;
  }
  return false;
}

// Characters that would be invisible or reorder the text in a message: controls, format
// characters and separators other than the plain space.
constexpr Range kNonPrintable[] = {
    {0x0000, 0x001F}, {0x007F, 0x009F}, {0x00AD, 0x00AD}, {0x0600, 0x0605}, {0x061C, 0x061C},
    {0x06DD, 0x06DD}, {0x070F, 0x070F}, {0x180E, 0x180E}, {0x200B, 0x200F}, {0x2028, 0x202E},
    {0x2060, 0x2064}, {0x2066, 0x206F}, {0xFEFF, 0xFEFF}, {0xFFF9, 0xFFFB}, {0xE000, 0xF8FF},
    {0xFFFE, 0xFFFF}, {0x1D173, 0x1D17A}, {0xE0000, 0xE0FFF}, {0xF0000, 0x10FFFF},
};

// Combining marks that attach to the previous character (the main combining blocks).
constexpr Range kCombining[] = {
    {0x0300, 0x036F}, {0x0483, 0x0489}, {0x0591, 0x05BD}, {0x0610, 0x061A}, {0x064B, 0x065F},
    {0x1AB0, 0x1AFF}, {0x1DC0, 0x1DFF}, {0x200D, 0x200D}, {0x20D0, 0x20FF}, {0x302A, 0x302F},
    {0x3099, 0x309A}, {0xFE00, 0xFE0F}, {0xFE20, 0xFE2F},
};

void append_hex_escape(std::string& out, const char* prefix, unsigned value) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%s%x}", prefix, value);
  out += buf;
}

}  // namespace

// Needs pos < text.size(), as the first byte is read unchecked. The lead byte sets the length and
// the smallest code point allowed for it, and each following byte adds six bits: E2 82 AC starts
// with 2, becomes 0x82 and ends as 0x20AC.
DecodedChar decode_utf8_at(std::string_view text, std::size_t pos) {
  const auto b0 = static_cast<unsigned char>(text[pos]);
  if (b0 < 0x80) return {b0, 1, true};
  std::size_t len;
  char32_t cp;
  char32_t min;
  if ((b0 & 0xE0) == 0xC0) {
    len = 2, cp = b0 & 0x1F, min = 0x80;
  } else if ((b0 & 0xF0) == 0xE0) {
    len = 3, cp = b0 & 0x0F, min = 0x800;
  } else if ((b0 & 0xF8) == 0xF0) {
    len = 4, cp = b0 & 0x07, min = 0x10000;
  } else {
    // A continuation byte without a lead, or a byte from 0xF8 up.
    return {b0, 1, false};
  }
  // The sequence is cut off by the end of the text.
  if (pos + len > text.size()) return {b0, 1, false};
  for (std::size_t i = 1; i < len; ++i) {
    const auto b = static_cast<unsigned char>(text[pos + i]);
    if ((b & 0xC0) != 0x80) return {b0, 1, false};
    cp = (cp << 6) | (b & 0x3F);
  }
  // Rejects overlong forms, surrogates and values beyond Unicode. C0 80 decodes to 0, below the
  // two-byte minimum of 0x80.
  if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return {b0, 1, false};
  return {cp, len, true};
}

bool is_valid_utf8(std::string_view text) {
  std::size_t pos = 0;
  while (pos < text.size()) {
    // ASCII bytes skip the full decoder; the result would be the same.
    if (static_cast<unsigned char>(text[pos]) < 0x80) {
      ++pos;
      continue;
    }
    const DecodedChar d = decode_utf8_at(text, pos);
    if (!d.valid) return false;
    pos += d.size;
  }
  return true;
}

bool is_unicode_whitespace(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
         c == 0x3000;
}

// Returns a view into the caller's text, so that text must outlive it. Malformed bytes count as
// content and are never trimmed. For " a b ", begin is 1 and end moves to 2 and then 4, giving "a
// b"; text of only whitespace gives an empty view.
std::string_view trim_unicode_whitespace(std::string_view text) {
  std::size_t begin = 0;
  while (begin < text.size()) {
    const DecodedChar d = decode_utf8_at(text, begin);
    if (!d.valid || !is_unicode_whitespace(d.code_point)) break;
    begin += d.size;
  }
  // Walk forward to find the last non-space character; UTF-8 cannot be decoded backwards
  // without re-synchronising, and the texts trimmed here are short.
  std::size_t end = begin;
  std::size_t pos = begin;
  while (pos < text.size()) {
    const DecodedChar d = decode_utf8_at(text, pos);
    pos += d.size;
    if (!d.valid || !is_unicode_whitespace(d.code_point)) end = pos;
  }
  return text.substr(begin, end - begin);
}

// Expects a valid code point, as surrogates and values above 0x10FFFF are not checked for. 0x20AC
// takes the three-byte branch and gives E2 82 AC.
void append_utf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

std::string debug_quoted(std::string_view text) {
  std::string out;
  out.reserve(text.size() + 2);
  out += '"';
  std::size_t pos = 0;
  while (pos < text.size()) {
    const DecodedChar d = decode_utf8_at(text, pos);
    if (!d.valid) {
      append_hex_escape(out, "\\x{", static_cast<unsigned char>(text[pos]));
      ++pos;
      continue;
    }
    const char32_t c = d.code_point;
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\t': out += "\\t"; break;
      case '\r': out += "\\r"; break;
      case '\n': out += "\\n"; break;
      case 0: out += "\\0"; break;
      default:
        if (in_ranges(c, kNonPrintable, std::size(kNonPrintable)) ||
            in_ranges(c, kCombining, std::size(kCombining))) {
          append_hex_escape(out, "\\u{", static_cast<unsigned>(c));
        } else {
          // Copies the original bytes, so printable non-ASCII text stays readable.
          out.append(text.substr(pos, d.size));
        }
    }
    pos += d.size;
  }
  out += '"';
  return out;
}

}  // namespace dezi::text
