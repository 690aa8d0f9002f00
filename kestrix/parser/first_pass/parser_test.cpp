// The first pass's frame loop over builder demos and hand-made frame sequences: stamps and
// cut files, segment starts, event lists, class info, string tables by table id, commands.
#include "kestrix/parser/first_pass/parser.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "kestrix/parser/testing/demo_frames.h"
#include "kestrix/parser/testing/recordings.h"
#include "kestrix/parser/thread_pool.h"
#include "tessel/proto/messages/demo_messages.h"
#include "tessel/proto/messages/game_event_messages.h"
#include "tessel/proto/messages/network_base_messages.h"
#include "tessel/proto/messages/server_messages.h"
#include "tessel/stream/reader/demo_frame.h"
#include "tessel/stream/writer/bitstream_writer.h"
#include "tests/support/demo_builder/demo_builder.h"
#include "tests/support/demo_builder/scenarios.h"

namespace kestrix::first_pass {
namespace {

using tessel::stream::kDemClassInfo, tessel::stream::kDemFullPacket, tessel::stream::kDemSendTables,
    tessel::stream::kDemSignonPacket, tessel::stream::kDemStop;

using kestrix::testing::encoded;
using kestrix::testing::Frame;
using kestrix::testing::InnerMessage;
using kestrix::testing::join_frames;
using kestrix::testing::packet_messages;
using kestrix::testing::packet_payload;
using kestrix::testing::split_frames;
using tessel::proto::GE_Source1LegacyGameEventList, tessel::proto::svc_ClearAllStringTables,
    tessel::proto::svc_CreateStringTable, tessel::proto::svc_ServerInfo, tessel::proto::svc_UpdateStringTable;

// A script the builder rejects becomes an exception carrying its error text, so the calling test
// fails there instead of running on an empty demo.
std::vector<uint8_t> built(const vantora::testing::DemoScript& script, vantora::testing::BuildOptions options = {}) {
  auto demo = vantora::testing::build_demo(script, options);
  if (!demo.has_value()) throw std::runtime_error(demo.error().display());
  return std::move(demo->bytes);
}

// Built on first use and shared by the tests as a const reference. A test that wants to damage it
// takes a copy first, as altered() does by splitting it into a new frame list.
const std::vector<uint8_t>& small_match() {
  static const std::vector<uint8_t> demo = built(vantora::testing::small_match());
  return demo;
}

// Member order matters: the parser keeps a reference to `settings` and the output refers to the
// parser, so destruction in reverse order releases the output first and the settings last. `out`
// needs some value before the pass has run and starts as a Cancelled error.
struct Run {
  ParseSettings settings;
  std::unique_ptr<FirstPassParser> parser;
  Result<FirstPassOutput> out{DemoParserError(ErrorKind::Cancelled)};
};

// One pool serves the whole test program, created on first use. Callers ask for far more pieces
// than its constructor argument of 3, so pieces have to queue and can finish out of file order.
ThreadPool& pool() {
  static ThreadPool three(3);
  return three;
}

// Compares by value, since the two outputs belong to different parsers and their pointers differ.
// Sizes are asserted before elements are indexed; a failed ASSERT leaves only this helper, and the
// calling test goes on. Class tables are compared by name and node count, not node by node.
void expect_same_output(const FirstPassOutput& a, const FirstPassOutput& b) {
  EXPECT_EQ(a.segment_starts, b.segment_starts);
  ASSERT_EQ(a.created_tables_at.size(), b.created_tables_at.size());
  for (size_t i = 0; i < a.created_tables_at.size(); ++i) {
    EXPECT_EQ(a.created_tables_at[i].first, b.created_tables_at[i].first);
    ASSERT_EQ(a.created_tables_at[i].second.size(), b.created_tables_at[i].second.size());
    for (size_t t = 0; t < a.created_tables_at[i].second.size(); ++t) {
      const auto& x = a.created_tables_at[i].second[t];
      const auto& y = b.created_tables_at[i].second[t];
      // The list is indexed by table id and a table that was not kept leaves an empty slot, so
      // both sides must agree on emptiness before a name is read. A shifted slot would send later
      // updates to the wrong table.
      ASSERT_EQ(x.has_value(), y.has_value());
      if (x) {
        EXPECT_EQ(x->name, y->name);
      }
    }
  }
  ASSERT_EQ(a.string_tables.size(), b.string_tables.size());
  for (size_t i = 0; i < a.string_tables.size(); ++i) {
    EXPECT_EQ(a.string_tables[i].name, b.string_tables[i].name);
    EXPECT_EQ(a.string_tables[i].entries, b.string_tables[i].entries);
  }
  EXPECT_EQ(a.baselines, b.baselines);
  EXPECT_EQ(a.player_infos, b.player_infos);
  EXPECT_EQ(a.header, b.header);
  EXPECT_EQ(a.avatar_overrides, b.avatar_overrides);
  EXPECT_EQ(a.added_prop_names, b.added_prop_names);
  EXPECT_EQ(a.prop_controller->prop_infos(), b.prop_controller->prop_infos());
  ASSERT_EQ(a.class_table->size(), b.class_table->size());
  for (size_t i = 0; i < a.class_table->size(); ++i) {
    EXPECT_EQ((*a.class_table)[i].name, (*b.class_table)[i].name);
    EXPECT_EQ((*a.class_table)[i].nodes.nodes.size(), (*b.class_table)[i].nodes.nodes.size());
  }
  EXPECT_EQ(a.event_descriptors->size(), b.event_descriptors->size());
  EXPECT_EQ(a.tick_interval, b.tick_interval);
}

// Runs the first pass on the calling thread, and again on a pool with the walk cut into
// many pieces, and checks that both give the same output or the same error.
std::unique_ptr<Run> run(std::span<const uint8_t> demo) {
  // On the heap because the parser binds to `r->settings` by reference: returning the Run by value
  // could move the settings and leave that reference dangling.
  auto r = std::make_unique<Run>();
  r->parser = std::make_unique<FirstPassParser>(r->settings);
  r->out = r->parser->run(demo);
  FirstPassParser parallel(r->settings);
  // Declared after `parallel`, to which the output refers, so it is destroyed before that parser.
  // The second pass gets a parser of its own because run() leaves state such as tables, header and
  // position in the object.
  const auto pieces = parallel.run(demo, &pool(), 29);
  EXPECT_EQ(r->out.has_value(), pieces.has_value());
  if (r->out.has_value() && pieces.has_value()) {
    expect_same_output(*r->out, *pieces);
  } else if (!r->out.has_value() && !pieces.has_value()) {
    // The whole error is compared, not just its kind, so a pool thread that meets a later broken
    // frame first must not have its error reported in place of the earlier one.
    EXPECT_EQ(r->out.error(), pieces.error());
  }
  return r;
}

// When the pass unexpectedly succeeds there is no error to read, so the failure is recorded and
// Cancelled is returned. No caller expects that kind, so its own comparison fails too.
ErrorKind error_of(std::span<const uint8_t> demo) {
  auto r = run(demo);
  EXPECT_FALSE(r->out.has_value());
  return r->out.has_value() ? ErrorKind::Cancelled : r->out.error().kind();
}

// The builder demo's frames with `change` applied to the list.
std::vector<uint8_t> altered(const std::function<void(std::vector<Frame>&)>& change) {
  std::vector<Frame> frames = split_frames(small_match());
  change(frames);
  return join_frames(frames);
}

// Finds the first frame with the command. Throwing on a missing one matters because callers erase
// or index at the result: frames.size() would make them erase end() or write past the list.
size_t index_of(const std::vector<Frame>& frames, uint32_t command) {
  auto it = std::find_if(frames.begin(), frames.end(), [&](const Frame& f) { return f.command == command; });
  if (it == frames.end()) throw std::runtime_error("no such frame");
  return static_cast<size_t>(it - frames.begin());
}

// Rewrites the inner messages of every signon packet.
void edit_signon(std::vector<Frame>& frames, const std::function<void(std::vector<InnerMessage>&)>& edit) {
  // `edit` is called once for every signon packet. An edit that adds messages therefore has to
  // pick its packet itself, or the addition is repeated in each; the tests do so by looking for
  // the packet that holds the game-event list.
  for (Frame& f : frames) {
    if (f.command != kDemSignonPacket) continue;
    std::vector<InnerMessage> messages = packet_messages(f.payload);
    edit(messages);
    f.payload = packet_payload(messages);
  }
}

TEST(FirstPassStamp, ShortFilesAndOtherStamps) {
  const std::vector<uint8_t> fifteen(15, 0);
  EXPECT_EQ(error_of(fifteen), ErrorKind::UnknownFile);
  // No frames at all after a good stamp: the walk ends at once without an error of its own, and
  // the pass then fails because it met no class info.
  std::vector<uint8_t> sixteen = join_frames({});
  EXPECT_EQ(error_of(sixteen), ErrorKind::ClassMapperNotFoundFirstPass);
  // The length of 8 is given because the stamp includes its closing NUL; built from the bare
  // literal, the string would stop after seven characters.
  EXPECT_EQ(error_of(join_frames({}, {"HL2DEMO\0", 8})), ErrorKind::Source1DemoError);
  EXPECT_EQ(error_of(join_frames({}, {"PBDEMS3\0", 8})), ErrorKind::UnknownFile);
  std::vector<uint8_t> other = small_match();
  // Index 7 is the NUL that closes the stamp. Changing just this byte shows that all eight are
  // compared, not only the readable seven.
  other[7] = 'x';  // "PBDEMS2x"
  EXPECT_EQ(error_of(other), ErrorKind::UnknownFile);
}

TEST(FirstPassLoop, BuilderMatch) {
  const std::vector<Frame> frames = split_frames(small_match());
  const std::vector<uint64_t> offsets = kestrix::testing::frame_offsets(frames);
  auto r = run(small_match());
  ASSERT_TRUE(r->out.has_value()) << r->out.error().display();
  const FirstPassOutput& out = *r->out;
  // The full packet's offset comes first and 16, where the first frame starts behind the 16-byte
  // file header, closes the list. The second pass can thus start at either place.
  EXPECT_EQ(out.segment_starts, (SegmentStarts{offsets[index_of(frames, kDemFullPacket)], 16}));
  size_t humans = 0;
  // Adds 1 for each player with a nonzero xuid: entries with xuid 0 must not show up in
  // player_infos.
  for (const auto& p : vantora::testing::match_players()) humans += p.xuid != 0;
  EXPECT_EQ(out.player_infos.size(), humans);
  for (const auto& [id, info] : out.player_infos) EXPECT_EQ(info.user_id, id);
  EXPECT_FALSE(out.baselines.empty());
  const auto script = vantora::testing::small_match();
  EXPECT_EQ(out.header.at("map_name"), script.header.map_name);
  // 1/64 is exact in binary, so its decimal text is exactly 0.015625 and can be compared as a
  // string.
  EXPECT_EQ(out.header.at("server_tick_interval"), "0.015625");
  EXPECT_EQ(out.event_descriptors->size(), script.events.size());
  for (const auto& cls : script.classes) EXPECT_EQ((*out.class_table)[cls.id].name, cls.name);
}

TEST(FirstPassLoop, CompressedFramesReadTheSame) {
  vantora::testing::BuildOptions all;
  all.compression = vantora::testing::FrameCompression::All;
  const std::vector<uint8_t> packed = built(vantora::testing::small_match(), all);
  // Segment starts are left out of the comparisons below because compression changes frame sizes
  // and with them the offsets. Decoded content must not change.
  auto a = run(small_match());
  auto b = run(packed);
  ASSERT_TRUE(a->out.has_value() && b->out.has_value());
  EXPECT_EQ(a->out->header, b->out->header);
  EXPECT_EQ(a->out->baselines, b->out->baselines);
  EXPECT_EQ(a->out->player_infos, b->out->player_infos);
  EXPECT_EQ(a->out->class_table->size(), b->out->class_table->size());
}

TEST(FirstPassLoop, CutFilesEndNormally) {
  const std::vector<uint8_t>& demo = small_match();
  // Each cut has to fall behind the class info, otherwise the pass would end with
  // ClassMapperNotFoundFirstPass instead of a result. The cuts near the end and the one past the
  // middle stop the walk at different frames.
  const size_t cuts[] = {demo.size() - 1, demo.size() - 40, demo.size() / 2 + 3};
  for (size_t cut : cuts) {
    auto r = run(std::span<const uint8_t>(demo).first(cut));
    EXPECT_TRUE(r->out.has_value()) << cut << " " << r->out.error().display();
  }
  // Ends inside the header of the frame after the class info.
  std::vector<Frame> frames = split_frames(demo);
  const auto offsets = kestrix::testing::frame_offsets(frames);
  const size_t after_classes = index_of(frames, kDemClassInfo) + 1;
  // One byte of the next header is left. A command is at most 19 + 64 = 83 with the compression
  // bit, so it fits in one varint byte, and the data ends where the tick should begin.
  auto r = run(std::span<const uint8_t>(demo).first(offsets[after_classes] + 1));
  EXPECT_TRUE(r->out.has_value());
}

TEST(FirstPassSegments, WithoutFullPacketAndWithOneAtTheFirstFrame) {
  vantora::testing::BuildOptions none;
  none.full_packet_after_first_tick = false;
  auto r = run(built(vantora::testing::small_match(), none));
  ASSERT_TRUE(r->out.has_value());
  EXPECT_EQ(r->out->segment_starts, (SegmentStarts{16}));

  const std::vector<uint8_t> first = altered([](std::vector<Frame>& frames) {
    const size_t fp = index_of(frames, kDemFullPacket);
    // Copied before the erase, which shifts the later frames down over its place. At the front the
    // full packet starts at offset 16, the same as the closing entry, and the offset must be
    // listed once, not twice.
    Frame full = frames[fp];
    frames.erase(frames.begin() + static_cast<ptrdiff_t>(fp));
    frames.insert(frames.begin(), full);
  });
  auto s = run(first);
  ASSERT_TRUE(s->out.has_value()) << s->out.error().display();
  EXPECT_EQ(s->out->segment_starts, (SegmentStarts{16}));
}

TEST(FirstPassEvents, NoListTwoListsAndAnEmptyList) {
  const std::vector<uint8_t> none = altered([](std::vector<Frame>& frames) {
    edit_signon(frames, [](std::vector<InnerMessage>& m) {
      std::erase_if(m, [](const InnerMessage& x) { return x.id == GE_Source1LegacyGameEventList; });
    });
  });
  auto a = run(none);
  ASSERT_TRUE(a->out.has_value());
  // Without a list in the demo and without one in the settings, the built-in descriptors are used.
  // The ids have gaps: 38 and 40 are not found, so an id cannot serve as a position in the list.
  EXPECT_EQ(a->out->event_descriptors->size(), 272u);
  const DescriptorT* death = a->out->event_descriptors->find(53);
  ASSERT_NE(death, nullptr);
  EXPECT_EQ(death->name->view(), "player_death");
  EXPECT_EQ(death->keys.size(), 25u);
  EXPECT_EQ(a->out->event_descriptors->find(38), nullptr);
  EXPECT_EQ(a->out->event_descriptors->find(40), nullptr);

  tessel::proto::CSvcMsgGameEventList second;
  second.descriptors.emplace_back();
  second.descriptors.back().eventid = 7;
  second.descriptors.back().name = tessel::proto::wire::ProtoBytes("only_this");
  const std::vector<uint8_t> two = altered([&](std::vector<Frame>& frames) {
    edit_signon(frames, [&](std::vector<InnerMessage>& m) {
      // Added only to the packet that already has a list, and behind it, so the later list is read
      // second. The result holds one descriptor, not the demo's plus one: a new list replaces the
      // previous one instead of being merged into it.
      if (std::any_of(m.begin(), m.end(), [](const InnerMessage& x) { return x.id == GE_Source1LegacyGameEventList; }))
        m.push_back({GE_Source1LegacyGameEventList, encoded(second)});
    });
  });
  auto b = run(two);
  ASSERT_TRUE(b->out.has_value());
  ASSERT_EQ(b->out->event_descriptors->size(), 1u);
  EXPECT_EQ(b->out->event_descriptors->find(7)->name->view(), "only_this");

  const std::vector<uint8_t> empty = altered([&](std::vector<Frame>& frames) {
    edit_signon(frames, [&](std::vector<InnerMessage>& m) {
      // The message stays in the packet with a zero-length payload, which is valid protobuf for a
      // list without descriptors. Such a list must not replace the built-in one, or no event could
      // be described.
      for (InnerMessage& x : m)
        if (x.id == GE_Source1LegacyGameEventList) x.bytes.clear();
    });
  });
  auto c = run(empty);
  ASSERT_TRUE(c->out.has_value());
  EXPECT_EQ(c->out->event_descriptors->size(), 272u);

  // A fallback list of the caller stands in before the built-in one.
  ParseSettings settings;
  // Uses its own parser because run() works with default settings. The caller's list has one entry
  // against 272 built-in ones, so the size tells which of them was chosen.
  settings.fallback_event_list = encoded(second);
  FirstPassParser parser(settings);
  auto d = parser.run(none);
  ASSERT_TRUE(d.has_value());
  EXPECT_EQ(d->event_descriptors->size(), 1u);
}

TEST(FirstPassClasses, MissingOrBrokenClassInfo) {
  const std::vector<uint8_t> no_classes = altered([](std::vector<Frame>& frames) {
    frames.erase(frames.begin() + static_cast<ptrdiff_t>(index_of(frames, kDemClassInfo)));
  });
  EXPECT_EQ(error_of(no_classes), ErrorKind::ClassMapperNotFoundFirstPass);

  // The class info is still present here. Reading it needs the send tables from an earlier frame,
  // so the pass fails at that frame and not at the end as in the case above.
  const std::vector<uint8_t> no_send_tables = altered([](std::vector<Frame>& frames) {
    frames.erase(frames.begin() + static_cast<ptrdiff_t>(index_of(frames, kDemSendTables)));
  });
  EXPECT_EQ(error_of(no_send_tables), ErrorKind::NoSendTableMessage);

  // Class ids index the class table, so an id outside it has to be refused as malformed rather
  // than written past the end.
  tessel::proto::CDemoClassInfo outside;
  outside.classes.emplace_back();
  outside.classes.back().class_id = 5;  // a table of two slots
  outside.classes.back().network_name = tessel::proto::wire::ProtoBytes("CCSPlayerController");
  const std::vector<uint8_t> bad_id = altered([&](std::vector<Frame>& frames) {
    frames[index_of(frames, kDemClassInfo)].payload = encoded(outside);
  });
  EXPECT_EQ(error_of(bad_id), ErrorKind::MalformedMessage);

  const std::vector<uint8_t> garbage = altered([](std::vector<Frame>& frames) {
    // Both bytes have the varint continuation bit set, so the first protobuf tag never ends and
    // decoding fails whatever the message type.
    frames[index_of(frames, kDemClassInfo)].payload = {0xFF, 0xFF};
  });
  EXPECT_EQ(error_of(garbage), ErrorKind::MalformedMessage);
}

TEST(FirstPassCommands, UnknownCommandAndBadSnappy) {
  const std::vector<uint8_t> unknown = altered([](std::vector<Frame>& frames) {
    // 20 is the first number above the valid range 0 to 19. It goes in front of the stop frame
    // because frames are applied only up to that one.
    frames.insert(frames.begin() + static_cast<ptrdiff_t>(index_of(frames, kDemStop)), Frame{20, 0, {}, false});
  });
  auto r = run(unknown);
  ASSERT_FALSE(r->out.has_value());
  EXPECT_EQ(r->out.error().display(), "UnknownDemoCmd(20)");

  std::vector<uint8_t> bad = join_frames({});
  // A complete frame written by hand: command 1 with the compression bit (0x41), tick 0, size 3
  // and three payload bytes. Snappy data opens with a varint length, and 0xFF three times never
  // ends it. All three bytes are present, so this is a decompression failure and not a cut file,
  // which would end normally.
  bad.insert(bad.end(), {static_cast<uint8_t>(1 | 0x40), 0, 3, 0xFF, 0xFF, 0xFF});
  auto s = run(bad);
  ASSERT_FALSE(s->out.has_value());
  EXPECT_EQ(s->out.error().kind(), ErrorKind::DecompressionFailure);
  EXPECT_FALSE(s->out.error().text().empty());
}

// A signon packet with creates of a table the first pass drops and of one it keeps: updates
// address tables by the number of every create, and a clear resets the count.
TEST(FirstPassStringTables, UpdatesFindTheirTableByCreateNumber) {
  auto create = [](const char* name) {
    tessel::proto::CSvcMsgCreateStringTable m;
    m.name = tessel::proto::wire::ProtoBytes(name);
    m.num_entries = 0;
    // Must match update() below, which writes the value's length with write_ubit_var; a table
    // created without this flag would have the length read in another form.
    m.using_varint_bitcounts = true;
    return encoded(m);
  };
  auto update = [](int32_t table_id) {
    // One entry: index +1, a key "7", a value of one byte 0x2A.
    std::vector<uint8_t> data;
    tessel::stream::BitstreamWriter w(data);
    // Three flags: the index is the previous one plus 1 (so 0 for the first entry), a key follows,
    // and the key does not reuse the start of an earlier one. The key's characters then end with a
    // zero byte.
    w.write_bit(true);
    w.write_bit(true);
    w.write_bit(false);
    for (char c : std::string("7")) w.write_bits(static_cast<uint8_t>(c), 8);
    w.write_bits(0, 8);
    // Says that a value follows; next come its length of 1 in the variable-width form and the byte
    // itself.
    w.write_bit(true);
    w.write_ubit_var(1);
    w.write_bits(0x2A, 8);
    w.finish();
    tessel::proto::CSvcMsgUpdateStringTable m;
    m.table_id = table_id;
    m.num_changed_entries = 1;
    // Built from an iterator range because the packed bits may contain zero bytes, at which a C
    // string would be cut.
    m.string_data = tessel::proto::wire::ProtoBytes(std::string(data.begin(), data.end()));
    return encoded(m);
  };
  const std::vector<uint8_t> demo = altered([&](std::vector<Frame>& frames) {
    edit_signon(frames, [&](std::vector<InnerMessage>& m) {
      if (!std::any_of(m.begin(), m.end(), [](const InnerMessage& x) { return x.id == GE_Source1LegacyGameEventList; }))
        return;
      // The clear restarts numbering, so decalprecache becomes table 0 and instancebaseline table
      // 1. Update 1 must reach the latter though it is the first table kept since the clear.
      // Updates for the dropped table 0, for -1 and for 9 must be passed over without an error and
      // without touching a kept table.
      m.push_back({svc_ClearAllStringTables, {}});
      m.push_back({svc_CreateStringTable, create("decalprecache")});
      m.push_back({svc_CreateStringTable, create("instancebaseline")});
      m.push_back({svc_UpdateStringTable, update(1)});
      m.push_back({svc_UpdateStringTable, update(0)});   // the dropped table
      m.push_back({svc_UpdateStringTable, update(-1)});
      m.push_back({svc_UpdateStringTable, update(9)});
    });
  });
  auto r = run(demo);
  ASSERT_TRUE(r->out.has_value()) << r->out.error().display();
  const auto& tables = r->out->string_tables;
  // The builder's own instancebaseline, created before the clear, is still listed: the clear
  // resets the ids, not the kept tables. The entry went to the newer one, and its key text "7"
  // becomes class id 7 in the baselines.
  ASSERT_EQ(tables.size(), 2u);
  EXPECT_EQ(tables[0].name, "instancebaseline");
  EXPECT_TRUE(tables[0].entries.empty());
  EXPECT_EQ(tables[1].name, "instancebaseline");
  ASSERT_EQ(tables[1].entries.size(), 1u);
  EXPECT_EQ(tables[1].entries[0], (FirstPassTableEntry{"7", {0x2A}, 0}));
  EXPECT_EQ(r->out->baselines.at(7), (std::vector<uint8_t>{0x2A}));
}

TEST(FirstPassServerInfo, HostNameAndTickInterval) {
  struct Case {
    std::optional<std::string> host;
    std::optional<float> interval;
    std::optional<std::string> host_key;
    std::optional<std::string> interval_key;
  };
  // The first host ends in U+2003, a Unicode space, so trimming goes beyond ASCII; a host of
  // spaces only gives no key. Intervals of 0, -1 and NaN give no key either. NaN needs its own
  // case because every ordered comparison with it is false, so a test for "zero or less" would let
  // it through. The lone 0xE9 is not valid UTF-8 and must come out unchanged.
  const Case cases[] = {
      {" \t Vantora \xE2\x80\x83", 0.015625f, "Vantora", "0.015625"},
      {"   ", 0.0f, std::nullopt, std::nullopt},
      {std::nullopt, -1.0f, std::nullopt, std::nullopt},
      {"a", std::numeric_limits<float>::quiet_NaN(), "a", std::nullopt},
      {"b", 0.0078125f, "b", "0.0078125"},
      {"caf\xE9", 0.015625f, "caf\xE9", "0.015625"},  // server info text is taken as sent
  };
  for (const Case& c : cases) {
    tessel::proto::CSvcMsgServerInfo info;
    if (c.host) info.host_name = tessel::proto::wire::ProtoBytes(*c.host);
    info.tick_interval = c.interval;
    const std::vector<uint8_t> demo = altered([&](std::vector<Frame>& frames) {
      edit_signon(frames, [&](std::vector<InnerMessage>& m) {
        // Removed from every signon packet but inserted into one, so the demo holds a single
        // server info and the header keys can come only from this case.
        std::erase_if(m, [](const InnerMessage& x) { return x.id == svc_ServerInfo; });
        if (std::any_of(m.begin(), m.end(),
                        [](const InnerMessage& x) { return x.id == GE_Source1LegacyGameEventList; }))
          m.insert(m.begin(), {svc_ServerInfo, encoded(info)});
      });
    });
    auto r = run(demo);
    ASSERT_TRUE(r->out.has_value());
    const HeaderMap& h = r->out->header;
    // Missing keys and their text are compared in one step as optionals; at() alone would throw
    // for the cases that expect no key.
    EXPECT_EQ(h.contains("server_info_host_name") ? std::optional(h.at("server_info_host_name")) : std::nullopt, c.host_key);
    EXPECT_EQ(h.contains("server_tick_interval") ? std::optional(h.at("server_tick_interval")) : std::nullopt,
              c.interval_key);
  }
}

TEST(FirstPassSendTables, VectorsOfSerializersAreWalked) {
  auto r = run(small_match());
  ASSERT_TRUE(r->out.has_value());
  size_t checked = 0;
  for (const ClassRecord& c : *r->out->class_table) {
    const second_pass::ClassNodes& t = c.nodes;
    // The nodes form one flat array: a class's top fields are the range from top_first, and a
    // parent's children start at its `first`. A vector has its element there, and the element
    // serializer's fields are the `count` nodes from its own `first`.
    for (uint32_t i = t.top_first; i < t.top_first + t.top_count; ++i) {
      const second_pass::FieldNode& f = t.nodes[i];
      if (f.kind != second_pass::FieldNodeKind::Vector || t.name_of(f) != "m_Attributes") continue;
      const second_pass::FieldNode& element = t.nodes[f.first];
      ASSERT_EQ(element.kind, second_pass::FieldNodeKind::Serializer);
      for (uint32_t j = element.first; j < element.first + element.count; ++j) {
        const second_pass::FieldNode& leaf = t.nodes[j];
        if (t.name_of(leaf) != "m_iAttributeDefinitionIndex") continue;
        // Registered under the element serializer's prefix, with the attribute id base.
        EXPECT_EQ(t.sources[j].full_name, c.name + ".CEconItemAttribute.m_iAttributeDefinitionIndex");
        EXPECT_TRUE(leaf.should_parse);
        // The id base depends on the owning class, not on the element type, so the same attribute
        // field gets a different prop id in a weapon than in other classes.
        EXPECT_EQ(leaf.prop_id, is_weapon_class(c.name) ? kWeaponAttributeDefinitionBase : kPawnAttributeDefinitionBase);
        ++checked;
      }
    }
  }
  // The checks sit behind several filters; without this the test would pass when no vector
  // matched.
  EXPECT_GT(checked, 0u);
}

// A child's table is copied into its parents as it stood after its own walk: a parent that is
// not walked shows the child's annotations, a walked one its own, and a polymorphic pointer's
// other types keep theirs.
TEST(FirstPassSendTables, ChildTablesAreCopiedAsTheyWereKept) {
  using vantora::testing::FieldSpec;
  // The part is nested in the box and the box in the team box, which also names the part as
  // another type of its pointer. The same leaf therefore appears at several depths, and its full
  // name shows which walk annotated each copy.
  vantora::testing::DemoScript script;
  script.serializers = {
      {"CVantoraTeamPart", 0, {FieldSpec{.name = "m_nPart", .type = "uint32"}}},
      {"CVantoraBox", 0, {FieldSpec{.name = "m_nOwn", .type = "uint32"},
                          FieldSpec{.name = "m_pPart", .type = "CVantoraTeamPart*", .serializer = "CVantoraTeamPart"}}},
      {"CVantoraTeamBox", 0, {FieldSpec{.name = "m_pPart", .type = "CVantoraBox*", .serializer = "CVantoraBox",
                                        .polymorphic_types = {"CVantoraTeamPart"}}}},
  };
  script.classes = {{0, "CVantoraBox", std::nullopt}, {1, "CVantoraTeamBox", std::nullopt}};
  auto r = run(built(script));
  ASSERT_TRUE(r->out.has_value()) << r->out.error().display();
  const ClassTable& classes = *r->out->class_table;
  struct Value {
    std::string full_name;
    bool should_parse;
  };
  // Every value of a class's table in node order, the polymorphic types' included.
  auto values = [&](size_t class_id) {
    std::vector<Value> out;
    const second_pass::ClassNodes& t = classes[class_id].nodes;
    for (size_t i = 0; i < t.nodes.size(); ++i)
      if (t.nodes[i].kind == second_pass::FieldNodeKind::Value)
        out.push_back({t.sources[i].full_name, t.nodes[i].should_parse});
    return out;
  };
  const std::vector<Value> box = values(0);
  ASSERT_EQ(box.size(), 2u);
  EXPECT_EQ(box[0].full_name, "m_nOwn");  // the box is not walked: a name, no prop
  EXPECT_FALSE(box[0].should_parse);
  EXPECT_EQ(box[1].full_name, "CVantoraTeamPart.m_nPart");  // the part's own walk
  EXPECT_TRUE(box[1].should_parse);
  const std::vector<Value> team_box = values(1);
  // The two values below the box carry the whole path from the team box, one prefix per level. The
  // third comes from the pointer's other type and keeps the short name of the part's own walk.
  ASSERT_EQ(team_box.size(), 3u);
  EXPECT_EQ(team_box[0].full_name, "CVantoraTeamBox.CVantoraBox.m_nOwn");
  EXPECT_EQ(team_box[1].full_name, "CVantoraTeamBox.CVantoraBox.CVantoraTeamPart.m_nPart");
  EXPECT_EQ(team_box[2].full_name, "CVantoraTeamPart.m_nPart");  // the other type, as kept
  for (const Value& v : team_box) EXPECT_TRUE(v.should_parse) << v.full_name;
  const auto& ids = r->out->prop_controller->name_to_id();
  // The copied leaf must carry the prop id registered by the part's own walk, not only its name
  // and flag.
  EXPECT_EQ(classes[0].nodes.nodes.back().prop_id, ids.at("CVantoraTeamPart.m_nPart"));
}

TEST(FirstPassSendTables, MoreThan256QuantizedFloats) {
  vantora::testing::DemoScript script;
  vantora::testing::SerializerSpec grid{"CVantoraGrid", 0, {}};
  // Each field gets a different upper bound, so no two share a quantized float. An index held in
  // one byte would wrap at field 256 to entry 0, whose high is 1 instead of 257, and the loop
  // below would catch it.
  for (int i = 0; i < 300; ++i)
    grid.fields.push_back({.name = "m_f" + std::to_string(i), .type = "float32", .bit_count = 8,
                           .low_value = 0.0f, .high_value = static_cast<float>(i + 1)});
  script.serializers.push_back(grid);
  script.classes = {{0, "CVantoraGrid", std::nullopt}};
  auto r = run(built(script));
  ASSERT_TRUE(r->out.has_value()) << r->out.error().display();
  EXPECT_EQ(r->out->quantized_floats->size(), 300u);
  const second_pass::ClassNodes& s = (*r->out->class_table)[0].nodes;
  ASSERT_EQ(s.top_count, 300u);
  for (uint32_t i = 0; i < 300; ++i) {
    const second_pass::Decoder& d = *s.sources[s.top_first + i].decoder;
    ASSERT_EQ(d.kind, second_pass::DecoderKind::QuantalizedFloatDecoder);
    ASSERT_EQ(d.payload, i);
    EXPECT_EQ(r->out->quantized_floats->find(i)->high(), static_cast<float>(i + 1));
  }
}

TEST(SegmentSafety, ExactNames) {
  EXPECT_TRUE(wanted_props_segment_safe({}));
  EXPECT_FALSE(wanted_props_segment_safe({"CCSPlayerPawn.m_iHealth", "m_pReserveAmmo"}));
  // Ends in a name used in the list above but has a class prefix; matching by suffix would wrongly
  // call it unsafe.
  EXPECT_TRUE(wanted_props_segment_safe({"CAK47.m_pReserveAmmo"}));
  EXPECT_FALSE(wanted_props_segment_safe({"CCSPlayerPawn.CCSPlayer_WeaponServices.m_flNextAttack"}));
}

TEST(FirstPassSettings, SetsCollapseRepeats) {
  ParseSettings s;
  s.wanted_players = {76561198000000001ull, 76561198000000001ull, 2};
  // An empty request must still produce a set, because wanted_ticks() dereferences the stored
  // pointer without checking it.
  s.wanted_ticks = {};
  FirstPassParser p(s);
  EXPECT_EQ(p.wanted_players().size(), 2u);
  EXPECT_TRUE(p.wanted_ticks().empty());
}

// A long demo of repeated packets (full packets among them) damaged or cut at frame headers
// and payloads across the file: on a pool the first pass ends with the same output or error
// as on one thread, and with the same loop counters.
TEST(FirstPassOnAPool, DamagedLongDemosEndAsOnOneThread) {
  // Falls back to the builder demo, so the test also runs where the recording is not present.
  const std::vector<uint8_t> source = kestrix::testing::recording_exists("14090")
                                          ? kestrix::testing::read_file(kestrix::testing::recording_path("14090"))
                                          : small_match();
  const std::vector<Frame> frames = kestrix::testing::repeated_packets(split_frames(source), 3'000'000);
  const std::vector<uint8_t> demo = join_frames(frames);
  const auto offsets = kestrix::testing::frame_offsets(frames);
  ::setenv("TERVANDOLO_PROFILE", "", 1);
  // The frames the first pass reads (header, send tables, class info, signon, string tables,
  // the first full packets) and a spread of the others, each hit at its header's first byte
  // and in the middle of its payload, and cut there.
  std::vector<size_t> targets;
  size_t full_packets = 0;
  for (size_t i = 0; i < frames.size(); ++i) {
    const uint32_t c = frames[i].command;
    // The counter is reached, and so raised, only for command 13, which keeps the first four full
    // packets and leaves later ones out.
    if (c == 1 || c == 4 || c == 5 || c == 6 || c == 8 || (c == 13 && full_packets++ < 4)) targets.push_back(i);
  }
  // The stride scatters the picks over the file by wrapping at the frame count: with 5000 frames
  // the first three are 0, 2919 and 838.
  for (size_t n = 0; n < 10; ++n) targets.push_back((n * 7919) % frames.size());
  size_t failures = 0;
  // Each target is used three times: t / 3 selects it and t % 3 the damage, where 0 flips a header
  // bit, 1 changes a byte halfway and 2 cuts the file there. For example, t = 7 changes the middle
  // byte of target 2.
  for (size_t t = 0; t < 3 * targets.size(); ++t) {
    const size_t i = targets[t / 3];
    std::vector<uint8_t> damaged = demo;
    const uint64_t end = i + 1 < offsets.size() ? offsets[i + 1] : demo.size();
    // The midpoint is taken over the whole frame, header included: a frame from 1000 to 1100 is
    // hit at 1050. For the last frame the end is the demo's size, as no next offset exists.
    const uint64_t at = t % 3 == 0 ? offsets[i] : offsets[i] + (end - offsets[i]) / 2;
    if (t % 3 == 2) {
      damaged.resize(at);  // the file ends inside this frame's payload
    } else {
      // 0x20 adds 32 to a command of 0 to 19, giving 32 to 51, which is out of range with or
      // without the compression bit; command 7 becomes 39. 0x5A is nonzero, so the byte at the
      // midpoint changes whatever its value.
      damaged[at] ^= t % 3 == 0 ? 0x20 : 0x5A;
    }
    ParseSettings settings;
    FirstPassParser one(settings);
    FirstPassParser pieces(settings);
    const auto a = one.run(damaged);
    const auto b = pieces.run(damaged, &pool(), 37);
    // Asserted because the branches below read the value or the error of both results on the
    // strength of `a` alone.
    ASSERT_EQ(a.has_value(), b.has_value()) << "damage at " << at;
    if (a.has_value()) {
      expect_same_output(*a, *b);
      // Pool threads may walk or decompress frames behind the stop frame that a single thread
      // never reaches. Equal counters show that such extra work is not counted.
      const profile::LoopProfile& p = one.loop_profile();
      const profile::LoopProfile& q = pieces.loop_profile();
      EXPECT_EQ(p.frames, q.frames);
      EXPECT_EQ(p.skipped_frames, q.skipped_frames);
      EXPECT_EQ(p.snappy_frames, q.snappy_frames);
      EXPECT_EQ(p.snappy_input_bytes, q.snappy_input_bytes);
      EXPECT_EQ(p.snappy_output_bytes, q.snappy_output_bytes);
    } else {
      EXPECT_EQ(a.error(), b.error()) << "damage at " << at;
      ++failures;
    }
  }
  ::unsetenv("TERVANDOLO_PROFILE");
  // Together the two bounds prove that both branches of the loop ran: some damage ended in an
  // error and some still gave an output to compare.
  EXPECT_GT(failures, 3u) << "some of the damage is found";
  EXPECT_LT(failures, 3 * targets.size()) << "some of the damage is not";
}

}  // namespace
}  // namespace kestrix::first_pass
