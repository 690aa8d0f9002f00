#include "tessel/text/utf8.h"

#include <gtest/gtest.h>

namespace tessel::text {
namespace {

TEST(Utf8Lossy, ReplacesEachMaximalInvalidSubpart) {
  const std::string R = "\xEF\xBF\xBD";
  const struct {
    const char* name;
    std::string in;
    std::string expected;
  } cases[] = {
      {"ascii", "hello", "hello"},
      {"valid multibyte", "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80", "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80"},
      {"lone continuation", "a\x80z", "a" + R + "z"},
      {"bad lead bytes", "\xC0\xC1\xF5\xFF", R + R + R + R},
      {"truncated 3-byte then ascii", "\xE2\x82z", R + "z"},
      {"truncated at end", "ok\xF0\x9F\x98", "ok" + R},
      {"surrogate", "\xED\xA0\x80", R + R + R},
      {"overlong 3-byte", "\xE0\x80\xAF", R + R + R},
      {"above U+10FFFF", "\xF4\x90\x80\x80", R + R + R + R},
      {"largest code point", "\xF4\x8F\xBF\xBF", "\xF4\x8F\xBF\xBF"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(utf8_lossy(c.in), c.expected);
    // The validator accepts exactly the texts the lossy decoding leaves unchanged, also
    // behind a run of eight ASCII bytes (its fast path).
    EXPECT_EQ(is_valid_utf8(c.in), c.in == c.expected);
    EXPECT_EQ(is_valid_utf8("12345678" + c.in), c.in == c.expected);
  }
}

}  // namespace
}  // namespace tessel::text
