/*
 * Picks a road for a per-tick request and, where it can, splits the request into two parses that
 * run side by side. The short overloads all end in the last run_row_channels, which first sorts
 * out requests that a single run_parse answers. For the rest it runs one first pass, divides its
 * prop registry in two, gives each half a clone of the first pass's output and moves the
 * whole-file columns into the segmented result. That join goes by row index alone, so
 * channels_aligned must first prove that both results hold the same rows. When something does not
 * fit, the partial results are released and `fallback` parses the caller's own request again.
 */
#include "kestrix/parser/row_channels.h"

#include <algorithm>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

#include "kestrix/parser/first_pass/custom_props.h"
#include "kestrix/parser/first_pass/parser.h"
#include "kestrix/parser/first_pass/prop_names.h"
#include "kestrix/parser/first_pass_cache.h"
#include "kestrix/parser/thread_pool.h"

namespace kestrix {
namespace {

using first_pass::PropController;
using first_pass::PropInfo;
using second_pass::ColumnKind;
using second_pass::LazyColumn;
using second_pass::PropColumns;

// run_row_channels puts these flags into the caller's settings for the segmented and channel
// roads; `fallback` puts kDefaultFlags back.
constexpr std::array<bool, 6> kRowChannelFlags{true, false, false, false, false, false};
constexpr std::array<bool, 6> kDefaultFlags{false, true, true, true, true, false};

bool is_usercmd(const std::string& name) { return name.rfind("usercmd_", 0) == 0; }
// A prop that must see the file from its start in one pass: one with the "usercmd_" prefix or one
// listed as segment-unsafe.
bool whole_file_name(const std::string& name) { return is_usercmd(name) || first_pass::is_segment_unsafe_prop(name); }

// Tick and player filters are not looked at, so a request with them stays eligible, while one
// prop-state filter is enough to rule the channels out. An unset `grenades` counts as off.
bool eligible(const ParseSettings& s) {
  return s.wanted_events.empty() && s.wanted_other_props.empty() && !s.parse_projectiles &&
         !s.grenades.value_or(false) && !s.parse_infernos && !s.list_updated_fields && s.wanted_prop_states.empty() &&
         s.parse_entities;
}

// Works on a copy, so `from` stays whole for the next filter, and the kept props stay in their
// order.
PropController filtered_registry(const PropController& from, const std::function<bool(const PropInfo&)>& keep) {
  PropController copy = from;
  auto& infos = copy.mutable_prop_infos();
  infos.erase(std::remove_if(infos.begin(), infos.end(), [&](const PropInfo& p) { return !keep(p); }), infos.end());
  return copy;
}

// The join compares keys by value, so only these integer kinds are accepted; the branches in
// key_columns_equal must cover the same three.
bool key_kind(ColumnKind k) { return k == ColumnKind::U32 || k == ColumnKind::U64 || k == ColumnKind::I32; }

// Whether two key columns hold the same rows, n of them, the segmented one without a gap.
bool key_columns_equal(const LazyColumn& segmented, const LazyColumn& whole, size_t n) {
  const auto& a = segmented.column();
  const auto& b = whole.column();
  // Equal kinds are needed before the visit: std::get<T> on the second column's storage throws if
  // it holds another type.
  if (!a || !b || a->kind() != b->kind() || !key_kind(a->kind()) || a->size() != n || b->size() != n) return false;
  return std::visit(
      [&](const auto& xs) {
        using T = std::decay_t<decltype(xs)>;
        if constexpr (std::is_same_v<T, std::vector<std::optional<uint32_t>>> ||
                      std::is_same_v<T, std::vector<std::optional<uint64_t>>> ||
                      std::is_same_v<T, std::vector<std::optional<int32_t>>>) {
          const auto& ys = std::get<T>(b->storage());
          // An empty key in the segmented column fails at once. Because the two must also be
          // equal, the whole-file column then has no gap either.
          for (size_t i = 0; i < n; ++i)
            if (!xs[i] || xs[i] != ys[i]) return false;
          return true;
        } else {
          return false;
        }
      },
      a->storage());
}

bool channels_aligned(const ParseOutput& segmented, const ParseOutput& whole, const std::vector<uint32_t>& keys,
                      const std::unordered_set<uint32_t>& whole_ids) {
  const auto tick = segmented.prop_columns.find(first_pass::kTickPropId);
  if (tick == segmented.prop_columns.end() || !tick->second.column()) return false;
  // The segmented tick column sets the row count that every other column checked here must match.
  const size_t n = tick->second.column()->size();
  // With no rows nothing can be proved about the match, so an empty result goes to the fallback
  // too.
  if (n == 0) return false;
  for (const uint32_t key : keys) {
    const auto a = segmented.prop_columns.find(key);
    const auto b = whole.prop_columns.find(key);
    if (a == segmented.prop_columns.end() || b == whole.prop_columns.end()) return false;
    if (!key_columns_equal(a->second, b->second, n)) return false;
  }
  // The whole-file props have no counterpart to compare with, so just their row count is checked;
  // their order is vouched for by the keys from the same pass.
  for (const uint32_t id : whole_ids) {
    const auto c = whole.prop_columns.find(id);
    if (c == whole.prop_columns.end() || c->second.row_count() != n) return false;
  }
  return true;
}

// run_parse, its rows to `sink` when there is one.
Result<ParseOutput> parse(const ParseSettings& settings, std::span<const uint8_t> data, ThreadPool& pool,
                          FirstPassCache* cache, const RowPieceSink* sink) {
  return sink != nullptr ? run_parse(settings, data, &pool, cache, *sink) : run_parse(settings, data, pool, cache);
}

// Takes the caller's settings, not the extended request, so the key props added for the join do
// not show up in its result. The flags must be reset because run_row_channels has already changed
// them.
Result<ParseOutput> fallback(ParseSettings& settings, std::span<const uint8_t> data, ThreadPool& pool,
                             RowChannelTrace* trace, FirstPassCache* cache, const RowPieceSink* sink) {
  if (trace != nullptr) trace->path = RowChannelPath::Fallback;
  settings.feature_flags = kDefaultFlags;
  settings.second_pass_mode = SecondPassMode::Single;
  return parse(settings, data, pool, cache, sink);
}

}  // namespace

Result<ParseOutput> run_row_channels(ParseSettings& settings, std::span<const uint8_t> data) {
  return run_row_channels(settings, data, ThreadPool::instance(), nullptr, nullptr);
}

Result<ParseOutput> run_row_channels(ParseSettings& settings, std::span<const uint8_t> data, FirstPassCache* cache) {
  return run_row_channels(settings, data, ThreadPool::instance(), nullptr, cache);
}

Result<ParseOutput> run_row_channels(ParseSettings& settings, std::span<const uint8_t> data, FirstPassCache* cache,
                                     const RowPieceSink& sink) {
  return run_row_channels(settings, data, ThreadPool::instance(), nullptr, cache, &sink);
}

Result<ParseOutput> run_row_channels(ParseSettings& settings, std::span<const uint8_t> data, ThreadPool& pool) {
  return run_row_channels(settings, data, pool, nullptr, nullptr);
}

Result<ParseOutput> run_row_channels(ParseSettings& settings, std::span<const uint8_t> data, ThreadPool& pool,
                                     RowChannelTrace* trace) {
  return run_row_channels(settings, data, pool, trace, nullptr);
}

Result<ParseOutput> run_row_channels(ParseSettings& settings, std::span<const uint8_t> data, ThreadPool& pool,
                                     RowChannelTrace* trace, FirstPassCache* cache, const RowPieceSink* sink) {
  auto took = [&](RowChannelPath path) {
    if (trace != nullptr) trace->path = path;
  };
  if (!eligible(settings)) {
    took(RowChannelPath::PlainParse);
    return parse(settings, data, pool, cache, sink);
  }
  settings.feature_flags = kRowChannelFlags;
  const auto& wanted = settings.wanted_player_props;
  // An empty prop list also lands here, since none_of is true for it.
  if (std::none_of(wanted.begin(), wanted.end(), whole_file_name)) {
    took(RowChannelPath::Segmented);
    return parse(settings, data, pool, cache, sink);
  }

  // The request with the key props a row needs besides tick and steamid.
  ParseSettings request = settings;
  std::unordered_set<std::string> added;
  VANTORA_ASSIGN_OR_RETURN(const std::vector<std::string> resolved,
                           first_pass::resolve_wanted_prop_names({"total_rounds_played"}));
  const std::string rounds = resolved.front();
  // A key the caller already asked for is skipped and stays out of `added`, so it is still in the
  // output after the join; the others are taken out again at the end.
  for (const std::string& key : {std::string("entity_id"), rounds}) {
    if (std::find(request.wanted_player_props.begin(), request.wanted_player_props.end(), key) !=
        request.wanted_player_props.end())
      continue;
    request.wanted_player_props.push_back(key);
    added.insert(key);
    request.real_name_to_user_name.emplace(key, key);
  }

  // Both are optionals so that they can be released before a fallback parse starts, instead of
  // living until the function returns.
  std::optional<first_pass::FirstPassOutput> first_output;
  std::optional<FirstPassRun> first;
  first.emplace();
  {
    auto result = first->start(request, data, &pool, cache);
    if (!result.has_value()) {
      took(RowChannelPath::FirstPassFailed);
      return std::move(result).error();
    }
    first_output.emplace(std::move(result).value());
  }
  // Borrowed through first_output, so nothing may read it after first_output is reset.
  const PropController& registry = *first_output->prop_controller;

  std::vector<uint32_t> keys{first_pass::kTickPropId, first_pass::custom_prop::kEntityId, first_pass::kSteamidPropId};
  bool qualifies = !registry.velocity_wanted();
  {
    std::unordered_set<uint32_t> ids;
    // Columns are stored by prop id, so two props with one id would share a column and could not
    // be divided between the channels.
    for (const PropInfo& p : registry.prop_infos()) qualifies = qualifies && ids.insert(p.prop_id).second;
    // The id of the rounds prop is looked up by name; without it one of the four join keys is
    // missing.
    const auto r = std::find_if(registry.prop_infos().begin(), registry.prop_infos().end(),
                                [&](const PropInfo& p) { return p.prop_name == rounds; });
    if (r == registry.prop_infos().end()) qualifies = false;
    else keys.push_back(r->prop_id);
  }
  if (!qualifies) {
    first_output.reset();
    first.reset();
    return fallback(settings, data, pool, trace, cache, sink);
  }

  std::unordered_set<uint32_t> whole_ids;
  for (const PropInfo& p : registry.prop_infos())
    if (whole_file_name(p.prop_name)) whole_ids.insert(p.prop_id);
  // Key props go into both registries, since each channel has to produce its own copy for the
  // comparison. With "X" and "m_pReserveAmmo" wanted, the first goes to registry_s, the second to
  // registry_w, and the keys to both.
  auto is_key = [&](uint32_t id) { return std::find(keys.begin(), keys.end(), id) != keys.end(); };
  const PropController registry_s =
      filtered_registry(registry, [&](const PropInfo& p) { return !whole_ids.count(p.prop_id) || is_key(p.prop_id); });
  const PropController registry_w =
      filtered_registry(registry, [&](const PropInfo& p) { return whole_ids.count(p.prop_id) || is_key(p.prop_id); });

  ParseSettings settings_s = request;
  ParseSettings settings_w = request;
  auto keep_names = [](std::vector<std::string>& names, const std::function<bool(const std::string&)>& keep) {
    names.erase(std::remove_if(names.begin(), names.end(), [&](const std::string& n) { return !keep(n); }),
                names.end());
  };
  // The wanted names are divided like the registries, so that settings and registry of one channel
  // agree.
  keep_names(settings_s.wanted_player_props, [](const std::string& n) { return !whole_file_name(n); });
  keep_names(settings_w.wanted_player_props,
             [&](const std::string& n) { return whole_file_name(n) || n == "entity_id" || n == rounds; });

  // The clones point at the local settings and registries, which therefore have to outlive both
  // second passes.
  first_pass::FirstPassOutput input_s = first_pass::clone_first_pass_output(*first_output);
  input_s.settings = &settings_s;
  input_s.prop_controller = &registry_s;
  first_pass::FirstPassOutput input_w = first_pass::clone_first_pass_output(*first_output);
  input_w.settings = &settings_w;
  input_w.prop_controller = &registry_w;

  std::optional<Result<ParseOutput>> segmented;
  std::optional<Result<ParseOutput>> whole;
  // Index 0 is the segmented channel and 1 the whole-file one. Each fills its own optional and
  // moves its own input, so no lock is needed. The segmented channel hands its segments to the
  // same pool from inside this task.
  pool.parallel_for(2, 1, [&](size_t begin, size_t end) {
    for (size_t i = begin; i < end; ++i) {
      if (i == 0) segmented.emplace(run_second_pass_multi(settings_s, data, std::move(input_s), false, pool));
      else whole.emplace(run_second_pass_single(settings_w, data, std::move(input_w), false));
    }
  });

  // A channel's error is not returned: the fallback parse decides whether the request succeeds.
  // Both results are dropped first, so their columns are not held during it.
  if (!segmented->has_value() || !whole->has_value()) {
    segmented.reset();
    whole.reset();
    first_output.reset();
    first.reset();
    return fallback(settings, data, pool, trace, cache, sink);
  }
  ParseOutput out = std::move(*segmented).value();
  ParseOutput whole_out = std::move(*whole).value();
  // The hook gets the results by reference, so what it changes is what the alignment check sees.
  if (trace != nullptr && trace->before_alignment) trace->before_alignment(out, whole_out);
  if (!channels_aligned(out, whole_out, keys, whole_ids)) {
    out = ParseOutput{};
    whole_out = ParseOutput{};
    first_output.reset();
    first.reset();
    return fallback(settings, data, pool, trace, cache, sink);
  }

  for (const uint32_t id : whole_ids) {
    // extract moves the column without copying its values. The node cannot be empty, because
    // channels_aligned found each of these ids.
    auto node = whole_out.prop_columns.extract(id);
    out.prop_columns.insert_or_assign(id, std::move(node.mapped()));
  }
  // Built from the full registry, so the props of both channels come back in the order of the
  // first pass, without the added keys.
  out.prop_controller = filtered_registry(registry, [&](const PropInfo& p) { return !added.count(p.prop_name); });
  std::unordered_set<uint32_t> kept;
  for (const PropInfo& p : out.prop_controller.prop_infos()) kept.insert(p.prop_id);
  // Removes the columns whose prop is not in the final registry, such as an entity id that served
  // only the join.
  for (auto it = out.prop_columns.begin(); it != out.prop_columns.end();)
    it = kept.count(it->first) ? std::next(it) : out.prop_columns.erase(it);
  took(RowChannelPath::Channels);
  if (sink != nullptr) {
    // The joined rows go out in one piece. A sink that returns false ends the call with Cancelled,
    // although the trace already says Channels.
    if (!(*sink)(out.prop_controller.prop_infos(), std::move(out.prop_columns))) return DemoParserError(ErrorKind::Cancelled);
    // A moved-from map may still hold something; clearing it makes the returned columns surely
    // empty.
    out.prop_columns.clear();
  }
  return out;
}

}  // namespace kestrix
