/*
 * Checks the path from hand-built protobuf messages through GameEventList and GameEvent to single
 * EventValue conversions. The event tests first build a list, then an event that refers to it, so
 * the list is a local declared before the event and outlives it. Names are resolved by position:
 * the value at index i belongs to the declared key at index i. The conversion tests at the end
 * need no message and work on values alone.
 */
#include "tessel/event/game_event.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>

#include "tessel/event/game_event_list.h"
#include "tessel/proto/messages/network_base_messages.h"
#include "tessel/proto/messages/server_messages.h"

namespace tessel::event {
namespace {

// Each key is declared as long, whatever value a test later puts at its position, so a test with a
// bool value also shows that the declared type is ignored.
proto::CSvcMsgGameEventListDescriptorT descriptor(int32_t id, std::string name, std::vector<std::string> keys) {
  proto::CSvcMsgGameEventListDescriptorT d;
  d.eventid = id;
  d.name = std::move(name);
  for (auto& k : keys) {
    proto::CSvcMsgGameEventListKeyT key;
    key.name = std::move(k);
    key.type = proto::kEventKeyLong;
    d.keys.push_back(std::move(key));
  }
  return d;
}

// Sets the type code only and leaves the val_ fields absent. The caller fills in the one it needs,
// or none to test the default for an absent field.
proto::CSvcMsgGameEventKeyT value_key(int32_t type) {
  proto::CSvcMsgGameEventKeyT k;
  k.type = type;
  return k;
}

TEST(GameEventList, LaterDescriptorOfSameIdWins) {
  proto::CSvcMsgGameEventList message;
  message.descriptors.push_back(descriptor(7, "first", {}));
  message.descriptors.push_back(descriptor(-2, "negative", {}));
  message.descriptors.push_back(descriptor(7, "second", {"a"}));
  proto::CSvcMsgGameEventListDescriptorT no_id;  // absent id counts as 0, absent name as ""
  message.descriptors.push_back(no_id);
  GameEventList list(message);
  // Four descriptors with ids 7, -2, 7 and 0 leave three entries.
  ASSERT_EQ(list.size(), 3u);
  ASSERT_NE(list.find(7), nullptr);
  EXPECT_EQ(list.find(7)->name(), "second");
  ASSERT_NE(list.find(0), nullptr);
  EXPECT_EQ(list.find(0)->name(), "");

  const std::string text = list.display();
  EXPECT_LT(text.find("-2"), text.find("second"));  // ascending signed id order
  EXPECT_EQ(text.find("first"), std::string::npos);
}

TEST(GameEvent, ValuesFollowTheirOwnTypeCodes) {
  struct Case {
    const char* name;
    std::function<void(proto::CSvcMsgGameEventKeyT&)> fill;
    int32_t type;
    EventValue expected;
  };
  // The type codes as they stand on the wire, so the named codes are checked as well.
  const Case cases[] = {
      {"string", [](auto& k) { k.val_string = "abc"; }, 1, EventValue(std::string("abc"))},
      {"absent string", [](auto&) {}, 1, EventValue(std::string())},
      {"float", [](auto& k) { k.val_float = 1.5f; }, 2, EventValue(1.5f)},
      {"long", [](auto& k) { k.val_long = -4; }, 3, EventValue(int32_t{-4})},
      {"absent short", [](auto&) {}, 4, EventValue(int32_t{0})},
      {"byte keeps low 8 bits", [](auto& k) { k.val_byte = 300; }, 5, EventValue(uint8_t{44})},
      {"bool", [](auto& k) { k.val_bool = true; }, 6, EventValue(true)},
      {"uint64", [](auto& k) { k.val_uint64 = 76561198000000000ull; }, 7, EventValue(uint64_t{76561198000000000ull})},
      {"type 8 reads long", [](auto& k) { k.val_long = 9; }, 8, EventValue(int32_t{9})},
      {"type 9 reads short", [](auto& k) { k.val_short = 11; }, 9, EventValue(int32_t{11})},
  };
  // An empty list is enough: values are built from the message's own type codes, so no definition
  // has to exist.
  GameEventList list;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    proto::CSvcMsgGameEvent message;
    message.keys.push_back(value_key(c.type));
    c.fill(message.keys.back());
    GameEvent event(message, list);
    ASSERT_EQ(event.values().size(), 1u);
    // For the byte case 300 is 256 + 44, so 44 remains. The absent cases expect an empty string
    // and 0 rather than a dropped value.
    EXPECT_EQ(event.values()[0], c.expected);
  }
}

TEST(GameEvent, KeyLookupAndIteration) {
  proto::CSvcMsgGameEventList list_message;
  list_message.descriptors.push_back(descriptor(3, "player_hurt", {"userid", "health", "userid"}));
  GameEventList list(list_message);

  proto::CSvcMsgGameEvent message;
  message.eventid = 3;
  // By position, userid gets 10, health 20 and the second userid 30; 40 has no declared key.
  for (int32_t v : {10, 20, 30, 40}) {
    message.keys.push_back(value_key(proto::kEventKeyLong));
    message.keys.back().val_long = v;
  }
  GameEvent event(message, list);
  EXPECT_EQ(event.name(), "player_hurt");

  auto userid = event.get_value("userid");  // the later of two equal names
  ASSERT_TRUE(userid.has_value());
  EXPECT_EQ(**userid, EventValue(int32_t{30}));
  auto missing = event.get_value("");
  ASSERT_FALSE(missing.has_value());
  EXPECT_EQ(missing.error().kind(), ErrorKind::GameEvent);
  EXPECT_EQ(missing.error().display(), "Unknown key: ");

  auto items = event.items();  // stops at the shorter list: 3 keys, 4 values
  ASSERT_EQ(items.size(), 3u);
  EXPECT_EQ(items[0].key.name, "userid");
  // Iteration goes by position, so both userid keys appear with their own values, while the lookup
  // by name above reaches only the later one.
  EXPECT_EQ(items[2].value, EventValue(int32_t{30}));

  const std::string text = event.display();
  EXPECT_NE(text.find("Key"), std::string::npos);
  EXPECT_NE(text.find("health"), std::string::npos);
  EXPECT_NE(text.find("Int(20)"), std::string::npos);
  // The value without a key gets no row, as the table is built from the items.
  EXPECT_EQ(text.find("Int(40)"), std::string::npos);
}

TEST(GameEvent, MissingDefinitionAndShortOrUntypedValues) {
  proto::CSvcMsgGameEventList list_message;
  list_message.descriptors.push_back(descriptor(1, "e", {"a", "b", "c"}));
  GameEventList list(list_message);

  proto::CSvcMsgGameEvent message;
  message.eventid = 1;
  message.keys.push_back(value_key(42));  // no kind: "a" has no value
  message.keys.push_back(value_key(proto::kEventKeyBool));
  message.keys.back().val_bool = true;
  GameEvent event(message, list);
  EXPECT_FALSE(event.get_value("a").has_value());
  auto b = event.get_value("b");  // keeps its own position
  ASSERT_TRUE(b.has_value());
  EXPECT_EQ(**b, EventValue(true));
  EXPECT_FALSE(event.get_value("c").has_value());  // past the values
  // Three keys and two values give two shared positions, and the untyped first one is skipped,
  // which leaves only "b".
  EXPECT_EQ(event.items().size(), 1u);

  proto::CSvcMsgGameEvent unknown;
  unknown.eventid = 99;
  GameEvent undeclared(unknown, list);
  EXPECT_EQ(undeclared.name(), "");
  EXPECT_TRUE(undeclared.items().empty());
  EXPECT_FALSE(undeclared.get_value("a").has_value());
  // The heading row is printed even when there are no items.
  EXPECT_FALSE(undeclared.display().empty());
}

TEST(EventValue, DebugForms) {
  EXPECT_EQ(EventValue(int32_t{3}).debug(), "Int(3)");
  // The fraction is kept for whole numbers, so a float stays recognisable as one.
  EXPECT_EQ(EventValue(1.0f).debug(), "Float(1.0)");
  // The inner quote is escaped: a"b prints as String("a\"b").
  EXPECT_EQ(EventValue(std::string("a\"b")).debug(), "String(\"a\\\"b\")");
  EXPECT_EQ(EventValue(true).debug(), "Bool(true)");
  EXPECT_EQ(EventValue(uint8_t{7}).debug(), "Byte(7)");
  EXPECT_EQ(EventValue(uint64_t{9}).debug(), "U64(9)");
}

// Expects a ConversionError with the given value text and target name.
template <typename T>
void expect_refused(const Result<T>& r, const std::string& value, const std::string& target) {
  // ASSERT leaves only this helper, not the calling test, but it stops error() from being read on
  // a successful result.
  ASSERT_FALSE(r.has_value());
  ASSERT_NE(r.error().game_event_error(), nullptr);
  EXPECT_EQ(r.error().display(), "Conversion error: " + value + " -> " + target);
}

TEST(EventValue, IntegerConversions) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  // Floats are cut toward zero and then clamped to the target: 3.9 gives 3, -1.5 becomes -1 and
  // then 0 for an unsigned target, and 1000 stops at 127. NaN gives 0.
  EXPECT_EQ(*EventValue(3.9f).try_into<int8_t>(), 3);
  EXPECT_EQ(*EventValue(-1.5f).try_into<uint8_t>(), 0);
  EXPECT_EQ(*EventValue(1000.0f).try_into<int8_t>(), 127);
  EXPECT_EQ(*EventValue(nan).try_into<int32_t>(), 0);
  EXPECT_EQ(*EventValue(1e30f).try_into<int64_t>(), std::numeric_limits<int64_t>::max());
  EXPECT_EQ(*EventValue(uint8_t{200}).try_into<int16_t>(), 200);
  EXPECT_EQ(*EventValue(int32_t{-1}).try_into<Int128>(), Int128{-1});
  // The value is widened as unsigned, so all 64 set bits stay a large positive number, while the
  // signed -1 above keeps its sign.
  EXPECT_EQ(*EventValue(uint64_t{~0ull}).try_into<UInt128>(), UInt128{~0ull});
  EXPECT_EQ(*EventValue(int32_t{-7}).try_into_isize(), -7);

