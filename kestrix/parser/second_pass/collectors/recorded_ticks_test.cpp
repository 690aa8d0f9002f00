// The per-tick player columns of every recording against the demo library: the second pass
// reads the recording frame by frame beside the library, and after every packet-entities
// message of a packet frame the rows the library's state implies (one per player record, in
// pawn order) are written down; the collected columns must hold exactly those rows with
// exactly those values. The same columns come from the parse driver in one segment, in
// parallel segments, through the row channels and without sparse columns.
#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <optional>
#include <string>
#include <variant>

#include "kestrix/parser/first_pass/parser.h"
#include "kestrix/parser/first_pass/prop_names.h"
#include "kestrix/parser/parse_demo.h"
#include "kestrix/parser/row_channels.h"
#include "kestrix/parser/second_pass/collectors/collect_data.h"
#include "kestrix/parser/second_pass/id_names/id_name_tables.h"
#include "kestrix/parser/second_pass/parser.h"
#include "kestrix/parser/testing/recordings.h"
#include "kestrix/parser/thread_pool.h"
#include "tessel/parser/parser.h"
#include "tessel/stream/reader/demo_frame.h"

namespace kestrix::second_pass {
namespace {

using tessel::stream::kDemFullPacket, tessel::stream::kDemPacket, tessel::stream::kDemSignonPacket;

using tessel::entity::Entity;
using tessel::entity::FieldValue;

// The order is shared by position: add_rows pushes its cells in this order, and expect_rows reads
// ids[i], expected.cells[i] and kWanted[i] as one prop. A name that is added, removed or moved
// here needs the same change in add_rows.
const std::vector<std::string> kWanted = {"X", "Y", "Z", "health", "team_num", "is_alive", "yaw", "pitch",
                                          "active_weapon_name"};

// One expected cell: a number (as double, which holds every value here exactly), a text, or
// nothing.
using Cell = std::variant<std::monostate, double, std::string>;

std::string cell_text(const Cell& c) {
  if (std::holds_alternative<std::monostate>(c)) return "None";
  if (const double* d = std::get_if<double>(&c)) return std::to_string(*d);
  return '"' + std::get<std::string>(c) + '"';
}

// The library's value of the field whose dotted name ends with `suffix` (names differ in their
// prefixes between the two readers), found once per class.
class FieldFinder {
 public:
  // The first lookup of a suffix in a class scans its fields and stores the full name, so later
  // entities of that class go straight to get_property. The first match in field order wins. Null
  // means either that the class has no such field or that this entity has no value for it.
  const FieldValue* find(const Entity& e, const std::string& suffix) {
    const std::string key = e.entity_class->name + "|" + suffix;
    auto it = names_.find(key);
    if (it == names_.end()) {
      std::string name;
      for (const auto& f : e.fields()) {
        // A match must be the whole name or start right after a dot, so "m_iHealth" does not match
        // a field that merely ends in those letters. The size test comes first because the last
        // index would wrap below zero for a name no longer than the suffix.
        if (f.name == suffix || (f.name.size() > suffix.size() &&
                                 f.name.compare(f.name.size() - suffix.size(), suffix.size(), suffix) == 0 &&
                                 f.name[f.name.size() - suffix.size() - 1] == '.')) {
          name = f.name;
          break;
        }
      }
      // A class's field list depends only on its serializer, but a field without a value is
      // listed too, so an unknown name stays unknown.
      it = names_.emplace(key, name).first;
    }
    if (it->second.empty()) return nullptr;
    auto v = e.get_property(it->second);
    return v.has_value() ? *v : nullptr;
  }

