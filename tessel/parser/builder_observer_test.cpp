// Every observer callback over builder demos against the scripted truth, tick by tick: tick
// order, entity creates/updates/deletes with their field values, string-table rows and game
// events, and the whole entity model at each tick end.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "tessel/entity/entity.h"
#include "tessel/event/game_event.h"
#include "tessel/parser/parser.h"
#include "tessel/string_table/string_table.h"
#include "tests/support/demo_builder/demo_builder.h"
#include "tests/support/demo_builder/entity_encoder.h"
#include "tests/support/demo_builder/scenarios.h"

namespace tessel::parser {
namespace {

namespace vt = vantora::testing;

// The truth's entity form of a live entity: class, serial and every field by dotted name.
vt::DemoTruth::Entity as_truth(const entity::Entity& e) {
  vt::DemoTruth::Entity out;
  out.index = e.index;
  out.class_name = e.entity_class->name;
  out.class_id = e.entity_class->id;
  out.serial = e.serial;
  out.fields = vt::named_values(e.serializer(), e.state);
  return out;
}

// Field maps compared by debug text, so a difference names the field and both values.
std::string diff(const vt::DemoTruth::Entity& want, const vt::DemoTruth::Entity& got) {
  std::string out;
  if (want.class_name != got.class_name) out += "class " + got.class_name + " != " + want.class_name + "; ";
  if (want.serial != got.serial) out += "serial " + std::to_string(got.serial) + "; ";
  for (const auto& [name, value] : want.fields) {
    auto it = got.fields.find(name);
    if (it == got.fields.end()) out += name + " missing; ";
    else if (it->second.debug() != value.debug()) out += name + " " + it->second.debug() + " != " + value.debug() + "; ";
  }
  for (const auto& [name, value] : got.fields)
    if (!want.fields.count(name)) out += name + " unexpected; ";
  return out;
}

vt::EntityOpKind op_of(EntityEvent e) {
  switch (e) {
    case EntityEvent::Created: return vt::EntityOpKind::Create;
    case EntityEvent::Updated: return vt::EntityOpKind::Update;
    case EntityEvent::Deleted: return vt::EntityOpKind::Delete;
  }
  return vt::EntityOpKind::Leave;
}

struct SeenTick {
  uint32_t tick = 0;
  std::vector<vt::DemoTruth::EntityChange> entity_changes;
  std::vector<vt::DemoTruth::StringRow> string_rows;
  std::vector<std::pair<std::string, std::vector<event::EventValue>>> events;
  std::map<uint32_t, vt::DemoTruth::Entity> model_at_end;  // every live entity at tick end
  bool ended = false;
};

// Records every callback it can get, keyed by the tick it came in.
class CallbackLog : public Observer {
 public:
  Interests interests() const override {
    return Interests::TICK_START | Interests::TICK_END | Interests::ENTITY_STATE | Interests::ENTITY_EVENTS |
           Interests::STRING_TABLE_STATE | Interests::STRING_TABLE_ENTRIES | Interests::BASE_GAME_EVENT |
           Interests::REPLAY_END;
  }
  CallbackResult on_tick_start(const Context& ctx) override {
    ticks.emplace_back();
    ticks.back().tick = ctx.tick;
    return {};
  }
  CallbackResult on_tick_end(const Context& ctx) override {
    if (ticks.empty() || ticks.back().tick != ctx.tick) return CallbackError("tick end without its start");
    SeenTick& t = ticks.back();
    if (t.ended) ++double_ends;
    t.ended = true;
    t.model_at_end.clear();
    for (const entity::Entity& e : ctx.entities.iter()) t.model_at_end[e.index] = as_truth(e);
    return {};
  }
  CallbackResult on_entity(const Context& ctx, EntityEvent kind, const entity::Entity& e) override {
    if (!current(ctx)) return {};
    ticks.back().entity_changes.push_back({op_of(kind), as_truth(e)});
    return {};
  }
  CallbackResult on_string_table(const Context& ctx, const string_table::StringTable& table,
                                 std::span<const int32_t> indexes) override {
    if (!current(ctx)) return {};
    for (int32_t index : indexes) {
      auto row = table.get_row(index);
      if (!row.has_value()) return CallbackError("notified index without a row");
      vt::DemoTruth::StringRow r{table.name(), index, (*row)->key, std::nullopt};
      if ((*row)->value) r.value = std::vector<uint8_t>((*row)->value->begin(), (*row)->value->end());
      ticks.back().string_rows.push_back(std::move(r));
    }
    return {};
  }
  CallbackResult on_game_event(const Context& ctx, const event::GameEvent& e) override {
    if (!current(ctx)) return {};
    ticks.back().events.emplace_back(std::string(e.name()), e.values());
    return {};
  }
  CallbackResult on_stop(const Context&) override {
    ++stops;
    return {};
  }

