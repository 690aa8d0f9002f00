// Conversion of game-event columns into the lists parse_events returns, alone: the fields of a
// kill as a ten-player match writes them (names, steamids and places as texts, positions as
// floats, the weapon, a flag, the tick), and a column of inventories (lists of weapon names).
// Reports values per second; the parse itself is the second-pass benchmark's.
#include <Python.h>
#include <benchmark/benchmark.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "kestrix/module/conversions.h"
#include "kestrix/module/py_ref.h"

namespace {

using kestrix::module::PyRef;
using kestrix::second_pass::Variant;
using kestrix::second_pass::VariantKind;

constexpr size_t kPlayers = 10;

using Column = std::vector<Variant>;

std::vector<Column> kill_columns(size_t rows) {
  const char* places[] = {"TSpawn", "CTSpawn", "BombsiteA", "BombsiteB", "Middle", "Connector"};
  const char* weapons[] = {"ak47", "m4a1", "awp", "deagle", "usp_silencer", "glock"};
  const std::vector<std::function<Variant(size_t)>> fields = {
      [](size_t i) { return Variant::string("player " + std::to_string(i % kPlayers)); },
      [](size_t i) { return Variant::string(std::to_string(76561198000000000ull + i % kPlayers)); },
      [&](size_t i) { return Variant::string(places[i % 6]); },
      [](size_t i) { return Variant::f32(static_cast<float>(i % 4096) * 0.25f - 512.0f); },
      [](size_t i) { return Variant::f32(static_cast<float>(i % 3072) * 0.5f - 768.0f); },
      [&](size_t i) { return Variant::string(weapons[i % 6]); },
      [](size_t i) { return Variant::boolean(i % 3 == 0); },
      [](size_t i) { return Variant::i32(static_cast<int32_t>(i * 7)); },
  };
  std::vector<Column> columns;
  for (const auto& make : fields) {
    Column& column = columns.emplace_back();
    column.reserve(rows);
    for (size_t i = 0; i < rows; ++i) column.push_back(make(i));
  }
  return columns;
}

std::vector<Column> inventory_columns(size_t rows) {
  Column column;
  column.reserve(rows);
  for (size_t i = 0; i < rows; ++i) {
    column.push_back(Variant::of<VariantKind::StringVec>(
        std::vector<std::string>{"knife", "glock", i % 2 ? "ak47" : "m4a1", "flashbang", "smokegrenade"}));
  }
  return {std::move(column)};
}

void convert(benchmark::State& state, std::vector<Column> (*make)(size_t)) {
  if (!Py_IsInitialized()) Py_Initialize();
  const auto rows = static_cast<size_t>(state.range(0));
  const std::vector<Column> columns = make(rows);
  std::vector<std::vector<const Variant*>> values;
  for (const Column& column : columns) {
    auto& pointers = values.emplace_back();
    for (const Variant& v : column) pointers.push_back(&v);
  }
  std::vector<PyRef> lists(columns.size());
  for (auto _ : state) {
    for (size_t c = 0; c < values.size(); ++c) {
      auto list = kestrix::module::event_column_to_list(values[c], "field");
      if (!list.has_value() || !*list) {
        PyErr_Clear();
        state.SkipWithError("conversion failed");
        return;
      }
      lists[c] = std::move(list).value();
    }
    state.PauseTiming();  // releasing the result is the caller's, not the conversion's
    for (PyRef& list : lists) list = PyRef();
    state.ResumeTiming();
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * rows * columns.size()));
}

void BM_KillColumns(benchmark::State& state) { convert(state, kill_columns); }
void BM_InventoryColumn(benchmark::State& state) { convert(state, inventory_columns); }

BENCHMARK(BM_KillColumns)->Arg(1 << 18)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_InventoryColumn)->Arg(1 << 17)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
