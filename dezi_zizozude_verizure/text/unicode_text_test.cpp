/*
 * Runs tables of inputs through the UTF-8 helpers and compares each result with a literal.
 * Trimming and quoting are checked on text that includes a malformed byte, validity on well-formed
 * and malformed sequences, and the encoder's output is fed back through the decoder. Rows are
 * independent, and SCOPED_TRACE puts a row's name into its failure message.
 */
#include "dezi_zizozude_verizure/text/unicode_text.h"

#include <gtest/gtest.h>

namespace dezi::text {
namespace {

TEST(UnicodeTextTest, TrimRemovesUnicodeWhiteSpaceOnly) {
  struct Case {
    const char* name;
    std::string input;
    std::string expected;
  } cases[] = {
      {"ascii", "  abc\t\n", "abc"},
      {"inner kept", " a b ", "a b"},
      {"nbsp and ideographic", "\u00A0x\u3000", "x"},
      {"next line U+0085", "\u0085y\u0085", "y"},
      {"all blank", " \u2003 ", ""},
      {"empty", "", ""},
      {"zero width space is not white space", "\u200Bz", "\u200Bz"},
      {"invalid byte stops trimming", "\xFF ", "\xFF"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(std::string(trim_unicode_whitespace(c.input)), c.expected);
  }
}

TEST(UnicodeTextTest, DebugQuotedEscapes) {
  // The named-controls row passes a length of 4, because a std::string built from the bare literal
  // would stop at its NUL.
  struct Case {
    const char* name;
    std::string input;
    std::string expected;
  } cases[] = {
      {"plain", "abc", "\"abc\""},
      {"quote and backslash", "a\"b\\c", "\"a\\\"b\\\\c\""},
      {"named controls", std::string("\t\r\n\0", 4), "\"\\t\\r\\n\\0\""},
      {"other control", "\x01\x7F", "\"\\u{1}\\u{7f}\""},
      {"C1 control", "\u0085", "\"\\u{85}\""},
      {"combining mark", "e\u0301", "\"e\\u{301}\""},
      {"printable non-ascii kept", "Ünï 日本", "\"Ünï 日本\""},
      {"zero width space", "\u200B", "\"\\u{200b}\""},
      {"invalid byte", "a\xC3", "\"a\\x{c3}\""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(debug_quoted(c.input), c.expected);
  }
}

TEST(UnicodeTextTest, Utf8Validity) {
  // The surrogate row's three bytes work out to U+D800 and the last four-byte row to U+110000, one
  // past the highest code point, so a correct bit pattern alone does not make a sequence valid.
  struct Case {
    const char* name;
    std::string input;
    bool valid;
  } cases[] = {
      {"ascii", "abc", true},
      {"four byte", "\xF0\x9F\x98\x80", true},
      {"truncated", "\xE6\x97", false},
      {"overlong slash", "\xC0\xAF", false},
      {"surrogate", "\xED\xA0\x80", false},
      {"above U+10FFFF", "\xF4\x90\x80\x80", false},
      {"lone continuation", "\x80", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(is_valid_utf8(c.input), c.valid);
  }
}

TEST(UnicodeTextTest, AppendUtf8RoundTripsThroughDecode) {
  // The samples encode to 1, 2, 3, 4 and 4 bytes.
  for (char32_t cp : {U'A', U'\u00E9', U'\u65E5', U'\U0001F600', U'\U0010FFFF'}) {
    std::string s;
    append_utf8(s, cp);
    const DecodedChar d = decode_utf8_at(s, 0);
    EXPECT_TRUE(d.valid);
    EXPECT_EQ(d.code_point, cp);
    EXPECT_EQ(d.size, s.size());
  }
}

}  // namespace
}  // namespace dezi::text
