// The first pass over the real recordings, compared with what the demo library reads from
// the same files: header and file info, server info, segment starts, baselines, players,
// event descriptors, the class table and the serializer trees.
#include <gtest/gtest.h>

#include <map>
#include <set>

#include "kestrix/parser/first_pass/parser.h"
#include "kestrix/parser/testing/recordings.h"
#include "tessel/parser/parser.h"
#include "tessel/proto/messages/demo_messages.h"
#include "tessel/proto/messages/network_base_messages.h"
#include "tessel/proto/messages/server_messages.h"
#include "tessel/proto/wire/decoder.h"
#include "tessel/stream/reader/demo_frame.h"

namespace kestrix::first_pass {
namespace {

using tessel::stream::kDemFileHeader, tessel::stream::kDemFullPacket, tessel::stream::kDemPacket,
    tessel::stream::kDemSignonPacket, tessel::stream::kDemStringTables;

using kestrix::testing::recording_exists;
using kestrix::testing::recording_names;
using kestrix::testing::recording_path;
using kestrix::testing::read_file;

// Expected values gathered by walking a recording's frames and messages directly, apart from
// FirstPassParser. The optional members stay empty when the recording has no such frame or value.
struct LibraryView {
  tessel::proto::CDemoFileHeader file_header;
  std::vector<uint8_t> file_header_bytes;
  std::optional<uint64_t> full_packet_offset;
  std::string host_name;
  std::optional<float> tick_interval;
};

LibraryView library_view(const std::string& path) {
  LibraryView v;
  kestrix::testing::walk_frames(path, [&](const kestrix::testing::WalkedFrame& f) {
    if (f.command == kDemFileHeader) v.file_header_bytes.assign(f.payload.begin(), f.payload.end());
    // Only the first full packet counts; the later ones are passed over.
    if (f.command == kDemFullPacket && !v.full_packet_offset) v.full_packet_offset = f.offset;
  });
  EXPECT_TRUE(tessel::proto::decode(v.file_header_bytes, v.file_header).has_value());
  // A second walk is needed because the server info is a message inside the signon packets, not a
  // frame of its own.
  kestrix::testing::walk_packet_messages(path, {kDemSignonPacket}, [&](uint32_t, uint32_t id, std::span<const uint8_t> bytes) {
    if (id != tessel::proto::svc_ServerInfo) return;
    tessel::proto::CSvcMsgServerInfo info;
    // Inside a lambda this assertion leaves only the lambda: the walk goes on with the next
    // message, but the test is already marked as failed.
    ASSERT_TRUE(tessel::proto::decode(bytes, info).has_value());
    if (info.host_name) v.host_name = info.host_name->str();
    v.tick_interval = info.tick_interval;
  });
  return v;
}

// Makes the library decode the game-event list (it decodes only what an observer asks for).
class EventListInterest final : public tessel::parser::Observer {
 public:
  tessel::parser::Interests interests() const override { return tessel::parser::Interests::BASE_GAME_EVENT; }
};

// Runs FirstPassParser and the demo library over the same bytes before each test, so the tests
// only compare `out_` with `library_`. The parameter is the recording's name.
class RecordingTest : public ::testing::TestWithParam<std::string> {
 protected:
  void SetUp() override {
    // Skipping in SetUp also keeps the test body from running, so a checkout without the
    // recordings reports skips and no failures.
    if (!recording_exists(GetParam())) GTEST_SKIP() << "recording absent";
    path_ = recording_path(GetParam());
    demo_ = read_file(path_);
    parser_ = std::make_unique<FirstPassParser>(settings_);
    auto out = parser_->run(demo_);
    // A fatal failure in SetUp keeps the body from running, so the tests can use out_ and library_
    // without checking them again.
    ASSERT_TRUE(out.has_value()) << out.error().display();
    out_ = std::move(out).value();
    auto library = tessel::parser::Parser::from_bytes(demo_);
    ASSERT_TRUE(library.has_value());
    library_ = std::make_unique<tessel::parser::Parser>(std::move(library).value());
    // Has to be added before the run, or the event list would go by undecoded and the descriptor
    // test would have nothing to compare with.
    library_->add_observer(EventListInterest());
    ASSERT_TRUE(library_->run_to_end().has_value());
  }

