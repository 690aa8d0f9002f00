// The second pass's frame loop and full-packet handling, run over demos made frame by
// frame: where a run stops, what it refuses, what a full packet applies, and the tick
// interval it takes from the header.
#include "kestrix/parser/second_pass/parser.h"

#include <gtest/gtest.h>

#include "kestrix/parser/first_pass/parser.h"
#include "kestrix/parser/testing/demo_frames.h"
#include "kestrix/parser/testing/prepared_parse.h"
#include "tessel/proto/messages/demo_messages.h"
#include "tessel/proto/messages/network_base_messages.h"
#include "tessel/proto/messages/user_messages.h"
#include "tests/support/demo_builder/demo_builder.h"
#include "tests/support/demo_builder/scenarios.h"

namespace kestrix::second_pass {
namespace {

using kestrix::testing::Frame;
using kestrix::testing::InnerMessage;

// The static is built on the first call and then shared by the tests of the process. It is handed
// out const, so a test takes its own parser from it, or a clone of its output, and changes only
// that.
const kestrix::testing::PreparedParse& prepared() {
  static const kestrix::testing::PreparedParse p(vantora::testing::events_match());
  return p;
}

// One text message in one packet. The parser turns it into an event row named "server_message", so
// counting those rows with rows_named tells how many of these packets a run handled.
std::vector<uint8_t> chat_packet(const char* text) {
  tessel::proto::CUserMessageSayText say;
  say.text = text;
  return kestrix::testing::packet_payload({{tessel::proto::UM_SayText, kestrix::testing::encoded(say)}});
}

size_t rows_named(const SecondPassParser& p, std::string_view name) {
  return static_cast<size_t>(std::count_if(p.events.begin(), p.events.end(), [&](const EventRow& e) { return e.name == name; }));
}

// Each case must end without an error, so data that breaks off counts as a normal end. The row
// count is what tells whether the last frame was handled.
TEST(FrameLoop, WhereARunEnds) {
  const std::vector<uint8_t> chat = chat_packet("hello");
  std::vector<uint8_t> stop_at_end = kestrix::testing::join_frames({{7, 5, chat}, {0, 6, {}}});
  std::vector<uint8_t> two_bytes_left = kestrix::testing::join_frames({{7, 5, chat}});
  // A frame header is command, tick and payload size, at least one byte each. These two bytes
  // could be a packet command and tick 5 but leave no room for a size, so no third field may be
  // read.
  two_bytes_left.insert(two_bytes_left.end(), {0x07, 0x05});
  // The last frame's payload ends exactly at the end of the data: it is handled.
  const std::vector<uint8_t> exact = kestrix::testing::join_frames({{7, 5, chat}, {7, 6, chat}});
  std::vector<uint8_t> cut = exact;
  cut.pop_back();  // the last payload runs one byte past the end: not handled
  const struct {
    const char* name;
    const std::vector<uint8_t>* data;
    size_t rows;
  } cases[] = {{"stop frame of size 0 at the very end", &stop_at_end, 1},
               {"fewer than three bytes left", &two_bytes_left, 1},
               {"a payload that ends at the end of the data", &exact, 2},
               {"a payload past the end", &cut, 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SecondPassParser p = prepared().parser();
    const Status s = p.run(*c.data);
    ASSERT_TRUE(s.has_value()) << s.error().display();
    EXPECT_EQ(rows_named(p, "server_message"), c.rows);
  }
}

TEST(FrameLoop, CommandsAboveNineteenAreRefused) {
  const std::vector<uint8_t> chat = chat_packet("x");
  // Builds a packet, then a frame of the given command with tick 6 and size 0, then an empty
  // packet. For an accepted command the run must therefore also get past the frame that follows
  // it.
  auto with_command = [&](uint32_t command) {
    std::vector<uint8_t> d = kestrix::testing::join_frames({{7, 5, chat}});
    d.insert(d.end(), {static_cast<uint8_t>(command), 0x06, 0x00});
    d.insert(d.end(), {0x07, 0x07, 0x00});
    return d;
  };
  // Bit 0x40 of the command marks a compressed payload and is taken off before the kind is
  // checked: 0x53 is 0x40 + 19 and passes.
  SecondPassParser ok_parser = prepared().parser();
  EXPECT_TRUE(ok_parser.run(with_command(0x53)).has_value()) << "kind 19, compressed, is ignored";
  // 20 comes plain and with the compression bit (0x54 = 0x40 + 20). Both must report 20, so the
  // error carries the kind without the bit.
  for (uint32_t command : {20u, 0x54u}) {
    SecondPassParser p = prepared().parser();
    const Status s = p.run(with_command(command));
    ASSERT_FALSE(s.has_value());
    EXPECT_EQ(s.error().display(), "UnknownDemoCmd(20)");
  }
}

TEST(FrameLoop, BrokenPayloadsAndCancellation) {
  std::vector<uint8_t> bad_snappy = kestrix::testing::join_frames({});
  // 0x47 is the packet command 7 with the compression bit 0x40, followed by tick 1 and size 3. A
  // Snappy block opens with its length as a varint, and three 0xFF bytes all announce a further
  // byte, so that length never ends.
  bad_snappy.insert(bad_snappy.end(), {0x47, 0x01, 0x03, 0xFF, 0xFF, 0xFF});
  // Command 7 without the compression bit skips decompression, so the same kind of unfinished
  // varint now fails one step later, when the packet message is decoded.
  const std::vector<uint8_t> bad_packet = kestrix::testing::join_frames({{7, 1, {0xFF, 0xFF}}});
  const struct {
    const char* name;
    const std::vector<uint8_t>* data;
    ErrorKind kind;
  } cases[] = {{"compressed payload that is no Snappy block", &bad_snappy, ErrorKind::DecompressionFailure},
               {"packet that does not decode", &bad_packet, ErrorKind::MalformedMessage}};
  for (const auto& c : cases) {
    SecondPassParser p = prepared().parser();
    const Status s = p.run(*c.data);
    ASSERT_FALSE(s.has_value()) << c.name;
    EXPECT_EQ(s.error().kind(), c.kind) << c.name;
  }
  // The flag is set before the run begins, so even a whole, valid demo must give Cancelled. The
  // parser keeps only a pointer to the flag, which therefore has to outlive the run.
  std::atomic<bool> cancel{true};
  SecondPassParser p = prepared().parser();
  p.cancel_flag = &cancel;
  EXPECT_EQ(p.run(prepared().demo()).error().kind(), ErrorKind::Cancelled);
}

TEST(MessageLoop, SkipsUnknownMessagesAndRefusesCutPayloads) {
  tessel::proto::CUserMessageSayText say;
  say.text = "after";
  // The text message stands last on purpose: its row appears only if the loop steps over each
  // message before it by exactly the announced size, including the one of size 0.
  const std::vector<uint8_t> skipped = kestrix::testing::packet_payload(
      {{500, {1, 2, 3}}, {2, {9}}, {449, {}}, {117, kestrix::testing::encoded(say)}});
  SecondPassParser p = prepared().parser();
  ASSERT_TRUE(p.handle_packet_frame(skipped).has_value());
  EXPECT_EQ(rows_named(p, "server_message"), 1u);

  // A net tick announcing 50 bytes and carrying 2.
  const Status s = p.handle_packet_frame(kestrix::testing::packet_payload({{tessel::proto::net_Tick, {8, 1}}}, 50));
  ASSERT_FALSE(s.has_value());
  EXPECT_EQ(s.error().display(), "FailedByteRead(\"Failed to read message/command. bytes left in stream: 2, requested bytes: 50\")");
  // An empty net tick sets the net tick to 0.
  p.net_tick = 99;
  // The parser that refused the cut message is used again. Its net tick was preset to 99, so the 0
  // can only come from this message, whose missing tick field reads as 0.
  ASSERT_TRUE(p.handle_packet_frame(kestrix::testing::packet_payload({{tessel::proto::net_Tick, {}}})).has_value());
  EXPECT_EQ(p.net_tick, 0);
}

TEST(FullPackets, SegmentsStartAndStopAtThem) {
  const kestrix::testing::PreparedParse& pre = prepared();
  const std::vector<uint64_t>& starts = pre.output().segment_starts;  // full packets, then 16
  // Two full packets and the closing 16 are the least this test can work with, since it compares
  // positions with starts[0] and starts[1].
  ASSERT_GE(starts.size(), 3u);
  // With single_segment false, a segment from the first frame stops at the first full packet. That
  // packet belongs to the next segment, so it is read but not counted as handled.
  SecondPassParser first = pre.parser(16, false);
  ASSERT_TRUE(first.run(pre.demo()).has_value());
  EXPECT_EQ(first.full_packets_handled, 0u);
  EXPECT_GT(first.position, starts[0]) << "the first segment stops at the first full packet";
  EXPECT_LT(first.position, starts[1]);
  // This segment begins on a full packet, so it applies that one, which makes the count 1, and
  // closes at the next.
  SecondPassParser second = pre.parser(starts[0], false);
  ASSERT_TRUE(second.run(pre.demo()).has_value());
  EXPECT_EQ(second.full_packets_handled, 1u);
  // It ended right after reading the next full packet's header and payload, unhandled.
  EXPECT_GT(second.position, starts[1]);
  EXPECT_FALSE(second.entity_table[vantora::testing::MatchLayout::kRulesProxy].empty())
      << "its first full packet created the entities";
}

TEST(FullPackets, BaselinesAndPlayerInfosAreTakenOver) {
  tessel::proto::CDemoFullPacket full;
  auto& tables = full.string_table.emplace().tables;
  auto& baselines = tables.emplace_back();
  baselines.table_name = "instancebaseline";
  // An absent key or value leaves the field unset in the encoded message, which differs from an
  // empty string: both forms of key are tried below.
  auto item = [](std::optional<std::string> key, std::optional<std::string> value) {
    tessel::proto::CDemoStringTablesItemsT i;
    if (key) i.str = *key;
    if (value) i.data = *value;
    return i;
  };
  // "42" and "+43" parse as class ids. "-1", "4294967296" (one above the largest 32-bit value),
  // "4x", the empty key and the missing key do not, so c, d, e, f and g are stored one over the
  // other and g remains.
  baselines.items = {item("42", "a"), item("+43", "b"), item("-1", "c"), item("4294967296", "d"), item("4x", "e"),
                     item("", "f"), item(std::nullopt, "g"), item("44", std::nullopt)};
  auto& users = tables.emplace_back();
  users.table_name = "userinfo";
  tessel::proto::CMsgPlayerInfo bot;
  bot.name = "BOT";
  bot.userid = 40;
  bot.xuid = 0;
  tessel::proto::CMsgPlayerInfo host;
  host.name = "Host";
  host.userid = 41;
  host.xuid = 76561198000000099ull;
  const auto bot_bytes = tessel::proto::encode(bot), host_bytes = tessel::proto::encode(host);
  // The item keys are "0" and "1", yet the records are looked up below by userid, 40 and 41.
  users.items = {item("0", std::string(bot_bytes.begin(), bot_bytes.end())),
                 item("1", std::string(host_bytes.begin(), host_bytes.end()))};

  SecondPassParser p = prepared().parser();
  // Passing false for handle must not keep the string tables from being taken over.
  ASSERT_TRUE(p.handle_full_packet_frame(tessel::proto::encode(full), false).has_value());
  const auto& b = p.tables.baselines;
  EXPECT_EQ(b.at(42), (std::vector<uint8_t>{'a'}));
  EXPECT_EQ(b.at(43), (std::vector<uint8_t>{'b'}));
  EXPECT_TRUE(b.at(44).empty()) << "a missing value stores empty bytes";
  // Every key that is no class id lands under 4294967295; the last of them wins.
  EXPECT_EQ(b.at(4294967295u), (std::vector<uint8_t>{'g'}));
  EXPECT_EQ(p.tables.player_infos.count(40), 0u) << "no record without a xuid";
  EXPECT_EQ(p.tables.player_infos.at(41).name, "Host");
}

TEST(DebugLines, OnlyTheThirdArgumentTrueSwitchesThemOn) {
  // Entries after the third do not matter, but case and place do. The short and empty lists must
  // give false without reading a third entry.
  EXPECT_TRUE(debug_lines_wanted({"python", "script.py", "true"}));
  EXPECT_TRUE(debug_lines_wanted({"python", "script.py", "true", "more"}));
  EXPECT_FALSE(debug_lines_wanted({"python", "script.py", "True"}));
  EXPECT_FALSE(debug_lines_wanted({"python", "script.py", "x", "true"}));
  EXPECT_FALSE(debug_lines_wanted({"python", "true"}));
  EXPECT_FALSE(debug_lines_wanted({}));
  EXPECT_FALSE(host_arguments().empty()) << "the argument list is read";
}

TEST(DebugLines, OneLinePerDecodedValueField) {
  SecondPassParser p = prepared().parser();
  // Set by hand, so the test does not depend on the arguments its own process was started with.
  p.debug_print = true;
  ::testing::internal::CaptureStdout();
  ASSERT_TRUE(p.run(prepared().demo()).has_value());
  const std::string out = ::testing::internal::GetCapturedStdout();
  // The fragments are searched for separately, so neither their order nor their sharing a line is
  // checked.
  EXPECT_NE(out.find("FieldPath { path: ["), std::string::npos);
  EXPECT_NE(out.find(" Some(FieldInfo { decoder: SignedDecoder, should_parse: true, prop_id: "), std::string::npos);
  EXPECT_NE(out.find(" CCSPlayerPawn.m_iHealth I32(100) CCSPlayerPawn\n"), std::string::npos);
  EXPECT_GT(std::count(out.begin(), out.end(), '\n'), 400);
}

TEST(TickInterval, FromTheServerInfoText) {
  const struct {
    const char* text;
    std::optional<float> interval;
  } cases[] = {{"0.015625", 0.015625f}, {"0", std::nullopt},     {"-0.5", std::nullopt},
               {"inf", std::nullopt},    {"nan", std::nullopt}, {"words", std::nullopt}};
  for (const auto& c : cases) {
    // The constructor consumes its first-pass result, so every case needs its own clone. No run
    // follows, because the interval is worked out during construction.
    first_pass::FirstPassOutput out = first_pass::clone_first_pass_output(prepared().output());
    out.header["server_tick_interval"] = c.text;
    SecondPassParser p(std::move(out), 16, true, std::nullopt, prepared().settings().feature_flags);
    // Only a finite number above 0 is kept. 0.015625 is 1/64, which a float holds exactly, so
    // comparing for equality is sound.
    EXPECT_EQ(p.tick_interval, c.interval) << c.text;
  }
}

}  // namespace
}  // namespace kestrix::second_pass
