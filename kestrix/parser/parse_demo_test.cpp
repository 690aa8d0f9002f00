// The parse driver: which mode a request runs in, the combine step, the first-connect
// clean-up, the purchase and sale flags, the error of the first failing segment, and the
// profile lines.
#include "kestrix/parser/parse_demo.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <regex>

#include "kestrix/parser/first_pass/parser.h"
#include "kestrix/parser/second_pass/fields/field_path.h"
#include "kestrix/parser/testing/demo_frames.h"
#include "kestrix/parser/thread_pool.h"
#include "tessel/proto/messages/demo_messages.h"
#include "tessel/proto/messages/network_base_messages.h"
#include "tessel/proto/wire/encoder.h"
#include "tessel/stream/reader/demo_frame.h"
#include "tests/support/demo_builder/demo_builder.h"
#include "tests/support/demo_builder/scenarios.h"

namespace kestrix {
namespace {

using tessel::stream::kDemPacket;

using second_pass::ColumnKind;
using second_pass::EventField;
using second_pass::EventRow;
using second_pass::LazyColumn;
using second_pass::PlayerInfoRow;
using second_pass::PropColumns;
using second_pass::SecondPassOutput;
using second_pass::Variant;
using second_pass::VariantKind;

// Parallel ignores the prop names, while ParallelWhenSafe gives way as soon as one wanted name is
// unsafe. In the second case m_bDucked is the blocker, because m_iHealth also appears in the third
// case, which does run in parallel. The value 3 can be cast although it has no enumerator, since
// the enum has a fixed underlying type.
TEST(ParseMode, RequestsChooseTheirMode) {
  const struct {
    SecondPassMode mode;
    std::vector<std::string> props;
    bool parallel;
  } cases[] = {
      {SecondPassMode::ParallelWhenSafe, {"m_pReserveAmmo"}, false},
      {SecondPassMode::ParallelWhenSafe,
       {"CCSPlayerPawn.m_iHealth", "CCSPlayerPawn.CCSPlayer_MovementServices.m_bDucked"},
       false},
      {SecondPassMode::ParallelWhenSafe, {"CCSPlayerPawn.m_iHealth", "m_pReserveAmmo_x"}, true},  // whole names only
      {SecondPassMode::ParallelWhenSafe, {}, true},
      {SecondPassMode::Parallel, {"m_pReserveAmmo"}, true},
      {SecondPassMode::Single, {}, false},
      {static_cast<SecondPassMode>(3), {}, false},  // no mode: one thread
  };
  for (const auto& c : cases) {
    ParseSettings s;
    s.second_pass_mode = c.mode;
    s.wanted_player_props = c.props;
    EXPECT_EQ(use_parallel_segments(s), c.parallel)
        << static_cast<int>(c.mode) << " " << (c.props.empty() ? "" : c.props[0]);
  }
}

// --- Combine step ---

LazyColumn column(std::initializer_list<std::optional<Variant>> values) {
  // An empty optional becomes a missing row. Elements of an initializer list are const, so each
  // value is copied before it is handed over.
  LazyColumn c;
  for (const auto& v : values) c.push_value(std::optional<Variant>(v));
  return c;
}
// Builds a column that has seen only missing rows: it has no kind yet and merely counts them,
// which is how a segment looks when a prop never had a value in it.
LazyColumn kindless(uint64_t rows) {
  LazyColumn c;
  c.push_missing(rows);
  return c;
}
// The kind is fixed before the first value, because pushing a string into a fresh column makes it
// a plain String column, as the merge table below shows with "a".
LazyColumn shared_strings(std::initializer_list<std::optional<std::string>> values) {
  LazyColumn c;
  c.column_of_kind(ColumnKind::SharedString);
  for (const auto& v : values) c.push_value(v ? std::optional(Variant::string(*v)) : std::nullopt);
  return c;
}
// The end position is what the combine step sorts by, so tests choose it to set a segment's place.
SecondPassOutput segment(uint64_t end, PropColumns columns = {}) {
  SecondPassOutput s;
  s.end_position = end;
  s.prop_columns = std::move(columns);
  return s;
}

// Holds what the combine step needs besides the segments. The registry lives here because the
// first-pass output only points to it and the combine step reads through that pointer.
struct Combined {
  first_pass::PropController registry;
  first_pass::FirstPassOutput first;
  ThreadPool pool{3};