  std::string path_;
  // Declared ahead of the parsers and the output, and members are destroyed in reverse order, so
  // the buffer outlives all of them.
  std::vector<uint8_t> demo_;
  ParseSettings settings_;
  std::unique_ptr<FirstPassParser> parser_;
  FirstPassOutput out_;
  std::unique_ptr<tessel::parser::Parser> library_;
};

TEST_P(RecordingTest, HeaderFileInfoAndServerInfo) {
  const LibraryView v = library_view(path_);
  const HeaderMap& h = out_.header;
  // An absent text field is expected as an empty string. Together with the value_or defaults
  // below, this means that a header key must exist even when the demo leaves its field out.
  auto text = [](const std::optional<tessel::proto::wire::ProtoBytes>& b) { return b ? b->str() : std::string(); };
  const std::map<std::string, std::string> expected = {
      {"demo_file_stamp", text(v.file_header.demo_file_stamp)},
      {"patch_version", std::to_string(v.file_header.patch_version.value_or(0))},
      {"server_name", text(v.file_header.server_name)},
      {"client_name", text(v.file_header.client_name)},
      {"map_name", text(v.file_header.map_name)},
      {"game_directory", text(v.file_header.game_directory)},
      {"fullpackets_version", std::to_string(v.file_header.fullpackets_version.value_or(0))},
      {"allow_clientside_entities", v.file_header.allow_clientside_entities.value_or(false) ? "true" : "false"},
      {"allow_clientside_particles", v.file_header.allow_clientside_particles.value_or(false) ? "true" : "false"},
      {"addons", text(v.file_header.addons)},
      {"demo_version_name", text(v.file_header.demo_version_name)},
      {"demo_version_guid", text(v.file_header.demo_version_guid)},
  };
  for (const auto& [key, value] : expected) {
    // Stops before at(), which would throw on a missing key and hide which one it was.
    ASSERT_TRUE(h.contains(key)) << key;
    EXPECT_EQ(h.at(key), value) << key;
  }
  // The recordings' stamp text carries its terminating zero byte; it is copied unchanged.
  EXPECT_EQ(h.at("demo_file_stamp"), std::string("PBDEMS2\0", 8));
  const auto& info = library_->context().replay_info;
  EXPECT_EQ(h.at("playback_ticks"), std::to_string(info.playback_ticks.value()));
  EXPECT_EQ(h.at("playback_frames"), std::to_string(info.playback_frames.value()));
  // One recording is also held to fixed numbers, so an error shared by both readers would still
  // show.
  if (GetParam() == "14090") {
    EXPECT_EQ(h.at("playback_ticks"), "572");
    EXPECT_EQ(h.at("playback_frames"), "552");
  }
  EXPECT_EQ(h.at("server_info_host_name"), v.host_name);
  // The interval is 1/64 of a second, which a float holds exactly, so its text has no rounding
  // tail.
  EXPECT_EQ(h.at("server_tick_interval"), "0.015625");
  EXPECT_EQ(out_.tick_interval, v.tick_interval.value());
  EXPECT_EQ(h.size(), 17u);  // 12 header keys, 3 file-info keys, 2 server-info keys
}

TEST_P(RecordingTest, SegmentStartsAreTheFullPacketThenTheFirstFrame) {
  const LibraryView v = library_view(path_);
  ASSERT_TRUE(v.full_packet_offset.has_value());
  // Compares the complete list: exactly two starts, the full packet before the first frame
  // although its offset is the larger one.
  EXPECT_EQ(out_.segment_starts, (SegmentStarts{*v.full_packet_offset, 16}));
}

TEST_P(RecordingTest, BaselinesAreTheFinalInstanceBaselineRows) {
  const auto* table = library_->context().string_tables.find("instancebaseline");
  ASSERT_NE(table, nullptr);
  BaselineMap expected;
  for (const auto& row : table->rows()) {
    // The row's key is a class id written as text; a key that does not parse fails the test and is
    // not skipped.
    const auto id = parse_baseline_class_id(row.key);
    ASSERT_TRUE(id.has_value()) << row.key;
    // A row without a value still counts and is expected as an empty baseline.
    expected[*id] = row.value ? *row.value : std::vector<uint8_t>();
  }
  EXPECT_EQ(out_.baselines, expected);
}

TEST_P(RecordingTest, PlayerInfosAreTheUserinfoPlayersWithASteamId) {
  const auto* table = library_->context().string_tables.find("userinfo");
  ASSERT_NE(table, nullptr);
  PlayerInfoMap expected;
  for (const auto& row : table->rows()) {
    if (!row.value) continue;
    tessel::proto::CMsgPlayerInfo info;
    ASSERT_TRUE(tessel::proto::decode(*row.value, info).has_value());
    // Entries with a zero or absent xuid are left out, so the map holds only players with a Steam
    // id.
    if (info.xuid.value_or(0) == 0) continue;
    // Keyed by user id, so of two rows with the same user id the later one stands.
    expected[info.userid.value_or(0)] = {info.name ? info.name->str() : "", *info.xuid, info.userid.value_or(0),
                                         info.ishltv.value_or(false)};
  }
  // Without this, two empty maps would compare equal and the test would prove nothing.
  EXPECT_FALSE(expected.empty());
  EXPECT_EQ(out_.player_infos, expected);
}

TEST_P(RecordingTest, EventDescriptorsAreTheDemosList) {
  const auto& events = library_->context().game_events;
  // With equal sizes, finding every library id below also shows that the first pass has no extra
  // descriptors.
  ASSERT_EQ(out_.event_descriptors->size(), events.size());
  for (const auto& [id, definition] : events.definitions()) {
    const DescriptorT* d = out_.event_descriptors->find(id);
    ASSERT_NE(d, nullptr) << id;
    EXPECT_EQ(d->name->view(), definition->name()) << id;
    // Only the number of keys is compared, not their names or types.
    EXPECT_EQ(d->keys.size(), definition->keys().size()) << id;
  }
}

// Every value of `table` (a polymorphic pointer's types included) has a chosen decoder, never
// the starting BaseDecoder.
void expect_decoders(const second_pass::ClassNodes& table, const std::string& where, size_t& leaves) {
  // A plain loop reaches nested values too, since children lie in the same node list as their
  // parents.
  for (size_t i = 0; i < table.nodes.size(); ++i) {
    const second_pass::FieldNode& f = table.nodes[i];
    if (f.kind != second_pass::FieldNodeKind::Value) continue;
    // Added up over all classes by the caller, which uses the total to show that the check really
    // met values.
    ++leaves;
    EXPECT_NE(f.decoder_kind, second_pass::DecoderKind::BaseDecoder) << where << " " << table.sources[i].full_name;
    // The decoder kind is held twice, in the node and in its source entry, and the two must agree.
    EXPECT_EQ(table.sources[i].decoder->kind, f.decoder_kind);
  }
}

TEST_P(RecordingTest, EveryClassIsBoundAndEveryLeafHasADecoder) {
  const auto& classes = library_->context().classes.classes_by_id();
  const ClassTable& table = *out_.class_table;
  // The table has one slot more than there are classes; with n classes, ids 0 to n - 1 are bound
  // and slot n keeps the name "None".
  ASSERT_EQ(table.size(), classes.size() + 1);
  size_t leaves = 0;
  for (size_t id = 0; id < classes.size(); ++id) {
    const ClassRecord& record = table[id];
    EXPECT_EQ(record.class_id, static_cast<int32_t>(id));
    EXPECT_EQ(record.name, classes[id]->name);
    // The table's top fields are the library's serializer's, in its order.
    const auto& fields = classes[id]->serializer->fields;
    // Has to hold before the loop below, which uses the library's field count to index the nodes.
    ASSERT_EQ(record.nodes.top_count, fields.size()) << record.name;
    for (size_t i = 0; i < fields.size(); ++i)
      EXPECT_EQ(record.nodes.name_of(record.nodes.nodes[record.nodes.top_first + i]), fields[i]->var_name) << record.name;
    expect_decoders(record.nodes, record.name, leaves);
  }
  // A lower bound, not an exact count: it fails if the tables came out empty or nearly so, when
  // the decoder checks would pass unseen.
  EXPECT_GT(leaves, 10000u);
  EXPECT_EQ(table.back().name, "None");  // the one slot no class names
}

TEST_P(RecordingTest, CreatedEntriesAreTheStringTableSnapshot) {
  std::optional<tessel::proto::CDemoStringTables> snapshot;
  std::vector<uint8_t> snapshot_bytes;
  kestrix::testing::walk_frames(path_, [&](const kestrix::testing::WalkedFrame& f) {
    if (f.command == kDemStringTables && !snapshot) snapshot_bytes.assign(f.payload.begin(), f.payload.end());
  });
  snapshot.emplace();
  ASSERT_TRUE(tessel::proto::decode(snapshot_bytes, *snapshot).has_value());
  size_t compared = 0;
  for (const auto& table : snapshot->tables) {
    const std::string name = table.table_name->str();
    // Tables the first pass does not keep are left out, as out_.string_tables has nothing to set
    // against them.
    if (!is_kept_table(name)) continue;
    // A table name can occur several times in the output with entries for the same index. They are
    // replayed in order and the last one for an index wins, which gives the final state that the
    // snapshot shows.
    std::map<int32_t, FirstPassTableEntry> latest;
    for (const FirstPassStringTable& t : out_.string_tables)
      if (t.name == name)
        for (const FirstPassTableEntry& e : t.entries) latest[e.index] = e;
    ASSERT_EQ(latest.size(), table.items.size()) << name;
    // An item carries no index of its own: its position k is the entry's index.
    for (size_t k = 0; k < table.items.size(); ++k) {
      const auto& item = table.items[k];
      const FirstPassTableEntry& e = latest.at(static_cast<int32_t>(k));
      // An item without a key must match an entry whose key is empty, and likewise for values
      // below.
      EXPECT_EQ(e.key, item.str ? item.str->str() : "") << name << " " << k;
      const auto data = item.data ? item.data->bytes() : std::span<const uint8_t>();
      EXPECT_EQ(e.value, std::vector<uint8_t>(data.begin(), data.end())) << name << " " << k;
      ++compared;
    }
  }
  EXPECT_GT(compared, 50u);
}

// "userinfo" updates travel in packet frames, which the first pass skips; the entry reader
// and the table rule are run over them here. Every key-less entry carries a player record
// whose user id is the entry's index.
TEST_P(RecordingTest, KeylessUserinfoUpdatesCarryTheirRecord) {
  // A table's id is its position in this list, so every create message is added, whatever the
  // table's name.
  std::vector<std::pair<std::string, tessel::string_table::StringTableSettings>> created;
  std::optional<size_t> userinfo_id;
  size_t keyless = 0, updates = 0;
  kestrix::testing::walk_packet_messages(path_, {kDemSignonPacket, kDemPacket}, [&](uint32_t, uint32_t id, std::span<const uint8_t> bytes) {
    if (id == tessel::proto::svc_CreateStringTable) {
      tessel::proto::CSvcMsgCreateStringTable c;
      ASSERT_TRUE(tessel::proto::decode(bytes, c).has_value());
      const std::string name = c.name->str();
      // Taken before the table is appended, when the size is still the index it is about to get.
      if (name == "userinfo") userinfo_id = created.size();
      created.emplace_back(name, tessel::string_table::settings_of(c));
    } else if (id == tessel::proto::svc_UpdateStringTable) {
      tessel::proto::CSvcMsgUpdateStringTable u;
      ASSERT_TRUE(tessel::proto::decode(bytes, u).has_value());
      // Updates name their table only by id; those for other tables, or arriving before "userinfo"
      // was created, are passed over.
      if (!userinfo_id || u.table_id.value_or(0) != static_cast<int32_t>(*userinfo_id)) return;
      ++updates;
      // A fresh state for each update, so string_tables[0] below holds this update's entries and
      // nothing from earlier ones.
      StringTableState state;
      const auto data = u.string_data ? u.string_data->bytes() : std::span<const uint8_t>();
      ASSERT_TRUE(parse_first_pass_string_table(state, data, u.num_changed_entries.value_or(0), "userinfo",
                                                created[*userinfo_id].second)
                      .has_value());
      for (const FirstPassTableEntry& e : state.string_tables[0].entries) {
        // An entry with a key needs no check here; the rule under test is how a player is found
        // when the key is missing.
        if (!e.key.empty()) continue;
        ++keyless;
        auto record = decode_player_info(e.value);
        ASSERT_TRUE(record.has_value());
        EXPECT_EQ(record->user_id, e.index);
      }
    }
  });
  ASSERT_TRUE(userinfo_id.has_value());
  // Every create counts, kept or not: "userinfo" is the fifth table of 14090, the fourth of the others.
  EXPECT_EQ(*userinfo_id, GetParam() == "14090" ? 4u : 3u);
  // These two counts show that the checks inside the callback ran at all; a recording without such
  // updates would otherwise pass.
  EXPECT_GT(updates, 0u);
  EXPECT_GT(keyless, 0u);
}

// The recording's name becomes the test's suffix, so it must be unique and made of characters that
// googletest accepts: letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Recordings, RecordingTest, ::testing::ValuesIn(recording_names()),
                         [](const auto& info) { return info.param; });

}  // namespace
}  // namespace kestrix::first_pass
