/*
 * Checks how ids are handed out, what a copied dictionary shares with its source, where the id
 * range ends and how ids resolve back to texts. Each test builds its own small dictionary or calls
 * the free functions directly, so the tests do not depend on each other.
 */
#include "kestrix/parser/second_pass/values/string_dictionary.h"

#include <gtest/gtest.h>

#include "kestrix/parser/internal_error.h"

namespace kestrix::second_pass {
namespace {

TEST(StringDictionary, IdsInOrderOfFirstAppearance) {
  StringDictionary dictionary;
  EXPECT_EQ(dictionary.intern("a"), 0u);
  EXPECT_EQ(dictionary.intern("b"), 1u);
  EXPECT_EQ(dictionary.intern("a"), 0u);
  // The empty string is an ordinary text with its own id, not a missing value.
  EXPECT_EQ(dictionary.intern(""), 2u);
  ASSERT_EQ(dictionary.value_count(), 3u);
  EXPECT_EQ(dictionary.text(0), "a");
  EXPECT_EQ(dictionary.text(1), "b");
  EXPECT_EQ(dictionary.find("b"), 1u);
  EXPECT_EQ(dictionary.find("c"), std::nullopt);
  EXPECT_TRUE(dictionary.rows().empty());
}

TEST(StringDictionary, CopiesShareTheTextsAndOutliveTheOriginal) {
  auto original = std::make_unique<StringDictionary>();
  original->intern("x");
  original->intern("y");
  original->rows() = {1, 0};
  original->numeric_ids()[NumericKey::narrow(5)] = 1;
  const StringDictionary copy = *original;
  EXPECT_EQ(copy.values()[0], original->values()[0]);  // one shared text, not a copy
  // The original goes before the lookups, so they pass only if the copy's map views texts the copy
  // itself keeps alive.
  original.reset();
  EXPECT_EQ(copy.find("y"), 1u);
  EXPECT_EQ(copy.rows(), (std::vector<uint32_t>{1, 0}));
  EXPECT_EQ(copy.numeric_ids().count(NumericKey::narrow(5)), 1u);
  EXPECT_EQ(copy.numeric_ids().count(NumericKey::wide_key(5)), 0u);  // the two sorts never match
}

// Calls new_string_id directly because filling a dictionary with over four billion texts is
// impractical.
TEST(StringDictionary, IdLimits) {
  EXPECT_EQ(new_string_id(0), 0u);
  EXPECT_EQ(new_string_id(0xFFFFFFFEull), 0xFFFFFFFEu);
  // The first length fits 32 bits but equals the missing marker; the second is the first that no
  // longer fits, hence the different messages.
  const std::pair<uint64_t, const char*> limits[] = {
      {0xFFFFFFFFull, "string dictionary exhausted its value IDs"},
      {0x100000000ull, "string dictionary exceeds addressable IDs"},
  };
  for (const auto& [length, message] : limits) {
    try {
      new_string_id(length);
      ADD_FAILURE() << "no error for " << length;
    } catch (const InternalError& error) {
      EXPECT_EQ(std::string(error.what()), message);
    }
  }
}

TEST(ResolveStringIds, TextsMissingAndOutOfRange) {
  StringDictionary dictionary;
  dictionary.intern("x");
  dictionary.intern("y");
  const std::vector<uint32_t> ids = {1, kMissingStringId, 0};
  const auto texts = resolve_string_ids(ids, dictionary.values());
  ASSERT_EQ(texts.size(), 3u);
  EXPECT_EQ(texts[0], "y");
  EXPECT_EQ(texts[1], std::nullopt);
  EXPECT_EQ(texts[2], "x");
  // Two texts have ids 0 and 1, so 2 is the first id out of range.
  const std::vector<uint32_t> beyond = {2};
  EXPECT_THROW(resolve_string_ids(beyond, dictionary.values()), InternalError);
}

}  // namespace
}  // namespace kestrix::second_pass