 private:
  std::map<std::string, std::string> names_;
};

// Integers, floats and bools become a double; a null pointer and other kinds become nothing. Above
// 2^53 a double can no longer hold each integer, so a 64-bit id that must stay exact has to be
// read from the storage instead.
std::optional<double> number(const FieldValue* v) {
  if (v == nullptr) return std::nullopt;
  return std::visit(
      [](const auto& x) -> std::optional<double> {
        using T = std::decay_t<decltype(x)>;
        if constexpr (std::is_arithmetic_v<T>) return static_cast<double>(x);
        else return std::nullopt;
      },
      v->storage());
}

// The bound is tested before the slot is touched. An index past the slots and an unoccupied slot
// both give null, which add_rows treats as a player without a pawn or a pawn without a weapon.
const Entity* slot(const tessel::parser::Parser& library, uint32_t index) {
  const auto& entities = library.context().entities;
  if (index >= tessel::entity::Entities::kSlotCount) return nullptr;
  const Entity& e = entities.slot(index);
  return e.occupied() ? &e : nullptr;
}

// Parallel lists: entry r of ticks, of steamids and of each cells[i] belongs to the same row. The
// cells are stored by prop first, then by row.
struct ExpectedRows {
  std::vector<int32_t> ticks;
  std::vector<uint64_t> steamids;
  std::vector<std::vector<Cell>> cells;  // one list per wanted prop
};

// Player records as the second pass keeps them: keyed by pawn index, created or re-keyed by a
// controller whose pawn handle names an entity, whose steamid is not 0 and who is no spectator.
struct ExpectedWorld {
  // Pawn index to steamid. The map iterates in ascending pawn index, which gives the rows of one
  // tick their order, and update_players keeps each steamid under one pawn at most.
  std::map<uint32_t, uint64_t> players;
  FieldFinder fields;
  ExpectedRows rows;

  // Entries are added, overwritten or moved here but not dropped when a controller disappears, so
  // such a player keeps getting rows, mostly with empty cells once the pawn is gone too.
  void update_players(const tessel::parser::Parser& library) {
    for (const Entity& e : library.context().entities.iter()) {
      if (e.entity_class->name != "CCSPlayerController") continue;
      const auto steamid = number(fields.find(e, "m_steamID"));
      const auto team = number(fields.find(e, "m_iTeamNum"));
      const auto handle = number(fields.find(e, "m_hPlayerPawn"));
      if (!handle || !steamid) continue;
      // The low 14 bits of the handle are the entity index, so 0x8005 gives 5. All 14 bits set,
      // 0x3FFF, means no pawn and is skipped below.
      const uint32_t pawn = static_cast<uint32_t>(*handle) & 0x3FFF;
      // Read from the storage because number() would round it: near 76561197960265729 neighbouring
      // doubles are 16 apart, so two players could fall together.
      const uint64_t id = std::get<uint64_t>(fields.find(e, "m_steamID")->storage());
      // A controller without a team number still counts; only team 1 is left out. Skipping leaves
      // an entry made earlier for this steamid in place.
      if (pawn == 0x3FFF || id == 0 || (team && *team == 1)) continue;
      // The old entry goes before the new one is written: with {5: A} and a handle that now names
      // pawn 9, the result is {9: A}. Left in place, A would get two rows per tick. Going on from
      // the iterator that erase returns avoids stepping an invalid one.
      for (auto it = players.begin(); it != players.end();) it = it->second == id ? players.erase(it) : std::next(it);
      players[pawn] = id;
    }
  }

  // A position is a grid cell of 512 units plus an offset within it: cell 33 with offset 10.5
  // gives 33 * 512 - 16384 + 10.5 = 522.5. The sum is made in float and widened afterwards,
  // because expect_rows compares exactly and a sum in double could differ in its last bits. If
  // either part is missing, the cell is empty.
  Cell coordinate(const Entity* pawn, int axis) {
    static const char* kCell[] = {"m_cellX", "m_cellY", "m_cellZ"};
    static const char* kVec[] = {"m_vecX", "m_vecY", "m_vecZ"};
    if (pawn == nullptr) return {};
    const auto cell = number(fields.find(*pawn, std::string("m_vecOrigin.") + kCell[axis]));
    const auto vec = number(fields.find(*pawn, std::string("m_vecOrigin.") + kVec[axis]));
    if (!cell || !vec) return {};
    const float x = static_cast<float>(*cell) * 512.0f + -16384.0f + static_cast<float>(*vec);
    return static_cast<double>(x);
  }