  ParseOutput combine(std::vector<SecondPassOutput> outputs) {
    // The pointer is set at the call, so a test can fill in `first` beforehand without caring
    // about it. The combine step consumes its first-pass argument, so it is given a clone.
    first.prop_controller = &registry;
    return combine_segment_outputs(std::move(outputs), first_pass::clone_first_pass_output(first), &pool);
  }
};

// Tells three states apart: an id with no entry, an entry that has only counted missing rows, and
// a real column with its kind and rows.
std::string column_text(const ParseOutput& out, uint32_t id) {
  const auto it = out.prop_columns.find(id);
  if (it == out.prop_columns.end()) return "absent";
  const LazyColumn& c = it->second;
  if (!c.has_column()) return "kindless " + std::to_string(c.pending_missing());
  return c.column()->debug_text();
}

// Each case uses one prop id, so there is a single group and the merge runs on the calling thread
// even though a pool is passed.
TEST(CombineSegments, MergesEachPropsColumnsInSegmentOrder) {
  struct Case {
    const char* name;
    std::function<std::vector<LazyColumn>()> segments;
    std::string expected;
  };
  const std::vector<Case> table = {
      {"kindless, then U32", [] {
         std::vector<LazyColumn> v;
         // The two rows counted before any kind was known have to appear as leading None entries
         // once the U32 segment supplies the kind.
         v.push_back(kindless(2));
         v.push_back(column({Variant::u32(7), std::nullopt}));
         return v;
       },
       "U32([None, None, Some(7), None])"},
      {"two kindless", [] {
         std::vector<LazyColumn> v;
         // No segment ever brings a kind, so nothing is reserved and only the counts are added: 10
         // and 20 give 30.
         v.push_back(kindless(10));
         v.push_back(kindless(20));
         return v;
       },
       "kindless 30"},
      {"U32 then I32 keeps every row", [] {
         std::vector<LazyColumn> v;
         // The first kind met decides the column. The two I32 values cannot be stored in it and
         // turn into missing rows, so the length is still 1 + 2 = 3 and later rows do not shift.
         v.push_back(column({Variant::u32(1)}));
         v.push_back(column({Variant::i32(-1), Variant::i32(-2)}));
         return v;
       },
       "U32([Some(1), None, None])"},
      {"String then SharedString", [] {
         std::vector<LazyColumn> v;
         // The same rule for the two string kinds, except that here the values survive: the texts
         // "b" and the missing row are added to the plain String column.
         v.push_back(column({Variant::string("a")}));
         v.push_back(shared_strings({"b", std::nullopt}));
         return v;
       },
       "String([Some(\"a\"), Some(\"b\"), None])"},
  };
  for (const Case& c : table) {
    SCOPED_TRACE(c.name);
    Combined combined;
    std::vector<SecondPassOutput> outputs;
    uint64_t end = 100;
    for (LazyColumn& col : c.segments()) {
      PropColumns columns;
      columns.emplace(42, std::move(col));
      // The first segment ends at 200 and the second at 300, so the sort leaves them in the order
      // the case lists them.
      outputs.push_back(segment(end += 100, std::move(columns)));
    }
    EXPECT_EQ(column_text(combined.combine(std::move(outputs)), 42), c.expected);
  }
}

// Each segment numbers its strings on its own, so the same id can mean different texts in two
// segments. Merging has to translate the ids of the later segment, not just append them.
TEST(CombineSegments, SharedStringDictionariesAreRemapped) {
  Combined combined;
  std::vector<SecondPassOutput> outputs;
  PropColumns first, second, third;
  first.emplace(1, shared_strings({"a", "b"}));
  second.emplace(1, shared_strings({"b", "c", std::nullopt}));
  // SharedString after String: the dictionary takes the texts.
  third.emplace(2, shared_strings({"x"}));
  PropColumns fourth;
  // Ids 1 and 2 never share a segment, which makes two groups and sends this merge through the
  // pool. For id 2 the dictionary starts with "x" as 0; "y" is new and becomes 1, and the second
  // "x" finds 0 again.
  fourth.emplace(2, column({Variant::string("y"), Variant::string("x")}));
  outputs.push_back(segment(10, std::move(first)));
  outputs.push_back(segment(20, std::move(second)));
  outputs.push_back(segment(30, std::move(third)));
  outputs.push_back(segment(40, std::move(fourth)));
  const ParseOutput out = combined.combine(std::move(outputs));
  const auto& dict = out.prop_columns.at(1).column()->get<ColumnKind::SharedString>();
  // "b" occurs in both segments but is stored once. The second segment's "b" therefore becomes 1,
  // the id it already had in the first, and "c" becomes the new id 2, giving rows 0, 1, 1, 2 and a
  // missing one.
  ASSERT_EQ(dict.value_count(), 3u);
  EXPECT_EQ(dict.text(0), "a");
  EXPECT_EQ(dict.text(1), "b");
  EXPECT_EQ(dict.text(2), "c");
  // Segment one's [a, b] and segment two's [b, c] with rows [1, 0, missing] in its own ids.
  EXPECT_EQ(dict.rows(), (std::vector<uint32_t>{0, 1, 1, 2, second_pass::kMissingStringId}));
  const auto& other = out.prop_columns.at(2).column()->get<ColumnKind::SharedString>();
  EXPECT_EQ(other.value_count(), 2u);
  EXPECT_EQ(other.rows(), (std::vector<uint32_t>{0, 1, 0}));
}

// With a single segment both kinds of map take the one-map shortcut, so this covers the dropping
// of identity columns there and not in the grouping loop.
TEST(CombineSegments, OneSegmentKeepsItsIdentityColumnsButPlayersLoseThem) {
  Combined combined;
  PropColumns columns;
  columns.emplace(first_pass::kSteamidPropId, column({Variant::u64(1)}));
  columns.emplace(first_pass::kNamePropId, column({Variant::string("n")}));
  SecondPassOutput s = segment(5, columns);
  s.player_prop_columns.emplace(76561198000000001ull, columns);
  // The player's map gets one extra column that is not an identity column, so there is something
  // that must survive the dropping.
  s.player_prop_columns.at(76561198000000001ull).emplace(7, column({Variant::boolean(true)}));
  std::vector<SecondPassOutput> outputs;
  outputs.push_back(std::move(s));
  const ParseOutput out = combined.combine(std::move(outputs));
  // The main map is merged with drop_identity off and keeps both columns; the player's map started
  // with three and keeps only id 7.
  EXPECT_EQ(out.prop_columns.size(), 2u);
  ASSERT_EQ(out.player_prop_columns.size(), 1u);
  const PropColumns& player = out.player_prop_columns.begin()->second;
  EXPECT_EQ(player.size(), 1u);
  EXPECT_EQ(player.count(7), 1u);
}

// One run checks the different ways of combining: lists are joined, name sets are united, and
// keyed values are replaced by the later segment.
TEST(CombineSegments, ListsSetsMapsAndPlayerRowsFollowSegmentOrder) {
  Combined combined;
  combined.first.header["map_name"] = "de_vantora";
  std::vector<SecondPassOutput> outputs;
  // Collected out of order: the end positions decide.
  SecondPassOutput late = segment(300), early = segment(100), middle = segment(200);
  early.events.push_back({"a", {}, 1});
  middle.events.push_back({"b", {}, 2});
  late.events.push_back({"c", {}, 3});
  // "a" occurs in two segments and has to appear once in the sorted result.
  early.updated_field_names = {"b", "a"};
  middle.updated_field_names = {"a", "c"};
  // Both segments set "k"; "y" must win because its segment ends at 300 and not at 100, although
  // it is pushed first.
  early.text_map["k"] = "x";
  late.text_map["k"] = "y";
  early.game_event_names = {"e1"};
  late.game_event_names = {"e1", "e2"};
  // Only steamid 5 survives from this list, since the other two rows have no steamid or 0. The
  // later segment then replaces "first" with "renamed".
  early.player_infos = {{5, "first", 2}, {std::nullopt, "nobody", 3}, {0, "bot", 2}};
  late.player_infos = {{5, "renamed", 3}, {3, "other", 2}};
  outputs.push_back(std::move(late));
  outputs.push_back(std::move(early));
  outputs.push_back(std::move(middle));
  const ParseOutput out = combined.combine(std::move(outputs));
  ASSERT_EQ(out.events.size(), 3u);
  EXPECT_EQ(out.events[0].name, "a");
  EXPECT_EQ(out.events[2].name, "c");
  EXPECT_EQ(out.updated_field_names, (std::vector<std::string>{"a", "b", "c"}));
  EXPECT_EQ(out.text_map.at("k"), "y");
  EXPECT_EQ(out.game_event_names, (std::unordered_set<std::string>{"e1", "e2"}));
  // Steamid 3 comes before 5 although its row was listed after it, because the result is ordered
  // by steamid.
  EXPECT_EQ(out.player_infos, (std::vector<PlayerInfoRow>{{3, "other", 2}, {5, "renamed", 3}}));
  EXPECT_EQ(out.demo_header.at("map_name"), "de_vantora");
}

// With no segments the loops do nothing and the column merge gets zero maps, yet the header must
// still be carried over from the first pass.
TEST(CombineSegments, NoSegmentsStillCarryTheFirstPassParts) {
  Combined combined;
  combined.first.header["map_name"] = "de_empty";
  const ParseOutput out = combined.combine({});
  EXPECT_TRUE(out.events.empty());
  EXPECT_TRUE(out.prop_columns.empty());
  EXPECT_EQ(out.demo_header.at("map_name"), "de_empty");
}

// --- Purchase and sale flags ---

EventRow item_event(const char* name, int32_t tick, uint64_t steamid, uint32_t slot) {
  // The kinds I32, U64 and U32 are the ones the key lookup insists on; any other would leave the
  // event unmatched. The tick stands first, which a later test relies on when it spoils that field
  // by index.
  return {name, {{"tick", Variant::i32(tick)}, {"steamid", Variant::u64(steamid)}, {"inventory_slot", Variant::u32(slot)}}, tick};
}

// Writes one short word per event: P for a purchase or S for a sale, then + or - for the flag, or
// nothing when there is none. Each word ends in a space, which is why the expected strings do too.
std::string flags(const std::vector<EventRow>& events) {
  std::string out;
  for (const EventRow& e : events) {
    out += e.name == "item_purchase" ? "P" : e.name == "item_sold" ? "S" : "?";
    if (const EventField* f = second_pass::find_event_field(e.fields, "was_sold"))
      out += f->value->get<VariantKind::Bool>() ? "+" : "-";
    out += ' ';
  }
  return out;
}

// Each case breaks one condition of the first. In the third the rebuy at 150 comes before the sale
// at 200; in the fourth the sale at 100 is not strictly later than the purchase at 100. The last
// reverses the list, and the flag still goes to the purchase at tick 100, now the second one.
TEST(PurchaseFlags, ASaleBeforeTheNextPurchaseIntoTheSlotMarksThePurchase) {
  const struct {
    const char* name;
    std::vector<EventRow> events;
    std::string expected;  // after marking and removing the sales
  } cases[] = {
      {"buy, sell, buy again", {item_event("item_purchase", 100, 1, 0), item_event("item_sold", 200, 1, 0),
                                item_event("item_purchase", 300, 1, 0)}, "P+ P- "},
      {"sold, never bought again", {item_event("item_purchase", 100, 1, 0), item_event("item_sold", 200, 1, 0)}, "P- "},
      {"bought again before the sale", {item_event("item_purchase", 100, 1, 0), item_event("item_purchase", 150, 1, 0),
                                        item_event("item_sold", 200, 1, 0)}, "P- P- "},
      {"sale at the purchase's own tick", {item_event("item_purchase", 100, 1, 0), item_event("item_sold", 100, 1, 0),
                                           item_event("item_purchase", 300, 1, 0)}, "P- P- "},
      {"another player's sale", {item_event("item_purchase", 100, 1, 0), item_event("item_sold", 200, 2, 0),
                                 item_event("item_purchase", 300, 1, 0)}, "P- P- "},
      {"another slot's sale", {item_event("item_purchase", 100, 1, 0), item_event("item_sold", 200, 1, 3),
                               item_event("item_purchase", 300, 1, 0)}, "P- P- "},
      {"out of list order", {item_event("item_purchase", 300, 1, 0), item_event("item_sold", 200, 1, 0),
                             item_event("item_purchase", 100, 1, 0)}, "P- P+ "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<EventRow> events = c.events;
    // Marking must come first, as it needs the sale rows that the next call removes.
    mark_sold_purchases(events);
    remove_item_sold_events(events);
    EXPECT_EQ(flags(events), c.expected);
  }
}

// The first purchase would count as sold if its key were usable: there is a sale at 200 and a
// rebuy at 300.
TEST(PurchaseFlags, PurchasesWithoutAKeyGetNoFlagAndOtherRowsStay) {
  std::vector<EventRow> events = {item_event("item_purchase", 100, 1, 0), {"round_end", {}, 150},
                                  item_event("item_sold", 200, 1, 0), item_event("item_purchase", 300, 1, 0)};
  // A U32 holds the same number, but the key demands an I32, so the purchase drops out of the
  // matching.
  events[0].fields[0].value = Variant::u32(100);  // a tick of the wrong kind
  mark_sold_purchases(events);
  remove_item_sold_events(events);
  ASSERT_EQ(events.size(), 3u);
  EXPECT_EQ(second_pass::find_event_field(events[0].fields, "was_sold"), nullptr);
  EXPECT_EQ(events[1].name, "round_end");
  // Only the presence of the flag matters here. Its value is false, since nothing follows tick
  // 300.
  EXPECT_NE(second_pass::find_event_field(events[2].fields, "was_sold"), nullptr);
}

// --- First connects ---

EventRow first_connect(int32_t tick, std::optional<uint64_t> steamid) {
  // The tick is stored twice, as a field and in the row itself; the tests print the row's own.
  EventRow row{"player_first_connect", {{"tick", Variant::i32(tick)}}, tick};
  if (steamid) row.fields.emplace_back("steamid", Variant::u64(*steamid));
  return row;
}

// Steamid 7 connects at 5000 and at 120, and the earlier row stays although it is listed later.
// The row without a steamid disappears. The remaining connects follow the other events, ordered by
// tick: 120, 120, 300.
TEST(FirstConnects, EachSteamidKeepsItsEarliestRowAtTheEnd) {
  std::vector<EventRow> events = {first_connect(5000, 7), {"weapon_fire", {}, 10}, first_connect(120, 7),
                                  first_connect(300, 8), first_connect(300, std::nullopt), {"round_end", {}, 20},
                                  first_connect(120, 9)};
  dedup_first_connect_events(events);
  std::vector<std::string> got;
  for (const EventRow& e : events) {
    const EventField* s = second_pass::find_event_field(e.fields, "steamid");
    // Name, tick and steamid in one string let a single comparison check which rows stayed and
    // where they stand.
    got.push_back(e.name + "@" + std::to_string(e.tick) +
                  (s ? "#" + std::to_string(s->value->get<VariantKind::U64>()) : ""));
  }
  EXPECT_EQ(got, (std::vector<std::string>{"weapon_fire@10", "round_end@20", "player_first_connect@120#7",
                                           "player_first_connect@120#9", "player_first_connect@300#8"}));
}

// With nothing to clean up, the other events must come through complete and in their old order.
TEST(FirstConnects, EventsWithoutAnyConnectAreKept) {
  std::vector<EventRow> events = {{"weapon_fire", {}, 10}, {"round_end", {}, 20}};
  dedup_first_connect_events(events);
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0].name, "weapon_fire");
  EXPECT_EQ(events[1].name, "round_end");
}

// --- Segments ---

ParseSettings events_settings(SecondPassMode mode) {
  // Settings for runs that collect every event; only the mode differs between tests, so differing
  // results come from the mode. The lookup table is held as a pointer and must outlive the
  // settings.
  ParseSettings s;
  s.lookup_table = &second_pass::field_path_lookup_table();
  s.wanted_events = {"all"};
  s.parse_entities = true;
  s.second_pass_mode = mode;
  return s;
}

std::vector<uint8_t> events_demo() {
  auto built = vantora::testing::build_demo(vantora::testing::events_match());
  // A non-fatal check, because the ASSERT macros can only be used in functions that return void.
  EXPECT_TRUE(built.has_value());
  return built->bytes;
}

// Two segments are damaged with faults that produce different error kinds, so the kind returned
// tells which segment's error was reported. Each fault is first tried alone to prove that it gives
// the kind expected of it.
TEST(Segments, TheFirstFailingSegmentsErrorIsTheResult) {
  const std::vector<uint8_t> demo = events_demo();
  ParseSettings settings = events_settings(SecondPassMode::Parallel);
  // The first pass is run here only to learn where the segments start, so that the faults can be
  // placed in chosen ones.
  first_pass::FirstPassParser first(settings);
  auto starts = first.run(demo);
  ASSERT_TRUE(starts.has_value());
  // Positions of the segment starts: the full packets in file order, then the first frame.
  const std::vector<uint64_t> segments = starts->segment_starts;
  // The first frame's start is listed last. With at least seven entries, indexes 2 and 5 are both
  // full packets and stand in file order.
  ASSERT_GE(segments.size(), 7u);

  std::vector<testing::Frame> frames = testing::split_frames(demo);
  const std::vector<uint64_t> offsets = testing::frame_offsets(frames);
  // Finds a plain packet strictly after a segment's start, so the full packet that opens the
  // segment is left alone. If there is none, it returns the number of frames.
  auto first_packet_after = [&](uint64_t start) {
    for (size_t i = 0; i < frames.size(); ++i)
      if (offsets[i] > start && frames[i].command == kDemPacket) return i;
    return frames.size();
  };
  // Segment 2: a message that claims more bytes than its packet has (FailedByteRead);
  // segment 5: a packet that is no message at all (MalformedMessage).
  const size_t in_two = first_packet_after(segments[2]);
  // Both indexes are found before any payload changes. The offsets describe the undamaged demo,
  // but frame indexes stay right even when a new payload has another length.
  const size_t in_five = first_packet_after(segments[5]);
  frames[in_two].payload =
      testing::packet_payload({{tessel::proto::net_Tick, {8, 1, 8}}}, 50);  // a net tick claiming 50 bytes
  const std::vector<uint8_t> only_two = testing::join_frames(frames);
  frames[in_five].payload = {0xFF, 0xFF, 0xFF};
  const std::vector<uint8_t> broken = testing::join_frames(frames);
  // The demo is split afresh because `frames` already carries the fault of segment 2, and this
  // copy must hold only that of segment 5.
  std::vector<testing::Frame> five_frames = testing::split_frames(demo);
  five_frames[in_five].payload = {0xFF, 0xFF, 0xFF};
  // Each fault alone gives its own error.
  auto two = run_parse(settings, only_two);
  auto five = run_parse(settings, testing::join_frames(five_frames));
  ASSERT_FALSE(two.has_value() || five.has_value());
  EXPECT_EQ(two.error().kind(), ErrorKind::FailedByteRead);
  EXPECT_EQ(five.error().kind(), ErrorKind::MalformedMessage);
  // With one worker and with four the answer must be the same: it is the earlier segment's error
  // that counts, not the one that happens to be found first.
  for (size_t workers : {1, 4}) {
    ThreadPool pool(workers);
    auto out = run_parse(settings, broken, pool);
    ASSERT_FALSE(out.has_value());
    EXPECT_EQ(out.error().kind(), ErrorKind::FailedByteRead) << out.error().display();
  }
  // One segment meets segment 2's fault first as well.
  auto single = run_parse(events_settings(SecondPassMode::Single), broken);
  ASSERT_FALSE(single.has_value());
  EXPECT_EQ(single.error().kind(), ErrorKind::FailedByteRead);
}

// A segment's length runs to the next higher start, or to the end of the data. In the first case
// the starts 100, 400, 450 and 16 give lengths 300, 50, 550 and 84, so the order of indexes is 2,
// 0, 3, 1.
TEST(Segments, TheScheduleTakesTheLongestSegmentsFirst) {
  const struct {
    const char* name;
    std::vector<uint64_t> starts;
    uint64_t data_size;
    std::vector<size_t> order;
  } cases[] = {
      // Full packets in file order, then the first frame: its segment ends at the first packet.
      {"first frame listed last", {100, 400, 450, 16}, 1000, {2, 0, 3, 1}},
      {"equal lengths keep list order", {16, 116, 216}, 316, {0, 1, 2}},
      {"the last segment runs to the end of the data", {16, 20}, 5000, {1, 0}},
      {"one segment", {16}, 16, {0}},
      {"none", {}, 100, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The result holds indexes into the start list, not positions, so it can be compared even
    // where the lengths are equal.
    EXPECT_EQ(longest_segments_first(c.starts, c.data_size), c.order);
  }
}

// Asking for parallel segments must still work when there is just one. Its result is compared with
// that of the single mode.
TEST(Segments, ADemoWithoutFullPacketsIsOneSegmentFromItsFirstFrame) {
  vantora::testing::BuildOptions options;
  options.full_packet_after_first_tick = false;
  vantora::testing::DemoScript script = vantora::testing::small_match();
  auto built = vantora::testing::build_demo(script, options);
  ASSERT_TRUE(built.has_value());
  ParseSettings settings = events_settings(SecondPassMode::Parallel);
  first_pass::FirstPassParser first(settings);
  auto out = first.run(built->bytes);
  ASSERT_TRUE(out.has_value());
  // Only the first frame's start is left, at offset 16.
  EXPECT_EQ(out->segment_starts, (std::vector<uint64_t>{16}));
  auto multi = run_parse(settings, built->bytes);
  auto single = run_parse(events_settings(SecondPassMode::Single), built->bytes);
  ASSERT_TRUE(multi.has_value() && single.has_value());
  // The same rows; only the parallel mode's first-connect clean-up moves some of them.
  std::vector<EventRow> cleaned = single->events;
  dedup_first_connect_events(cleaned);
  // The single result is cleaned up in the test before the comparison, because only the parallel
  // mode does that itself.
  EXPECT_EQ(multi->events, cleaned);
  // Guards against two empty lists counting as equal.
  EXPECT_FALSE(multi->events.empty());
}

// Runs the same demo in both modes and looks only at where the first-connect rows stand.
TEST(FirstConnects, OnlyParallelSegmentsAreCleanedUp) {
  const std::vector<uint8_t> demo = events_demo();
  auto single = run_parse(events_settings(SecondPassMode::Single), demo);
  auto multi = run_parse(events_settings(SecondPassMode::Parallel), demo);
  ASSERT_TRUE(single.has_value() && multi.has_value());
  auto first_connects = [](const std::vector<EventRow>& events) {
    std::vector<size_t> at;
    for (size_t i = 0; i < events.size(); ++i)
      if (events[i].name == "player_first_connect") at.push_back(i);
    return at;
  };
  // One segment: the rows stay where the second pass made them, among the other events.
  const std::vector<size_t> in_single = first_connects(single->events);
  // Needed before back() is called, which is undefined on an empty vector.
  ASSERT_FALSE(in_single.empty());
  // Even the last connect row must lie before the block it would fill if moved to the end. With
  // 100 events and 10 connects that block is 90 to 99, so the last one must be below 90.
  EXPECT_LT(in_single.back(), single->events.size() - in_single.size());
  // Parallel segments: one row per player, moved to the end of the list.
  const std::vector<size_t> in_multi = first_connects(multi->events);
  ASSERT_EQ(in_multi.size(), in_single.size());
  // The positions ascend and are all different, so checking the first is enough: with 100 events
  // and 10 connects, a first position of 90 leaves exactly ten places, which the connects must
  // fill.
  EXPECT_EQ(in_multi.front(), multi->events.size() - in_multi.size());
}

// --- Profile lines ---

TEST(Profile, LinesNameEveryStepWhenTheVariableIsPresent) {
  const std::vector<uint8_t> demo = events_demo();
  ::setenv("TERVANDOLO_PROFILE", "", 1);  // present, though empty
  ::testing::internal::CaptureStderr();
  // Two workers, which the mode line has to report as threads=2.
  ThreadPool pool(2);
  auto out = run_parse(events_settings(SecondPassMode::Parallel), demo, pool);
  // Reading the text also ends the capture. It happens before the variable is removed and before
  // any check that could leave the test early.
  const std::string lines = ::testing::internal::GetCapturedStderr();
  ::unsetenv("TERVANDOLO_PROFILE");
  // This fatal check waits until the variable is gone; otherwise a failed parse would leave
  // profiling switched on for later tests in the same process.
  ASSERT_TRUE(out.has_value());
  // Times vary from run to run, so only their form is checked: digits, a point and exactly three
  // decimals.
  const std::string ms = R"(\d+\.\d{3})";
  // The elements of the braced list must share one type, so the patterns that are plain literals
  // are wrapped in std::string. The square brackets are escaped because a regular expression would
  // otherwise read them as a character class.
  for (const std::string& pattern :
       {"\\[tervandolo-profile\\] first_pass_ms=" + ms + " segments=12 props=0 events=1\n",
        std::string("\\[tervandolo-profile\\] second_pass_mode=multi segments=12 threads=2\n"),
        "\\[tervandolo-profile\\] second_pass_ms=" + ms + "\n", "\\[tervandolo-profile\\] combine_ms=" + ms + "\n",
        "\\[tervandolo-profile\\] pass=second offset=16 loop_ms=" + ms + " frames=\\d+ skipped_frames=\\d+",
        "\\[tervandolo-profile\\] pass=second phase=other_messages calls=\\d+ ms=" + ms + "\n",
        std::string("\\[tervandolo-profile\\] pass=first offset=16 loop_ms=")})
    EXPECT_TRUE(std::regex_search(lines, std::regex(pattern))) << pattern << "\n" << lines.substr(0, 2000);
  // The first pass and twelve segments, each with its loop line and eight phase lines.
  EXPECT_EQ(std::count(lines.begin(), lines.end(), '\n'), 9 + 1 + 1 + 12 * 9 + 2);

  ::testing::internal::CaptureStderr();
  // With the variable removed, the same demo must write nothing at all to stderr.
  ASSERT_TRUE(run_parse(events_settings(SecondPassMode::Single), demo).has_value());
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "") << "nothing without the variable";
}

}  // namespace
}  // namespace kestrix
