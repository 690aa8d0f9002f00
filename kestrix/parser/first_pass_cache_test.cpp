// The kept first pass: parses through one cache, in any order of requests, give what a parse
// with its own fresh first pass gives (recordings and builder demos), and a failing pass is
// not kept.
#include "kestrix/parser/first_pass_cache.h"

#include <gtest/gtest.h>

#include <functional>

#include "kestrix/parser/first_pass/prop_names.h"
#include "kestrix/parser/parse_demo.h"
#include "kestrix/parser/row_channels.h"
#include "kestrix/parser/second_pass/fields/field_path.h"
#include "kestrix/parser/testing/recordings.h"
#include "kestrix/parser/thread_pool.h"
#include "tests/support/demo_builder/demo_builder.h"
#include "tests/support/demo_builder/scenarios.h"

namespace kestrix {
namespace {

// Built on the first call and shared by the parses of both tests, so they do not each start worker
// threads of their own.
ThreadPool& pool() {
  static ThreadPool p(4);
  return p;
}

using kestrix::testing::NamedDemo;

// Loaded once and handed out by reference; the tests keep references into this list while they
// parse.
const std::vector<NamedDemo>& sources() {
  static const std::vector<NamedDemo> all = kestrix::testing::recordings_and_built(
      {{"events_match", vantora::testing::events_match()},
       {"full_match", vantora::testing::full_match()},
       {"utility_match", vantora::testing::utility_match()}});
  return all;
}

ParseSettings base() {
  ParseSettings s;
  // A pointer to the shared table, not a copy, so the table must outlive each settings object made
  // here.
  s.lookup_table = &second_pass::field_path_lookup_table();
  // Lets the wanted player props of each request decide between parallel segments and one segment,
  // so the cache can be tried under either mode.
  s.second_pass_mode = SecondPassMode::ParallelWhenSafe;
  return s;
}

// Names resolved as the module resolves them, each mapped back to the caller's spelling.
void want_players(ParseSettings& s, const std::vector<std::string>& names) {
  s.wanted_player_props = first_pass::resolve_wanted_prop_names(names).value();
  // Pairs by index, which relies on the resolver giving one name for each input, in input order.
  for (size_t i = 0; i < names.size(); ++i) s.real_name_to_user_name[s.wanted_player_props[i]] = names[i];
}

// One named parse request; the factory builds new settings at each call, so no parse sees what an
// earlier one did to its settings.
struct Request {
  std::string name;
  std::function<ParseSettings()> settings;
  // True sends the request through run_row_channels instead of run_parse.
  bool row_channels = false;
};

// Requests that differ in everything the first pass is told: player and other props (one
// asking for velocity, which adds X, Y and Z), prop states, ticks, players, events, grenade
// and fire rows, the updated-field list.
std::vector<Request> requests() {
  return {
      {"events", [] {
         ParseSettings s = base();
         s.wanted_events = {"all"};
         s.parse_entities = true;
         s.option_6 = true;
         want_players(s, {"velocity", "health"});
         s.wanted_other_props = first_pass::resolve_wanted_prop_names({"total_rounds_played"}).value();
         return s;
       }},
      {"ticks", [] {
         ParseSettings s = base();
         s.parse_entities = true;
         s.option_6 = true;
         want_players(s, {"X", "Y", "inventory", "active_weapon_name", "team_num"});
         return s;
       }, true},
      {"ticks_two_channels", [] {
         ParseSettings s = base();
         s.parse_entities = true;
         s.option_6 = true;
         want_players(s, {"X", "m_pReserveAmmo", "balance"});
         // Neighbouring ticks (1 to 3, 40 and 41, 640 and 641) beside a lone 200, so the tick
         // filter has to keep both runs and single rows.
         s.wanted_ticks = {1, 2, 3, 40, 41, 200, 640, 641};
         return s;
       }, true},
      {"prop_states", [] {
         ParseSettings s = base();
         s.parse_entities = true;
         s.option_6 = true;
         want_players(s, {"yaw"});
         s.wanted_prop_states.emplace("CCSPlayerPawn.m_iHealth", second_pass::Variant::i32(100));
         return s;
       }},
      {"grenades", [] {
         ParseSettings s = base();
         s.parse_entities = true;
         s.parse_projectiles = true;
         s.grenades = true;
         s.parse_infernos = true;
         // Set as they stand, without the resolver that the events request uses for its other
         // props.
         s.wanted_other_props = {"m_nBounces", "m_firePositions"};
         return s;
       }},
      {"records", [] {
         ParseSettings s = base();
         s.option_6 = true;
         // The kept pass ran without a player set, so this set has to be applied when the output
         // is made from the kept parser.
         s.wanted_players = {76561198000000001ull};
         return s;
       }},
      {"updated_fields", [] {
         ParseSettings s = base();
         s.wanted_events = {"none"};
         s.parse_entities = true;
         s.list_updated_fields = true;
         return s;
       }},
  };
}

// What a parse gave, as one comparable text per part.
std::vector<std::string> parts(const ParseOutput& out) {
  // Four texts in a fixed order: columns, prop infos, counts, updated fields. Columns are visited
  // in prop-info order, so the text does not depend on how the column container orders its
  // entries.
  std::vector<std::string> v;
  std::string columns;
  for (const first_pass::PropInfo& p : out.prop_controller.prop_infos()) {
    const auto it = out.prop_columns.find(p.prop_id);
    // A listed prop may have no column; it is left out here but still shows up in the prop-info
    // text below.
    if (it == out.prop_columns.end()) continue;
    columns += p.prop_friendly_name + ": " +
               (it->second.column() ? it->second.column()->debug_text()
                                    : "absent " + std::to_string(it->second.row_count())) +
               "\n";
  }
  v.push_back(columns);
  // The ids are part of the text, so a cached pass that numbered the props differently would fail
  // even where the column values agree.
  std::string infos;
  for (const first_pass::PropInfo& p : out.prop_controller.prop_infos())
    infos += p.prop_name + "=" + p.prop_friendly_name + "#" + std::to_string(p.prop_id) + "\n";
  v.push_back(infos);
  // Counts only, for a short failure message; the test compares the contents of these five
  // containers separately.
  v.push_back(std::to_string(out.events.size()) + " events, " + std::to_string(out.player_infos.size()) +
              " players, " + std::to_string(out.skins.size()) + " skins, " + std::to_string(out.voice_records.size()) +
              " voice, " + std::to_string(out.game_event_names.size()) + " event names");
  std::string fields;
  for (const std::string& f : out.updated_field_names) fields += f + "\n";
  v.push_back(fields);
  return v;
}

Result<ParseOutput> parse(const Request& request, std::span<const uint8_t> data, FirstPassCache* cache) {
  // Kept in a local because the first-pass output refers to the settings for the whole run. They
  // are gone once the caller reads the result.
  ParseSettings settings = request.settings();
  return request.row_channels ? run_row_channels(settings, data, pool(), nullptr, cache)
                              : run_parse(settings, data, pool(), cache);
}

TEST(FirstPassCache, ParsesThroughOneCacheGiveWhatFreshPassesGive) {
  // Each demo gets its own cache: a filled cache answers without looking at the data, so sharing
  // one would give the second demo the first demo's pass.
  for (const NamedDemo& source : sources()) {
    SCOPED_TRACE(source.name);
    // The reference results, each parsed with a null cache and therefore with its own first pass.
    std::map<std::string, ParseOutput> fresh;
    for (const Request& r : requests()) {
      auto out = parse(r, source.bytes, nullptr);
      ASSERT_TRUE(out.has_value()) << r.name << ": " << out.error().display();
      // Request names must be distinct: emplace keeps the first entry for a name, so a repeated
      // name would be compared with the wrong output.
      fresh.emplace(r.name, std::move(out).value());
    }
    // Forwards, then backwards through the same cache: each request follows every other.
    FirstPassCache cache;
    // Seven requests in two rounds make 14 parses for each demo; the first fills the cache and the
    // other 13 meet it filled. The reversal puts updated_fields at the head of round two, so it
    // also runs twice in a row.
    std::vector<Request> order = requests();
    for (int round = 0; round < 2; ++round) {
      for (const Request& r : order) {
        SCOPED_TRACE(r.name);
        auto out = parse(r, source.bytes, &cache);
        ASSERT_TRUE(out.has_value()) << out.error().display();
        EXPECT_TRUE(cache.filled());
        const ParseOutput& expected = fresh.at(r.name);
        EXPECT_EQ(parts(*out), parts(expected));
        EXPECT_EQ(out->events, expected.events);
        EXPECT_EQ(out->player_infos, expected.player_infos);
        EXPECT_EQ(out->skins, expected.skins);
        EXPECT_EQ(out->voice_records, expected.voice_records);
        EXPECT_EQ(out->game_event_names, expected.game_event_names);
        EXPECT_EQ(out->demo_header, expected.demo_header);
      }
      std::reverse(order.begin(), order.end());
    }
  }
}

TEST(FirstPassCache, AFailedPassIsNotKept) {
  ASSERT_FALSE(sources().empty());
  const std::vector<uint8_t>& whole = sources().front().bytes;
  // Needs a demo of at least 2000 bytes, since the end iterator is computed without a check.
  const std::vector<uint8_t> cut(whole.begin(), whole.begin() + 2000);  // no class info
  FirstPassCache cache;
  // Held in a named list because r refers into it; a reference into the temporary returned by
  // requests() would dangle.
  const std::vector<Request> all = requests();
  const Request& r = all.front();
  auto failed = parse(r, cut, &cache);
  ASSERT_FALSE(failed.has_value());
  EXPECT_FALSE(cache.filled());
  // Filling a cache runs the pass with the cache's own settings, not the request's; the error text
  // must be the same either way.
  EXPECT_EQ(failed.error().display(), parse(r, cut, nullptr).error().display());
}

}  // namespace
}  // namespace kestrix
