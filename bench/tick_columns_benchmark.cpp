// Conversion of per-tick columns into parse_ticks' dict: the columns of a request for X, Y, Z,
// health, tick, steamid and name (ten players per tick), and a weapon-cosmetics column that
// takes the JSON detour (ten players whose lists are shared from row to row). Reports rows
// per second of the conversion alone; the driver's own time is the parse benchmarks'.
#include <Python.h>
#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "kestrix/module/py_ref.h"
#include "kestrix/module/prop_column_lists.h"

namespace {

using kestrix::first_pass::PropCategory;
using kestrix::first_pass::PropInfo;
using kestrix::module::PyRef;
using kestrix::second_pass::ColumnKind;
using kestrix::second_pass::ColumnValues;
using kestrix::second_pass::PropColumns;

// Rows are laid out tick by tick: ten neighbouring rows share a tick, i / kPlayers is the tick and
// i % kPlayers the player. Row 23 is player 3 of tick 2.
constexpr size_t kPlayers = 10;

struct Request {
  std::vector<PropInfo> infos;
  PropColumns columns;

  // Ids start at 1 and follow the order of the calls. The id is taken before the push, so it links
  // the new info to its entry in `columns`; X, added first, gets 1.
  void add(const char* name, ColumnValues values) {
    const auto id = static_cast<uint32_t>(infos.size() + 1);
    infos.push_back({name, name, id, true, PropCategory::Custom});
    columns[id].column() = std::move(values);
  }
};

template <ColumnKind K, typename Make>
ColumnValues rows_of(size_t rows, Make make) {
  // The kind given to the constructor and the one asked of get() must be the same K. The cells are
  // filled in place, after one reserve for all rows.
  ColumnValues values(K);
  auto& cells = values.get<K>();
  cells.reserve(rows);
  for (size_t i = 0; i < rows; ++i) cells.push_back(make(i));
  return values;
}

Request position_request(size_t rows) {
  Request r;
  // Runs from -1024.0 to 1023.5 in steps of 0.5 and starts over every 4096 rows. Row 4095 gives
  // 2047.5 - 1024 = 1023.5.
  const auto coordinate = [](size_t i) { return std::optional<float>(static_cast<float>(i % 4096) * 0.5f - 1024.0f); };
  r.add("X", rows_of<ColumnKind::F32>(rows, coordinate));
  r.add("Y", rows_of<ColumnKind::F32>(rows, coordinate));
  r.add("Z", rows_of<ColumnKind::F32>(rows, coordinate));
  // Stays within 1..100: row 0 has 100, row 99 has 1, row 100 has 100 again.
  r.add("health", rows_of<ColumnKind::I32>(rows, [](size_t i) { return std::optional<int32_t>(100 - i % 100); }));
  r.add("tick", rows_of<ColumnKind::I32>(rows, [](size_t i) { return std::optional<int32_t>(i / kPlayers); }));
  r.add("steamid", rows_of<ColumnKind::U64>(rows, [](size_t i) {
          return std::optional<uint64_t>(76561198000000000ull + i % kPlayers);
        }));
  // Each of the ten names is interned once and the rows hold ids only. The ids are kept as
  // intern() returns them, so nothing here relies on their numbering.
  ColumnValues names(ColumnKind::SharedString);
  auto& dictionary = names.get<ColumnKind::SharedString>();
  std::vector<uint32_t> ids;
  for (size_t p = 0; p < kPlayers; ++p) ids.push_back(dictionary.intern("player " + std::to_string(p)));
  dictionary.rows().reserve(rows);
  for (size_t i = 0; i < rows; ++i) dictionary.rows().push_back(ids[i % kPlayers]);
  r.add("name", std::move(names));
  return r;
}

Request cosmetics_request(size_t rows) {
  using kestrix::second_pass::InventoryWeaponCosmetic;
  // One list per player, built once. Rows 3 and 13 both take lists[3], so the number of lists
  // stays at ten however many rows are asked for.
  std::vector<kestrix::second_pass::SharedList<InventoryWeaponCosmetic>> lists;
  for (size_t p = 0; p < kPlayers; ++p) {
    std::vector<InventoryWeaponCosmetic> weapons(3);
    for (auto& w : weapons) {
      w.item_def_index = static_cast<uint32_t>(7 + p);
      w.paint_kit = 44;
      w.paint_wear = 0.07f;
      w.original_owner_xuid = 76561198000000000ull + p;
      w.stickers = {{0, "Crown", 0.1f, 76, 0.5f, 0.25f, std::nullopt, std::nullopt}};
    }
    lists.push_back(std::make_shared<const std::vector<InventoryWeaponCosmetic>>(std::move(weapons)));
  }
  Request r;
  r.add("inventory_weapon_cosmetics",
        rows_of<ColumnKind::InventoryWeaponCosmetics>(rows, [&](size_t i) { return lists[i % kPlayers]; }));
  return r;
}

void convert(benchmark::State& state, Request (*make)(size_t)) {
  // The conversion makes Python objects, so an interpreter must be running first. The check lets
  // the later runs of the process use the one already started.
  if (!Py_IsInitialized()) Py_Initialize();
  const auto rows = static_cast<size_t>(state.range(0));
  const Request request = make(rows);
  for (auto _ : state) {
    // A null result ends the run, after the pending Python exception has been printed.
    PyRef dict(kestrix::module::prop_columns_dict(request.infos, request.columns, kestrix::module::kTickTableForm));
    if (!dict) {
      PyErr_Print();
      state.SkipWithError("conversion failed");
      break;
    }
    benchmark::DoNotOptimize(dict.get());
    state.PauseTiming();  // releasing the result is the caller's, not the conversion's
    // Without this the dict would be released by its destructor at the end of the loop body, with
    // the clock running.
    dict = PyRef();
    state.ResumeTiming();
  }
  // An item is a whole row, whatever the number of columns, so the rates of the two benchmarks
  // count rows of different width.
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * rows));
  state.counters["columns"] = static_cast<double>(request.infos.size());
}

void BM_PositionColumns(benchmark::State& state) { convert(state, position_request); }
void BM_WeaponCosmeticsColumn(benchmark::State& state) { convert(state, cosmetics_request); }

BENCHMARK(BM_PositionColumns)->Arg(1 << 16)->Arg(1 << 20)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WeaponCosmeticsColumn)->Arg(1 << 14)->Arg(1 << 17)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