  // Each known player gets a row, even when the pawn slot is empty. Exactly one cell per wanted
  // prop is pushed, in the order of kWanted, so all columns keep the same length.
  void add_rows(const tessel::parser::Parser& library, int32_t tick) {
    for (const auto& [pawn_index, steamid] : players) {
      const Entity* pawn = slot(library, pawn_index);
      rows.ticks.push_back(tick);
      rows.steamids.push_back(steamid);
      std::vector<Cell> cells;
      for (int axis = 0; axis < 3; ++axis) cells.push_back(coordinate(pawn, axis));
      auto scalar = [&](const char* name) -> Cell {
        const auto v = pawn ? number(fields.find(*pawn, name)) : std::nullopt;
        return v ? Cell(*v) : Cell();
      };
      cells.push_back(scalar("m_iHealth"));
      cells.push_back(scalar("m_iTeamNum"));
      const auto life = pawn ? number(fields.find(*pawn, "m_lifeState")) : std::nullopt;
      // Unlike the other cells this one is never empty: life state 0 gives 1.0, while another
      // state, a missing value or a missing pawn gives 0.0.
      cells.push_back(life && *life == 0 ? 1.0 : 0.0);
      const FieldValue* eyes = pawn ? fields.find(*pawn, "m_angEyeAngles") : nullptr;
      const auto* angles = eyes ? std::get_if<std::array<float, 3>>(&eyes->storage()) : nullptr;
      // Element 1 is pushed before element 0 because kWanted lists yaw before pitch.
      cells.push_back(angles ? Cell(static_cast<double>((*angles)[1])) : Cell());
      cells.push_back(angles ? Cell(static_cast<double>((*angles)[0])) : Cell());
      Cell weapon_name;
      // The name takes three steps: the pawn's weapon handle to an entity, that entity's item
      // definition index, and the index to a name in the id table. If a step finds nothing, the
      // cell stays empty.
      if (const auto handle = pawn ? number(fields.find(*pawn, "m_hActiveWeapon")) : std::nullopt) {
        if (const Entity* weapon = slot(library, static_cast<uint32_t>(*handle) & 0x3FFF)) {
          if (const auto def = number(fields.find(*weapon, "m_iItemDefinitionIndex"))) {
            if (const auto name = id_names::lookup_id_name(id_names::kWeaponNames, static_cast<uint32_t>(*def)))
              weapon_name = std::string(*name);
          }
        }
      }
      cells.push_back(weapon_name);
      // The columns are created with the first row, so without rows cells stays empty. expect_rows
      // therefore checks the row count before it indexes cells.
      if (rows.cells.empty()) rows.cells.resize(cells.size());
      for (size_t i = 0; i < cells.size(); ++i) rows.cells[i].push_back(std::move(cells[i]));
    }
  }
};

// Our column of prop `id` as cells.
std::vector<Cell> cells_of(const PropColumns& columns, uint32_t id) {
  // A prop without a column gives no cells at all, which the size comparison in expect_rows
  // reports.
  const auto it = columns.find(id);
  if (it == columns.end()) return {};
  const LazyColumn& c = it->second;
  // A column without storage has only counted its missing rows; a count of 3 becomes three empty
  // cells.
  if (!c.column()) return std::vector<Cell>(c.pending_missing());
  std::vector<Cell> out;
  std::visit(
      [&](const auto& xs) {
        using T = std::decay_t<decltype(xs)>;
        // Bool columns keep one byte per row with three states, so the missing marker must be
        // tested before the byte is read as true or false.
        if constexpr (std::is_same_v<T, std::vector<uint8_t>>) {
          for (uint8_t b : xs) out.push_back(b == kBoolMissing ? Cell() : Cell(b == kBoolTrue ? 1.0 : 0.0));
        } else if constexpr (std::is_same_v<T, StringDictionary>) {
          // Rows hold dictionary ids. The missing id stands for no text, so it is tested before
          // the text is looked up.
          for (uint32_t id : xs.rows()) out.push_back(id == kMissingStringId ? Cell() : Cell(std::string(xs.text(id))));
        } else if constexpr (std::is_same_v<T, std::vector<std::optional<std::string>>>) {
          for (const auto& s : xs) out.push_back(s ? Cell(*s) : Cell());
        } else if constexpr (std::is_same_v<T, std::vector<std::optional<uint32_t>>> ||
                             std::is_same_v<T, std::vector<std::optional<int32_t>>> ||
                             std::is_same_v<T, std::vector<std::optional<uint64_t>>> ||
                             std::is_same_v<T, std::vector<std::optional<float>>>) {
          for (const auto& x : xs) out.push_back(x ? Cell(static_cast<double>(*x)) : Cell());
        } else {
          ADD_FAILURE() << "unexpected column kind " << column_kind_name(c.column()->kind());
        }
      },
      c.column()->storage());
  return out;
}

ParseSettings tick_settings() {
  ParseSettings s;
  s.lookup_table = &field_path_lookup_table();
  s.parse_entities = true;
  s.option_6 = true;
  s.wanted_player_props = *first_pass::resolve_wanted_prop_names(kWanted);
  // Pairs the lists by index, so the resolver has to return one name for each wanted name, in the
  // same order.
  for (size_t i = 0; i < kWanted.size(); ++i) s.real_name_to_user_name[s.wanted_player_props[i]] = kWanted[i];
  return s;
}

std::vector<uint32_t> prop_ids(const first_pass::PropController& pc) {
  std::vector<uint32_t> ids;
  const std::vector<std::string> names = *first_pass::resolve_wanted_prop_names(kWanted);
  for (const std::string& name : names) {
    const auto it = std::find_if(pc.prop_infos().begin(), pc.prop_infos().end(),
                                 [&](const first_pass::PropInfo& p) { return p.prop_name == name; });
    // A name without a PropInfo still takes a place, as 0, so that the ids after it stay aligned
    // with kWanted.
    ids.push_back(it == pc.prop_infos().end() ? 0 : it->prop_id);
  }
  return ids;
}

// The row count and the ticks are compared first, since a cell comparison means nothing once the
// rows are shifted. The lower bound of 100 rows keeps a nearly empty reading from passing.
void expect_rows(const PropColumns& columns, const std::vector<uint32_t>& ids, const ExpectedRows& expected) {
  ASSERT_GT(expected.ticks.size(), 100u);
  std::vector<Cell> ticks, steamids;
  for (int32_t t : expected.ticks) ticks.push_back(static_cast<double>(t));
  for (uint64_t s : expected.steamids) steamids.push_back(static_cast<double>(s));
  ASSERT_EQ(cells_of(columns, first_pass::kTickPropId), ticks);
  ASSERT_EQ(cells_of(columns, first_pass::kSteamidPropId).size(), steamids.size());
  for (size_t i = 0; i < ids.size(); ++i) {
    SCOPED_TRACE(kWanted[i]);
    const std::vector<Cell> ours = cells_of(columns, ids[i]);
    ASSERT_EQ(ours.size(), expected.cells[i].size());
    size_t present = 0;
    for (size_t r = 0; r < ours.size(); ++r) {
      present += std::holds_alternative<std::monostate>(ours[r]) ? 0 : 1;
      ASSERT_EQ(ours[r], expected.cells[i][r]) << "row " << r << " tick " << expected.ticks[r] << ": ours "
                                                << cell_text(ours[r]) << ", library's "
                                                << cell_text(expected.cells[i][r]);
    }
    // Two columns of empty cells would be equal, so more than half must hold a value: of 200 rows,
    // at least 101.
    EXPECT_GT(present, ours.size() / 2) << "most rows hold a value";
  }
}

// The ids belong to the prop controller of this run and are meant for these columns; output of
// another parse needs ids from its own controller.
struct RecordedRun {
  std::vector<uint8_t> demo;
  ExpectedRows expected;
  PropColumns columns;
  std::vector<uint32_t> ids;
};

struct Collector final : PacketEntitiesObserver {
  ExpectedWorld* world = nullptr;
  const tessel::parser::Parser* library = nullptr;
  void on_packet_entities(const SecondPassParser& parser, bool from_full_packet) override {
    world->update_players(*library);
    // A full packet can still change which pawn belongs to which player, so the records are
    // updated in both cases, but it adds no rows.
    if (!from_full_packet) world->add_rows(*library, parser.frame_tick);
  }
};

// Reads the recording with both readers once per process.
const RecordedRun& recorded_run(const std::string& name) {
  // References into a std::map survive later insertions, so a run handed out for one recording
  // stays valid while others are read.
  static std::map<std::string, RecordedRun> runs;
  if (auto it = runs.find(name); it != runs.end()) return it->second;
  RecordedRun& run = runs[name];
  const std::string path = kestrix::testing::recording_path(name);
  run.demo = kestrix::testing::read_file(path);
  const ParseSettings settings = tick_settings();
  first_pass::FirstPassParser first(settings);
  auto out = first.run(run.demo);
  EXPECT_TRUE(out.has_value()) << out.error().display();
  if (!out.has_value()) return run;
  run.ids = prop_ids(*out->prop_controller);
  SecondPassParser parser(first_pass::clone_first_pass_output(*out), 16, true, std::nullopt, settings.feature_flags);
  auto library = tessel::parser::Parser::from_bytes(run.demo);
  EXPECT_TRUE(library.has_value());
  struct EntityState final : tessel::parser::Observer {
    tessel::parser::Interests interests() const override { return tessel::parser::Interests::ENTITY_STATE; }
  };
  library->add_observer(EntityState{});
  ExpectedWorld world;
  Collector collector;
  // The collector holds plain pointers to world and library, and the parser holds one to the
  // collector. All are locals of this function and have to live until the walk is over.
  collector.world = &world;
  collector.library = &*library;
  parser.entity_observer = &collector;
  kestrix::testing::walk_frames(path, [&](const kestrix::testing::WalkedFrame& frame) {
    // A failed ASSERT only leaves this callback, not the walk, so the remaining frames are skipped
    // here.
    if (::testing::Test::HasFailure()) return;
    // The library has to take the frame first: the collector runs while our parser handles the
    // same frame and reads the library's state, which would otherwise be one frame behind.
    ASSERT_TRUE(library->on_demo_command(frame.command, frame.payload).has_value());
    // The frame's tick, from its header (command, tick, size varints).
    size_t at = frame.offset;
    // Seven bits per byte, lowest group first, with the high bit set while more follow: 0xAC 0x02
    // gives 44 + (2 << 7) = 300. It stops after five bytes or at the end of the demo.
    auto varint = [&] {
      uint32_t v = 0;
      for (int shift = 0; shift < 35 && at < run.demo.size(); shift += 7) {
        const uint8_t b = run.demo[at++];
        v |= static_cast<uint32_t>(b & 0x7F) << shift;
        if ((b & 0x80) == 0) break;
      }
      return v;
    };
    // Reads past the command to reach the tick. The tick must be set before the frame is handled,
    // because the collector stamps its rows with it.
    varint();
    parser.frame_tick = static_cast<int32_t>(varint());
    if (frame.command == kDemPacket || frame.command == kDemSignonPacket) {
      const Status s = parser.handle_packet_frame(frame.payload);
      ASSERT_TRUE(s.has_value()) << s.error().display();
    } else if (frame.command == kDemFullPacket) {
      const Status s = parser.handle_full_packet_frame(frame.payload, false);
      ASSERT_TRUE(s.has_value()) << s.error().display();
    }
  });
  run.expected = std::move(world.rows);
  run.columns = materialize_sparse_columns(std::move(parser)).prop_columns;
  return run;
}

class RecordedTicks : public ::testing::TestWithParam<std::string> {
 protected:
  void SetUp() override {
    if (!kestrix::testing::recording_exists(GetParam())) GTEST_SKIP() << "recording absent";
  }
};

TEST_P(RecordedTicks, EveryRowAndValueEqualsTheLibrarysStateAtItsTick) {
  const RecordedRun& run = recorded_run(GetParam());
  // A failure inside recorded_run does not end the test by itself; comparing a half-read recording
  // would only bury the first message.
  ASSERT_FALSE(::testing::Test::HasFailure());
  expect_rows(run.columns, run.ids, run.expected);
}

// The driver's roads give the lockstep reading's columns: one segment with and without sparse
// columns, parallel segments, and the row channels (here the plain segmented road).
TEST_P(RecordedTicks, EveryDriverRoadGivesTheSameColumns) {
  const RecordedRun& run = recorded_run(GetParam());
  ASSERT_FALSE(::testing::Test::HasFailure());
  ThreadPool pool(8);
  // Each road's ids come from the controller in its own output. A failed ASSERT leaves only this
  // lambda, so the other roads are still tried.
  auto check = [&](const char* road, Result<ParseOutput> out) {
    SCOPED_TRACE(road);
    ASSERT_TRUE(out.has_value()) << out.error().display();
    expect_rows(out->prop_columns, prop_ids(out->prop_controller), run.expected);
  };
  ParseSettings single = tick_settings();
  single.second_pass_mode = SecondPassMode::Single;
  check("one segment", run_parse(single, run.demo, pool));
  // The variable belongs to the whole process, so it is removed right after this run; otherwise
  // the row channels and later tests would run under it too.
  setenv("TERVANDOLO_SPARSE_COLUMNS", "0", 1);
  check("one segment, no sparse columns", run_parse(single, run.demo, pool));
  unsetenv("TERVANDOLO_SPARSE_COLUMNS");
  ParseSettings channels = tick_settings();
  check("row channels", run_row_channels(channels, run.demo, pool));
}

// The recording's name becomes part of the test name, so it has to be unique and made of letters,
// digits and underscores, as GoogleTest requires.
INSTANTIATE_TEST_SUITE_P(Recordings, RecordedTicks, ::testing::ValuesIn(kestrix::testing::recording_names()),
                         [](const auto& info) { return info.param; });

}  // namespace
}  // namespace kestrix::second_pass
