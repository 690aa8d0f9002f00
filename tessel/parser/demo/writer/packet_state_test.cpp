// Packet splitting and reassembly: unchanged messages are copied as their input bits, changed
// ones encoded anew, and an unchanged packet is reported as such.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tessel/parser/demo/writer/demo_writer.h"
#include "tessel/parser/demo/writer/testing/writer_test_support.h"
#include "tessel/stream/copy.h"
#include "tessel/stream/writer/bitstream_writer.h"

namespace tessel::parser::demo::writer {
namespace {

using testing::Bytes;
using testing::minimal_writer;

struct Msg {
  uint32_t type;
  Bytes data;
  uint32_t size_groups = 0;  // >0: write the size with this many var-int groups (overlong)
};

// A packet of messages laid end to end (unaligned after the first), then `padding` bits.
Bytes packet(const std::vector<Msg>& messages, uint32_t padding = 0, uint64_t padding_value = 0) {
  Bytes out;
  stream::BitstreamWriter w(out);
  for (const Msg& m : messages) {
    w.write_ubit_var(m.type);
    if (m.size_groups == 0) {
      w.write_var_u32(static_cast<uint32_t>(m.data.size()));
    } else {
      // Seven bits per group, lowest first, with 0x80 set while another group follows: size 2 in
      // three groups is 0x82, 0x80, 0x00. The count must be large enough for the size, or its high
      // bits are lost.
      uint32_t v = static_cast<uint32_t>(m.data.size());
      for (uint32_t g = 0; g < m.size_groups; ++g) {
        w.write_bits((v & 0x7F) | (g + 1 < m.size_groups ? 0x80 : 0), 8);
        v >>= 7;
      }
    }
    w.write_bytes(m.data);
  }
  w.write_bits(padding_value, padding);
  w.finish();
  return out;
}

// Applies one answer to the message at one position of each packet, keeps the others.
class AtPosition final : public DemoRewriter {
 public:
  AtPosition(size_t position, RewriteAction action, RewriteInterests extra = {})
      : position_(position), action_(std::move(action)), extra_(extra) {}
  RewriteInterests interests() const override { return RewriteInterests::PACKET_MESSAGE | extra_; }
  Result<RewriteAction> rewrite_packet_message(const Context&, uint32_t, uint32_t, std::span<const uint8_t>) override {
    // The count advances on every call, match or not, so position 1 means the second message
    // offered. action_ is returned as a copy and stays intact.
    return seen_++ == position_ ? action_ : RewriteAction::keep();
  }
  // Copies the list for the test and leaves the original alone; the completed call is enough to
  // make the writer treat the packet as changed.
  Status rewrite_packet_messages(const Context&, uint32_t, std::vector<PacketMessage>& messages) override {
    listed = messages;
    return ok();
  }
  std::vector<PacketMessage> listed;

