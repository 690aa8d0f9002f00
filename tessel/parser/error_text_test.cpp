// The exact error texts a user sees for broken demos, reached through the parser from builder
// demos edited at the byte or message level (a wrong magic, a message that does not decode,
// an update of an empty slot, an unknown class id, an update of an unknown table).
#include <algorithm>
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "tessel/parser/parser.h"
#include "tessel/proto/messages/demo_messages.h"
#include "tessel/proto/messages/server_messages.h"
#include "tessel/proto/wire/decoder.h"
#include "tessel/proto/wire/encoder.h"
#include "tessel/stream/reader/demo_frame.h"
#include "tessel/stream/reader/slice_reader.h"
#include "tests/support/demo_builder/demo_builder.h"
#include "tests/support/demo_builder/frame_layout.h"
#include "tests/support/demo_builder/packet_writer.h"
#include "tests/support/demo_builder/scenarios.h"

namespace tessel::parser {
namespace {

namespace vt = vantora::testing;
using Bytes = std::vector<uint8_t>;

using tessel::stream::kDemConsoleCmd;  // passed through by the parser

void append_var(Bytes& out, uint64_t v) {
  do {
    uint8_t b = v & 0x7F;
    v >>= 7;
    if (v != 0) b |= 0x80;
    out.push_back(b);
  } while (v != 0);
}

uint32_t get_u32(const Bytes& b, size_t at) {
  uint32_t v = 0;
  for (int i = 0; i < 4; ++i) v |= static_cast<uint32_t>(b[at + i]) << (8 * i);
  return v;
}
void put_u32(Bytes& b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

// A frame edit: the new command and payload, or nothing to keep the frame as it is.
struct FrameEdit {
  uint32_t command;
  Bytes payload;
};
using Editor = std::function<std::optional<FrameEdit>(const vt::FrameSpan&, std::span<const uint8_t>)>;

// Writes the demo again frame by frame with `edit` applied (uncompressed demos only) and
// moves the header's file-info and spawn-groups offsets with their frames.
Bytes rewrite_frames(const Bytes& demo, const Editor& edit) {
  const uint32_t info_at = get_u32(demo, 8), groups_at = get_u32(demo, 12);
  Bytes out(demo.begin(), demo.begin() + 16);
  for (const vt::FrameSpan& f : vt::frame_spans(demo)) {
    EXPECT_FALSE(f.compressed);
    if (f.offset == info_at) put_u32(out, 8, static_cast<uint32_t>(out.size()));
    if (f.offset == groups_at) put_u32(out, 12, static_cast<uint32_t>(out.size()));
    std::span<const uint8_t> payload(demo.data() + f.payload_offset, f.payload_size);
    std::optional<FrameEdit> e = edit(f, payload);
    const uint32_t command = e ? e->command : f.command;
    if (e) payload = e->payload;
    append_var(out, command);
    append_var(out, f.tick);
    append_var(out, payload.size());
    out.insert(out.end(), payload.begin(), payload.end());
  }
  return out;
}

// A builder demo with every frame stored as is and no full packet, so that edits of one
// tick's packet are not undone by a snapshot.
Bytes plain_demo(const vt::DemoScript& script) {
  vt::BuildOptions options;
  options.compression = vt::FrameCompression::None;
  options.full_packet_after_first_tick = false;
  auto built = vt::build_demo(script, options);
  EXPECT_TRUE(built.has_value()) << built.error().display();
  return built.has_value() ? built->bytes : Bytes();
}

// Asks for the model, so that entities and string tables are decoded at all.
class ModelInterest : public Observer {
 public:
  Interests interests() const override {
    return Interests::ENTITY_STATE | Interests::ENTITY_EVENTS | Interests::STRING_TABLE_STATE;
  }
};

// The error text of running the demo to its end (empty when it succeeds).
std::string run_error(const Bytes& demo) {
  auto parser = Parser::from_bytes(demo);
  if (!parser.has_value()) return parser.error().display();
  parser->add_observer(ModelInterest());
  Status run = parser->run_to_end();
  return run.has_value() ? std::string() : run.error().display();
}

// Builds each inner message of a packet again; `edit` may change one in place.
Bytes rewrite_packet(std::span<const uint8_t> frame_payload,
                     const std::function<void(uint32_t type, Bytes& message)>& edit) {
  proto::CDemoPacket packet;
  EXPECT_TRUE(proto::decode(frame_payload, packet).has_value());
  std::span<const uint8_t> data = packet.data ? packet.data->bytes() : std::span<const uint8_t>();
  stream::SliceReader reader(data);
  vt::PacketWriter writer;
  while (reader.bits_remaining() >= 8) {
    const uint32_t type = reader.read_ubit_var();
    const uint32_t size = reader.read_var_u32();
    Bytes message = reader.read_bytes(size);
    if (reader.overflowed()) break;
    edit(type, message);
    writer.add(type, message);
  }
  const Bytes bits = writer.take();
  proto::CDemoPacket out;
  out.data = std::string(bits.begin(), bits.end());
  return proto::encode(out);
}

TEST(ParserErrorText, WrongMagic) {
  Bytes demo = plain_demo(vt::schema_zoo());
  ASSERT_FALSE(demo.empty());
  ASSERT_EQ(run_error(demo), "");
  for (size_t at : {size_t{0}, size_t{6}, size_t{7}}) {
    SCOPED_TRACE(at);
    Bytes bad = demo;
    bad[at] ^= 0x20;
    auto parser = Parser::from_bytes(bad);
    ASSERT_FALSE(parser.has_value());
    EXPECT_EQ(parser.error().kind(), ErrorKind::WrongMagic);
    EXPECT_EQ(parser.error().display(), "Supports only Source 2 replays");
  }
}

// A class entry whose network name claims more bytes than the message holds: the trail
// names the outer message and field, then the inner ones, then the reason.
TEST(ParserErrorText, UndecodableMessageNamesItsTrail) {
  Bytes demo = plain_demo(vt::schema_zoo());
  ASSERT_FALSE(demo.empty());
  const Bytes broken_class = {0x08, 0x00, 0x12, 0x40, 'C', 'Z'};  // class_id 0, network_name of 64 bytes
  Bytes payload(2 + broken_class.size());
  payload[0] = 0x0A;  // field 1 (classes), length-delimited
  payload[1] = static_cast<uint8_t>(broken_class.size());
  std::copy(broken_class.begin(), broken_class.end(), payload.begin() + 2);
  const Bytes edited = rewrite_frames(demo, [&](const vt::FrameSpan& f, std::span<const uint8_t>) {
    return f.command == stream::kDemClassInfo ? std::optional<FrameEdit>(FrameEdit{f.command, payload}) : std::nullopt;
  });
  auto parser = Parser::from_bytes(edited);
  ASSERT_TRUE(parser.has_value());
  Status run = parser->run_to_end();
  ASSERT_FALSE(run.has_value());
  EXPECT_EQ(run.error().kind(), ErrorKind::ProtobufDecode);
  const std::string text = run.error().display();
  const std::string trail = "failed to decode Protobuf message: CDemoClassInfo.classes: CDemoClassInfo.class_t.network_name: ";
  EXPECT_EQ(text.substr(0, trail.size()), trail) << text;
  EXPECT_GT(text.size(), trail.size()) << "a reason follows the trail";
}

// The packet that created entity 5 is turned into a console command, so the next tick's
// update meets an empty slot.
TEST(ParserErrorText, UpdateOfAnEmptySlot) {
  Bytes demo = plain_demo(vt::schema_zoo());
  ASSERT_FALSE(demo.empty());
  const Bytes edited = rewrite_frames(demo, [](const vt::FrameSpan& f, std::span<const uint8_t> p) {
    if (f.command == stream::kDemPacket && f.tick == 1)
      return std::optional<FrameEdit>(FrameEdit{kDemConsoleCmd, Bytes(p.begin(), p.end())});
    return std::optional<FrameEdit>();
  });
  EXPECT_EQ(run_error(edited), "No entities found at index 5");
}

// Class ids are positions in the class info's list; with the list emptied the create of a
// class-0 entity finds no class.
TEST(ParserErrorText, CreateOfAnUnknownClass) {
  Bytes demo = plain_demo(vt::schema_zoo());
  ASSERT_FALSE(demo.empty());
  const Bytes edited = rewrite_frames(demo, [](const vt::FrameSpan& f, std::span<const uint8_t> p) {
    if (f.command != stream::kDemClassInfo) return std::optional<FrameEdit>();
    proto::CDemoClassInfo info;
    EXPECT_TRUE(proto::decode(p, info).has_value());
    EXPECT_EQ(info.classes.size(), 1u);
    info.classes.clear();
    return std::optional<FrameEdit>(FrameEdit{f.command, proto::encode(info)});
  });
  EXPECT_EQ(run_error(edited), "Class not found for the given id 0");
}

// A table update of tick 5 is pointed at table 7, which was never created.
TEST(ParserErrorText, UpdateOfAnUnknownTable) {
  vt::DemoScript script = vt::schema_zoo();
  auto value = vt::encode_class_delta(script, "CVantoraZoo", std::vector<vt::FieldAssign>{});
  ASSERT_TRUE(value.has_value()) << value.error().display();
  script.ticks.push_back({5, {{"instancebaseline", {{std::string("0"), *value, -1}}}}, {}, {}, {}, {}, false});
  Bytes demo = plain_demo(script);
  ASSERT_FALSE(demo.empty());
  ASSERT_EQ(run_error(demo), "");
  size_t edits = 0;
  const Bytes edited = rewrite_frames(demo, [&](const vt::FrameSpan& f, std::span<const uint8_t> p) {
    if (f.command != stream::kDemPacket || f.tick != 5) return std::optional<FrameEdit>();
    Bytes packet = rewrite_packet(p, [&](uint32_t type, Bytes& message) {
      if (type != proto::svc_UpdateStringTable) return;
      proto::CSvcMsgUpdateStringTable update;
      EXPECT_TRUE(proto::decode(std::span<const uint8_t>(message), update).has_value());
      update.table_id = 7;
      message = proto::encode(update);
      ++edits;
    });
    return std::optional<FrameEdit>(FrameEdit{f.command, std::move(packet)});
  });
  EXPECT_EQ(edits, 1u);
  EXPECT_EQ(run_error(edited), "String table not found for the given id 7");
}

}  // namespace
}  // namespace tessel::parser
