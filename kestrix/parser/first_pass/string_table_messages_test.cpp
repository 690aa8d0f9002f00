/*
 * Drives apply_create_string_table with encoded messages and checks the status, the slot added to
 * the created list and the recorded tables together. The cases separate the points where a create
 * can stop: at the text check, before a slot exists; at an unkept name, which leaves an empty
 * slot; and at decompression, after the slot is filled.
 */
#include "kestrix/parser/first_pass/string_table_messages.h"

#include <gtest/gtest.h>

#include "kestrix/parser/testing/demo_frames.h"
#include "tessel/proto/messages/server_messages.h"

namespace kestrix::first_pass {
namespace {

// Both passes read create messages through the one handler; they differ only in how a name
// that is not UTF-8 is taken, which decides whether the message fails or numbers a table.
TEST(StringTableMessages, CreateNumbersTablesAndChecksTextsAsAsked) {
  struct Case {
    const char* what;
    std::string name;
    bool undecodable_entries;
    TextCheck check;
    std::optional<ErrorKind> error;
    // Three outcomes: nullopt when no slot is added, false for an empty slot, true for one with
    // name and settings.
    std::optional<bool> slot_kept;  // the slot the message added, when it added one
  };
  const Case cases[] = {
      {"a kept table", "userinfo", false, TextCheck::Strict, std::nullopt, true},
      {"a table the passes drop", "decalprecache", false, TextCheck::Strict, std::nullopt, false},
      {"a name not UTF-8, first pass", "user\xFFinfo", false, TextCheck::Strict, ErrorKind::MalformedMessage,
       std::nullopt},
      {"a name not UTF-8, second pass", "user\xFFinfo", false, TextCheck::Lenient, std::nullopt, false},
      {"entries that do not decompress", "userinfo", true, TextCheck::Lenient, ErrorKind::MalformedMessage, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    tessel::proto::CSvcMsgCreateStringTable m;
    m.name = tessel::proto::wire::ProtoBytes(c.name);
    // With no entries announced, the failing compressed case can fail at the block itself, before
    // an entry is read.
    m.num_entries = 0;
    // These values differ from the defaults, so the checks at the end show that they were copied
    // from the message.
    m.user_data_size = 16;
    m.user_data_fixed_size = true;
    m.flags = 1;
    if (c.undecodable_entries) {
      m.data_compressed = true;
      m.string_data = tessel::proto::wire::ProtoBytes(std::string("\xFF\xFF\xFF", 3));
    }
    StringTableState tables;
    CreatedTableList created;
    std::vector<uint8_t> scratch;
    const Status s = apply_create_string_table(tables, created, kestrix::testing::encoded(m), c.check, scratch);
    if (c.error) {
      ASSERT_FALSE(s.has_value());
      EXPECT_EQ(s.error().kind(), *c.error);
    } else {
      ASSERT_TRUE(s.has_value()) << s.error().display();
    }
    // The undecodable-entries case expects both an error and one slot, as the slot is added before
    // decompression.
    ASSERT_EQ(created.size(), c.slot_kept ? 1u : 0u);
    if (!c.slot_kept) continue;
    ASSERT_EQ(created[0].has_value(), *c.slot_kept);
    if (!*c.slot_kept) {
      EXPECT_TRUE(tables.string_tables.empty());
      continue;
    }
    EXPECT_EQ(created[0]->name, c.name);
    EXPECT_EQ(created[0]->settings.user_data_size, 16);
    EXPECT_TRUE(created[0]->settings.user_data_fixed_size);
    EXPECT_EQ(created[0]->settings.flags, 1);
    EXPECT_FALSE(created[0]->settings.using_varint_bitcounts);
    // A successful create records a table even with zero entries; the failed one leaves its slot
    // but no table.
    EXPECT_EQ(tables.string_tables.size(), c.error ? 0u : 1u);
  }
}

}  // namespace
}  // namespace kestrix::first_pass
