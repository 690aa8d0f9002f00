/*
 * Checks the byte-level edits against messages written out by hand, so the expected output is
 * exact to the byte. Small helpers build the fields: bytes for literal values, ld for a
 * length-delimited field and cat to join them. The tests cover replacing and appending a name,
 * refusing malformed input, and editing chosen key entries inside an event.
 */
#include "dezi_zizozude_verizure/player_aliases/message_edit.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace dezi::player_aliases {
namespace {

Bytes bytes(std::initializer_list<int> values) {
  Bytes out;
  for (int v : values) out.push_back(static_cast<uint8_t>(v));
  return out;
}

// Key and length take one byte each, which holds for field numbers up to 15 and payloads up to 127
// bytes. ld(3, "ab") gives 0x1A 0x02 'a' 'b', as 3 << 3 | 2 is 26.
Bytes ld(uint32_t number, std::string_view payload) {
  Bytes out(2 + payload.size());
  out[0] = static_cast<uint8_t>(number << 3 | 2);
  out[1] = static_cast<uint8_t>(payload.size());
  std::copy(payload.begin(), payload.end(), out.begin() + 2);
  return out;
}

Bytes cat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

TEST(SetName, ReplacesEveryNameFieldAndKeepsTheRestInPlace) {
  struct Case {
    std::string name;
    Bytes input;
    Bytes expected;
  };
  const Bytes varint_field = bytes({0x10, 0x96, 0x01});      // field 2 = 150
  // 0x19 is 3 << 3 | 1, so this is field 3 with eight fixed bytes.
  const Bytes fixed64_field = bytes({0x19, 1, 2, 3, 4, 5, 6, 7, 8});
  const Bytes unknown_ld = ld(9, "zz");
  // All cases set field 1. The overlong key 0x8A 0x00 still decodes to 10, field 1
  // length-delimited, so it is replaced. In the group case the bytes 0x08 0x01 lie inside field
  // 3's group, so they are copied with it and the name is appended after the end marker 0x1C.
  const std::vector<Case> cases = {
      {"empty message gets the field appended", {}, ld(1, "Nick")},
      {"name first", cat({ld(1, "old"), varint_field}), cat({ld(1, "Nick"), varint_field})},
      {"name between fields keeps its place", cat({varint_field, ld(1, "longer old name"), fixed64_field}),
       cat({varint_field, ld(1, "Nick"), fixed64_field})},
      {"every occurrence replaced", cat({ld(1, "a"), unknown_ld, ld(1, "b")}),
       cat({ld(1, "Nick"), unknown_ld, ld(1, "Nick")})},
      {"no name: appended after unknown fields", cat({unknown_ld, varint_field}),
       cat({unknown_ld, varint_field, ld(1, "Nick")})},
      // A non-canonical (overlong) key is kept as written; only the length is new.
      {"overlong key bytes kept", bytes({0x8A, 0x00, 0x01, 'x'}), bytes({0x8A, 0x00, 0x04, 'N', 'i', 'c', 'k'})},
      {"varint field 1 is not a name", bytes({0x08, 0x05}), cat({bytes({0x08, 0x05}), ld(1, "Nick")})},
      {"group skipped whole", bytes({0x1B, 0x08, 0x01, 0x1C}), cat({bytes({0x1B, 0x08, 0x01, 0x1C}), ld(1, "Nick")})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto r = set_name(c.input, 1, "Nick");
    ASSERT_TRUE(r.has_value()) << r.error().display();
    EXPECT_EQ(*r, c.expected);
  }
}

TEST(SetName, MalformedInputIsADecodeError) {
  struct Case {
    std::string name;
    Bytes input;
  };
  // Each input breaks one wire rule. The large key decodes to 2^32, one above the 32-bit range,
  // and in the mismatched group field 1 is opened by 0x0B but 0x14 closes field 2.
  const std::vector<Case> cases = {
      {"truncated varint", bytes({0x08, 0x80})},
      {"length past end", bytes({0x0A, 0x05, 'a'})},
      {"truncated fixed32", bytes({0x0D, 1, 2})},
      {"wire type 6", bytes({0x0E, 0x00})},
      {"wire type 7", bytes({0x0F, 0x00})},
      {"field number 0", bytes({0x02, 0x00})},
      {"key beyond 32 bits", bytes({0x80, 0x80, 0x80, 0x80, 0x10, 0x00})},
      {"lone end group", bytes({0x0C})},
      {"mismatched end group", bytes({0x0B, 0x14})},
      {"unterminated group", bytes({0x0B, 0x08, 0x01})},
      {"eleven-byte varint", bytes({0x08, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x01})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto r = set_name(c.input, 1, "x");
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error().kind(), tessel::ErrorKind::ProtobufDecode);
  }
  // Groups nested 100 deep are fine, 101 deep are refused.
  auto nested = [](int depth) {
    // 0x0B opens and 0x0C closes a group of field 1, so the message is well formed at any depth
    // and only the nesting limit can refuse it.
    Bytes b;
    for (int i = 0; i < depth; ++i) b.push_back(0x0B);
    for (int i = 0; i < depth; ++i) b.push_back(0x0C);
    return b;
  };
  EXPECT_TRUE(set_name(nested(100), 2, "x").has_value());
  EXPECT_FALSE(set_name(nested(101), 2, "x").has_value());
}

// The event has other fields before and between its key entries; they must stay in place and must
// not shift the entry index.
TEST(EditBytesFields, EditsOnlyChosenKeyEntries) {
  const Bytes key0 = cat({bytes({0x08, 0x01}), ld(2, "old")});  // type 1, val_string "old"
  const Bytes key1 = bytes({0x08, 0x03, 0x20, 0x07});           // type 3, val_long 7
  const Bytes key2 = cat({ld(2, "other"), bytes({0x08, 0x01})});
  const Bytes event = cat({bytes({0x10, 0x2A}), ld(3, std::string(key0.begin(), key0.end())),
                           ld(3, std::string(key1.begin(), key1.end())), bytes({0x20, 0x05}),
                           ld(3, std::string(key2.begin(), key2.end()))});
  // Records the indexes offered, to show that each entry is asked about once, in order, even after
  // one was declined.
  std::vector<size_t> asked;
  auto r = edit_bytes_fields(event, [&](size_t i) -> std::optional<std::string_view> {
    asked.push_back(i);
    if (i == 1) return std::nullopt;
    return std::string_view("Nick");
  });
  ASSERT_TRUE(r.has_value());
  ASSERT_TRUE(r->has_value());
  // The entry lengths have to follow the edit: the first entry grows from 7 to 8 bytes, and the
  // last shrinks from 9 to 8.
  const Bytes new0 = cat({bytes({0x08, 0x01}), ld(2, "Nick")});
  const Bytes new2 = cat({ld(2, "Nick"), bytes({0x08, 0x01})});
  const Bytes expected = cat({bytes({0x10, 0x2A}), ld(3, std::string(new0.begin(), new0.end())),
                              ld(3, std::string(key1.begin(), key1.end())), bytes({0x20, 0x05}),
                              ld(3, std::string(new2.begin(), new2.end()))});
  EXPECT_EQ(**r, expected);
  EXPECT_EQ(asked, (std::vector<size_t>{0, 1, 2}));

  // With nothing chosen the call succeeds but holds no message, which tells the caller to keep the
  // original bytes.
  auto unchanged = edit_bytes_fields(event, [](size_t) { return std::optional<std::string_view>(); });
  ASSERT_TRUE(unchanged.has_value());
  EXPECT_FALSE(unchanged->has_value());

  // A malformed key entry is an error once it is edited.
  const Bytes bad_event = cat({ld(3, "\x0A\x09")});
  auto bad = edit_bytes_fields(bad_event, [](size_t) { return std::optional<std::string_view>("x"); });
  EXPECT_FALSE(bad.has_value());
}

}  // namespace
}  // namespace dezi::player_aliases
