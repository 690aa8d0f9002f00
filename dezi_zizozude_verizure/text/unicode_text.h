// UTF-8 helpers shared by the library's checks and messages: decoding, Unicode white-space
// trimming and the quoted debug form of a text used in error messages.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace dezi::text {

// One decoded code point; `size` is the number of bytes consumed (1 to 4). An invalid or
// truncated sequence decodes as `valid` false with size 1, so callers can step over it.
struct DecodedChar {
  char32_t code_point = 0;
  std::size_t size = 1;
  bool valid = false;
};

// Decodes the code point starting at `text[pos]`; requires pos < text.size().
DecodedChar decode_utf8_at(std::string_view text, std::size_t pos);

// True when the whole text is well-formed UTF-8 (no overlongs, no surrogates, <= U+10FFFF).
bool is_valid_utf8(std::string_view text);

// Unicode White_Space property.
bool is_unicode_whitespace(char32_t c);

// Removes Unicode white space at both ends; the view aliases `text`.
std::string_view trim_unicode_whitespace(std::string_view text);

// Appends the UTF-8 encoding of `c` to `out`.
void append_utf8(std::string& out, char32_t c);

// Debug form of a text: in double quotes, backslash and quote escaped, \t \r \n \0, and
// other non-printable characters and combining marks as \u{hex}. Invalid bytes show as \x{hex}.
std::string debug_quoted(std::string_view text);

}  // namespace dezi::text
