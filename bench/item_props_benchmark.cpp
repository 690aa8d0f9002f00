// The inventory and cosmetic props of one player row (names, ids, bits, cosmetics, finish,
// stickers, gloves, agent) for the ten players of the builder's cosmetics match, as a tick
// loop asks for them: with warm caches (nothing changed since the last row), after an entity
// change elsewhere (snapshots rebuilt, cosmetics carried over) and with empty caches (every
// cosmetic built again). Reported per player row.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "kestrix/parser/second_pass/collectors/collect_data.h"
#include "kestrix/parser/testing/prepared_parse.h"
#include "tests/support/demo_builder/scenarios.h"

namespace {

using kestrix::first_pass::PropCategory;
using kestrix::first_pass::PropInfo;
using kestrix::second_pass::SecondPassParser;

const kestrix::testing::PreparedParse& prepared() {
  static const kestrix::testing::PreparedParse p(vantora::testing::cosmetics_match());
  return p;
}

// The parser at the end of the match, every entity in place.
SecondPassParser& parsed() {
  static SecondPassParser parser = [] {
    SecondPassParser p = prepared().parser();
    if (!p.run(prepared().demo()).has_value()) std::abort();
    return p;
  }();
  return parser;
}

const std::vector<PropInfo>& props() {
  static const std::vector<PropInfo> infos = [] {
    const std::pair<const char*, uint32_t> ids[] = {
        {"inventory", 100000000},       {"inventory_as_ids", 100100020}, {"inventory_as_bitmask", 100100026},
        {"inventory_weapon_cosmetics", 100100027}, {"weapon_skin", 420420420}, {"weapon_skin_id", 10000000},
        {"weapon_paint_seed", 10000001}, {"weapon_float", 10000002},     {"weapon_stickers", 100000019},
        {"glove_paint_id", 20000000},   {"glove_paint_seed", 20000001},  {"glove_paint_float", 20000002},
        {"glove_skin", 20000003},       {"agent_skin", 100000009}};
    std::vector<PropInfo> v;
    for (const auto& [name, id] : ids) v.push_back({name, name, id, true, PropCategory::Custom});
    return v;
  }();
  return infos;
}

enum class Change { None, EntityState, Caches };

void rows(benchmark::State& state, Change change) {
  SecondPassParser& p = parsed();
  size_t present = 0;
  for (auto _ : state) {
    if (change == Change::EntityState) p.entity_state_version += 1;
    if (change == Change::Caches) p.item_caches = {};
    for (const auto& [pawn, player] : p.player_table) {
      for (const PropInfo& info : props()) {
        auto value = kestrix::second_pass::collect_custom_prop(p, info, pawn, player);
        present += value.has_value();
        benchmark::DoNotOptimize(value);
      }
    }
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * p.player_table.size()));
  state.counters["values_per_row"] = static_cast<double>(present) / static_cast<double>(state.iterations() * p.player_table.size());
}

void BM_ItemPropsWarm(benchmark::State& s) { rows(s, Change::None); }
void BM_ItemPropsAfterEntityChange(benchmark::State& s) { rows(s, Change::EntityState); }
void BM_ItemPropsColdCaches(benchmark::State& s) { rows(s, Change::Caches); }
BENCHMARK(BM_ItemPropsWarm);
BENCHMARK(BM_ItemPropsAfterEntityChange);
BENCHMARK(BM_ItemPropsColdCaches);

}  // namespace

BENCHMARK_MAIN();