  // Unlike floats, integers that don't fit are refused rather than clamped, and the error shows
  // the bare number.
  expect_refused(EventValue(int32_t{-1}).try_into<uint32_t>(), "-1", "u32");
  expect_refused(EventValue(int32_t{-1}).try_into_usize(), "-1", "usize");
  expect_refused(EventValue(uint64_t{200}).try_into<int8_t>(), "200", "i8");
  expect_refused(EventValue(uint8_t{200}).try_into<int8_t>(), "200", "i8");
  expect_refused(EventValue(int32_t{300}).try_into<int8_t>(), "300", "i8");
  // 2^63 is one more than the largest 64-bit signed value, so this is the smallest uint64 that
  // must be refused.
  expect_refused(EventValue(uint64_t{1ull << 63}).try_into_isize(), "9223372036854775808", "isize");
  // A value of the wrong kind is refused whatever its content, even the text "5", and the error
  // shows the debug form instead of a bare number.
  expect_refused(EventValue(true).try_into<int32_t>(), "Bool(true)", "i32");
  expect_refused(EventValue(std::string("5")).try_into<uint16_t>(), "String(\"5\")", "u16");
}

TEST(EventValue, KindConversions) {
  EXPECT_EQ(*EventValue(true).try_into<bool>(), true);
  EXPECT_EQ(*EventValue(2.5f).try_into<float>(), 2.5f);
  // There is no conversion between kinds here: 1 doesn't become true, and the integer 7 doesn't
  // become a float.
  expect_refused(EventValue(int32_t{1}).try_into<bool>(), "Int(1)", "bool");
  expect_refused(EventValue(int32_t{7}).try_into<float>(), "Int(7)", "f32");
  expect_refused(EventValue(1.0f).try_into<std::string>(), "Float(1.0)", "String");

  EventValue text(std::string("name"));
  EXPECT_EQ(*text.try_into<std::string>(), "name");  // kept value: copied
  EXPECT_EQ(text, EventValue(std::string("name")));
  // Converts from an rvalue, which may give up its string, so text must not be read after this
  // line.
  EXPECT_EQ(*std::move(text).try_into<std::string>(), "name");
}

}  // namespace
}  // namespace tessel::event