  std::vector<SeenTick> ticks;
  int stops = 0, double_ends = 0;

 private:
  // Prologue callbacks (before the first tick start) are not part of the tick truth.
  bool current(const Context& ctx) const { return !ticks.empty() && ticks.back().tick == ctx.tick; }
};

// A scripted event value against the decoded one, whatever the key's wire type.
bool same_event_value(const vt::EventValue& want, const event::EventValue& got) {
  return std::visit(
      [&](const auto& w) {
        using W = std::decay_t<decltype(w)>;
        if constexpr (std::is_same_v<W, int32_t>) {
          auto g = got.try_into<int64_t>();
          return g.has_value() && *g == w;
        } else {
          auto g = got.try_into<W>();
          return g.has_value() && *g == w;
        }
      },
      want);
}

void compare_run(const vt::DemoScript& script, const vt::BuiltDemo& built, const CallbackLog& log) {
  const vt::DemoTruth& truth = built.truth;
  ASSERT_EQ(truth.ticks.size(), script.ticks.size());
  // The stop frame follows the last tick in a tick of its own only when its tick is higher.
  ASSERT_GE(log.ticks.size(), truth.ticks.size());
  EXPECT_EQ(log.stops, 1);
  EXPECT_EQ(log.double_ends, 0);

  std::map<uint32_t, vt::DemoTruth::Entity> model;  // the truth's live entities, tick by tick
  for (size_t i = 0; i < truth.ticks.size(); ++i) {
    const vt::DemoTruth::Tick& want = truth.ticks[i];
    const SeenTick& got = log.ticks[i];
    SCOPED_TRACE("tick " + std::to_string(want.tick));
    ASSERT_EQ(got.tick, want.tick);
    EXPECT_TRUE(got.ended);

    ASSERT_EQ(got.entity_changes.size(), want.entity_changes.size());
    for (size_t c = 0; c < want.entity_changes.size(); ++c) {
      const auto& w = want.entity_changes[c];
      const auto& g = got.entity_changes[c];
      SCOPED_TRACE("entity " + std::to_string(w.entity.index));
      EXPECT_EQ(static_cast<int>(g.kind), static_cast<int>(w.kind));
      EXPECT_EQ(g.entity.index, w.entity.index);
      EXPECT_EQ(diff(w.entity, g.entity), "");
      if (w.kind == vt::EntityOpKind::Delete) model.erase(w.entity.index);
      else model[w.entity.index] = w.entity;
    }

    ASSERT_EQ(got.string_rows.size(), want.string_rows.size());
    for (size_t r = 0; r < want.string_rows.size(); ++r) {
      SCOPED_TRACE(want.string_rows[r].table + " row " + std::to_string(want.string_rows[r].index));
      EXPECT_EQ(got.string_rows[r].table, want.string_rows[r].table);
      EXPECT_EQ(got.string_rows[r].index, want.string_rows[r].index);
      EXPECT_EQ(got.string_rows[r].key, want.string_rows[r].key);
      EXPECT_EQ(got.string_rows[r].value, want.string_rows[r].value);
    }

    const std::vector<vt::GameEventSpec>& events = script.ticks[i].events;
    ASSERT_EQ(got.events.size(), events.size());
    for (size_t e = 0; e < events.size(); ++e) {
      SCOPED_TRACE(events[e].name);
      EXPECT_EQ(got.events[e].first, events[e].name);
      ASSERT_EQ(got.events[e].second.size(), events[e].values.size());
      for (size_t v = 0; v < events[e].values.size(); ++v)
        EXPECT_TRUE(same_event_value(events[e].values[v], got.events[e].second[v]))
            << "value " << v << ": " << got.events[e].second[v].debug();
    }

    // The whole model, not only what changed: nothing else moved.
    ASSERT_EQ(got.model_at_end.size(), model.size());
    for (const auto& [index, entity] : model) {
      auto it = got.model_at_end.find(index);
      ASSERT_NE(it, got.model_at_end.end()) << "entity " << index << " missing";
      EXPECT_EQ(diff(entity, it->second), "") << "entity " << index;
    }
  }
  // The final model is also the builder's end truth.
  ASSERT_EQ(model.size(), truth.entities.size());
  for (const auto& e : truth.entities) EXPECT_EQ(diff(e, model.at(e.index)), "") << "entity " << e.index;
}

TEST(BuilderObserver, EveryCallbackMatchesTheScriptTickByTick) {
  struct Case {
    const char* name;
    vt::DemoScript script;
    vt::BuildOptions options;
  };
  std::vector<Case> cases;
  cases.push_back({"schema zoo", vt::schema_zoo(), {}});
  cases.push_back({"small match", vt::small_match(false), {}});
  cases.push_back({"deathmatch, visibility bits, key history", vt::small_match(true), {}});
  cases.back().options.pvs_vis_bits = true;
  cases.back().options.string_tables = {true, true, 16};
  cases.push_back({"zoo, codec transitions, all compressed", vt::schema_zoo(), {}});
  cases.back().options.path_encoding = vt::PathEncoding::Transitions;
  cases.back().options.compression = vt::FrameCompression::All;
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.options.tick_truth = true;
    // A full packet re-creates every entity: kept out so each tick's changes are the script's.
    c.options.full_packet_after_first_tick = false;
    auto built = vt::build_demo(c.script, c.options);
    ASSERT_TRUE(built.has_value()) << built.error().display();
    auto parser = Parser::from_bytes(built->bytes);
    ASSERT_TRUE(parser.has_value()) << parser.error().display();
    auto log = parser->add_observer(CallbackLog());
    Status run = parser->run_to_end();
    ASSERT_TRUE(run.has_value()) << run.error().display();
    compare_run(c.script, *built, *log->borrow());
  }
}

// With the full packet after the first tick the model at every tick end is still the
// script's; the full packet only adds a second create of every live entity at that tick.
TEST(BuilderObserver, FullPacketRecreatesWithTheSameState) {
  vt::BuildOptions options;
  options.tick_truth = true;
  const vt::DemoScript script = vt::small_match(false);
  auto built = vt::build_demo(script, options);
  ASSERT_TRUE(built.has_value()) << built.error().display();
  auto parser = Parser::from_bytes(built->bytes);
  ASSERT_TRUE(parser.has_value());
  auto log = parser->add_observer(CallbackLog());
  ASSERT_TRUE(parser->run_to_end().has_value());
  const CallbackLog& seen = *log->borrow();
  ASSERT_FALSE(seen.ticks.empty());
  const SeenTick& first = seen.ticks.front();
  const vt::DemoTruth::Tick& want = built->truth.ticks.front();
  ASSERT_EQ(first.tick, want.tick);
  ASSERT_EQ(first.entity_changes.size(), want.entity_changes.size() + first.model_at_end.size());
  for (size_t c = want.entity_changes.size(); c < first.entity_changes.size(); ++c) {
    const auto& g = first.entity_changes[c];
    EXPECT_EQ(static_cast<int>(g.kind), static_cast<int>(vt::EntityOpKind::Create));
    EXPECT_EQ(diff(first.model_at_end.at(g.entity.index), g.entity), "");
  }
}

}  // namespace
}  // namespace tessel::parser