 private:
  size_t position_;
  RewriteAction action_;
  RewriteInterests extra_;
  // Counts over the life of the rewriter and is not reset when a packet ends, so a test needs a
  // new instance for each packet in which a position is to match.
  size_t seen_ = 0;
};

// The type numbers take 6, 14 and 10 bits, so the messages are 30, 182 and 42 bits long. The
// second starts at bit 30 and the third at bit 212, both off a byte boundary.
const std::vector<Msg> kThree = {{4, {0x08, 0x01}}, {300, Bytes(20, 0xAB)}, {45, {1, 2, 3}}};

// The result has two layers: the outer one carries an error, the inner optional is absent when the
// packet needs no rewriting.
TEST(PacketStateTest, UnchangedPacketsAreReportedAbsent) {
  struct Case {
    const char* name;
    RewriteAction action;
    Bytes data;
  };
  // The three messages fill 254 bits, so two padding bits set to 1 complete the last byte; they
  // must not make the packet count as changed. In the empty packet there is no message for the
  // drop to act on.
  const std::vector<Case> cases = {
      {"keep", RewriteAction::keep(), packet(kThree)},
      {"modified counts as keep for bytes", RewriteAction::modified(), packet(kThree)},
      {"replace with the same bytes, garbage padding", RewriteAction::replace(kThree[1].data),
       packet(kThree, 2, 0x3)},
      {"empty packet", RewriteAction::drop(), Bytes{}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DemoWriter writer = minimal_writer();
    writer.add_rewriter(AtPosition(1, c.action));
    auto result = writer.rewrite_packet_data_if_changed(7, c.data, false);
    ASSERT_TRUE(result.has_value()) << result.error().display();
    EXPECT_FALSE(result->has_value());
  }
}

TEST(PacketStateTest, ReplacingTheMiddleMessageCopiesTheOthersAsBits) {
  const Bytes input = packet(kThree, 2, 0x3);  // 254 bits of messages; the padding is not carried over
  // 200 needs two var-int groups where 20 needed one, so both the size field and the data change
  // length and the third message has to move.
  const Bytes replacement(200, 0x5C);
  DemoWriter writer = minimal_writer();
  writer.add_rewriter(AtPosition(1, RewriteAction::replace(replacement)));
  auto result = writer.rewrite_packet_data_if_changed(7, input, false);
  ASSERT_TRUE(result.has_value() && result->has_value());

  // First message: ubitvar(4) 6 bits + size 8 + 2 bytes = 30 bits; the second starts there.
  const uint64_t first_bits = 6 + 8 + 16;
  const uint64_t second_bits = 14 + 8 + 20 * 8;
  const uint64_t third_bits = 10 + 8 + 24;
  Bytes expected;
  {
    stream::BitstreamWriter w(expected);
    ASSERT_TRUE(stream::copy_original_bits(input, 0, first_bits, w).has_value());
    w.write_ubit_var(300);
    w.write_var_u32(200);
    w.write_bytes(replacement);
    // Reads from bit 30 + 182 = 212 of the input, where the third message begins; the offset
    // refers to the input, not to the output written so far.
    ASSERT_TRUE(stream::copy_original_bits(input, first_bits + second_bits, third_bits, w).has_value());
    w.finish();
  }
  EXPECT_EQ(**result, expected);
  // Copied bits and a fresh encoding agree here because packet() wrote the shortest sizes in the
  // input as well. With no padding given, this also shows that the input's two 1 bits are gone.
  EXPECT_EQ(**result, packet({kThree[0], {300, replacement}, kThree[2]}));
}

TEST(PacketStateTest, DroppingEveryMessageLeavesAnEmptyPacket) {
  class DropAll final : public DemoRewriter {
   public:
    RewriteInterests interests() const override { return RewriteInterests::PACKET_MESSAGE; }
    Result<RewriteAction> rewrite_packet_message(const Context&, uint32_t, uint32_t,
                                                 std::span<const uint8_t>) override {
      return RewriteAction::drop();
    }
  };
  DemoWriter writer = minimal_writer();
  writer.add_rewriter(DropAll());
  auto result = writer.rewrite_packet_data_if_changed(7, packet(kThree), false);
  // Present but empty differs from absent: absent would tell the caller to keep the old packet,
  // with its three messages.
  ASSERT_TRUE(result.has_value() && result->has_value());
  EXPECT_TRUE((*result)->empty());
}

TEST(PacketStateTest, MessageListSeesKeptMessagesAndIsEncodedAnew) {
  std::vector<Msg> overlong = kThree;
  overlong[0].size_groups = 3;  // the re-encoding writes the shortest size
  DemoWriter writer = minimal_writer();
  auto handle = writer.add_rewriter(AtPosition(1, RewriteAction::drop(), RewriteInterests::PACKET_MESSAGES));
  auto result = writer.rewrite_packet_data_if_changed(7, packet(overlong), false);
  ASSERT_TRUE(result.has_value() && result->has_value());
  // Takes a copy, since the borrow is a temporary that ends with this statement.
  const auto listed = handle->borrow()->listed;
  // The dropped message is already gone when the list operation runs.
  ASSERT_EQ(listed.size(), 2u);
  EXPECT_EQ(listed[0], PacketMessage::make(4, kThree[0].data));
  EXPECT_EQ(listed[1], PacketMessage::make(45, kThree[2].data));
  // kThree[0] has size_groups 0, so equality proves that the three-group size of the input was not
  // copied as bits.
  EXPECT_EQ(**result, packet({kThree[0], kThree[2]}));
}

TEST(PacketStateTest, MessageRunningPastThePacketIsAnError) {
  // Type, size and data take 6 + 8 + 80 = 94 bits, hence 12 bytes. Cutting 4 leaves 64 bits: the
  // header is still readable, so the error can name type and size, but only 50 bits remain for the
  // data.
  Bytes data = packet({{4, Bytes(10, 1)}});
  data.resize(data.size() - 4);
  DemoWriter writer = minimal_writer();
  // An answer of keep changes nothing, so the failure can only come from splitting the packet.
  writer.add_rewriter(AtPosition(0, RewriteAction::keep()));
  auto result = writer.rewrite_packet_data_if_changed(7, data, false);
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(result.error().display(), "IO error: packet message of type 4 with 10 bytes runs past the end of the packet");
}

}  // namespace
}  // namespace tessel::parser::demo::writer
