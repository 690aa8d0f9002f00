#include "corvane/text.h"

#include <gtest/gtest.h>

namespace corvane {
namespace {

TEST(Text, FillsInOrderAndByPosition) {
  EXPECT_EQ(fill("{}-{}", {"12", "34"}), "12-34");
  EXPECT_EQ(fill("{0}正在运行。{1}与{0}", {"A", "B"}), "A正在运行。B与A");
  // A literal brace that is no placeholder stays as written.
  EXPECT_EQ(fill("{ locale: '{0}' }", {"en"}), "{ locale: 'en' }");
}

TEST(Text, TrimsAsciiAndUnicodeWhiteSpace) {
  EXPECT_EQ(trim("  \t abc \r\n"), "abc");
  EXPECT_EQ(trim("\xE3\x80\x80" "abc" "\xC2\xA0"), "abc");  // ideographic space, no-break space
  EXPECT_EQ(trim(" \n "), "");
  EXPECT_EQ(trim("中文"), "中文");  // multi-byte letters are not white space
}

TEST(Text, Utf8ValidationAndLossyDecoding) {
  EXPECT_TRUE(is_valid_utf8("plain 中文 ✓"));
  EXPECT_FALSE(is_valid_utf8("\xFF"));
  EXPECT_FALSE(is_valid_utf8("\xE4\xB8"));        // truncated
  EXPECT_FALSE(is_valid_utf8("\xED\xA0\x80"));    // surrogate
  EXPECT_FALSE(is_valid_utf8("\xC0\xAF"));        // overlong
  EXPECT_EQ(utf8_lossy("a\xFF" "b"), "a\xEF\xBF\xBD" "b");
}

TEST(Text, ExitCodeText) {
  struct Case {
    int32_t code;
    const char* text;
  } cases[] = {{0, "exit code: 0"}, {1, "exit code: 1"}, {255, "exit code: 255"},
               {static_cast<int32_t>(0xC0000005u), "exit code: 0xC0000005"}, {-1, "exit code: 0xFFFFFFFF"}};
  for (const auto& c : cases) EXPECT_EQ(exit_code_text(c.code), c.text);
}

}  // namespace
}  // namespace corvane
