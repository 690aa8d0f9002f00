// The combine step: the segments' outputs, in the order of the byte offset where each
// stopped, merged into one ParseOutput with the first pass's header, avatar overrides and
// prop registry.
#include <algorithm>
#include <map>

#include "kestrix/parser/parse_demo.h"
#include "kestrix/parser/thread_pool.h"

namespace kestrix {
namespace {

using second_pass::LazyColumn;
using second_pass::PlayerInfoRow;
using second_pass::PropColumns;
using second_pass::SecondPassOutput;

// Column ids left out of the per-player maps, whose rows are already keyed by steamid; the main
// column map keeps them.
bool is_identity_column(uint32_t id) { return id == first_pass::kSteamidPropId || id == first_pass::kNamePropId; }

// Adds one segment's list behind those of the segments before it. While the target is still empty
// it takes over the source's whole buffer, so a list that only one segment fills has none of its
// elements moved singly.
template <typename T>
void append_all(std::vector<T>& to, std::vector<T>&& from) {
  if (to.empty()) {
    to = std::move(from);
    return;
  }
  to.insert(to.end(), std::make_move_iterator(from.begin()), std::make_move_iterator(from.end()));
}

// std::unique drops only equal neighbours, so the sort has to come first: {"b", "a", "a", "c"}
// becomes {"a", "b", "c"}. The name list is taken by value, so a caller can move it in.
std::vector<std::string> sorted_unique(std::vector<std::string> names) {
  std::sort(names.begin(), names.end());
  names.erase(std::unique(names.begin(), names.end()), names.end());
  return names;
}

// The whole column is sized once, when its first present segment is met, so the later
// segments' rows are moved in without growing it step by step.
LazyColumn merge_prop_columns(std::vector<LazyColumn>& group) {
  // The total is taken before the first column is moved out of the group. The group must hold at
  // least one column, since front() of an empty vector is undefined; merge_prop_column_maps opens
  // a group only to push a column into it at once.
  uint64_t rows = 0;
  for (const LazyColumn& column : group) rows += column.row_count();
  LazyColumn accumulator = std::move(group.front());
  bool sized = false;
  // The check comes before each append because leading segments may hold only missing rows and so
  // have no column to reserve in. With two such segments and then a U32 one, nothing is reserved
  // until a fourth segment is reached.
  for (size_t i = 1; i < group.size(); ++i) {
    if (!sized && accumulator.has_column()) {
      accumulator.column()->reserve(static_cast<size_t>(rows));
      sized = true;
    }
    accumulator.append(std::move(group[i]));
  }
  return accumulator;
}

}  // namespace

// Works on a copy, so the first pass's own registry keeps the props listed in added_prop_names
// while the output's registry loses them, from the wanted names and from the prop infos alike. The
// pointer is dereferenced unchecked and must be set, even when there are no segments.
first_pass::PropController output_prop_controller(const first_pass::FirstPassOutput& first_pass) {
  first_pass::PropController pc = *first_pass.prop_controller;
  for (const std::string& name : first_pass.added_prop_names) {
    std::erase(pc.mutable_wanted_player_props(), name);
    std::erase_if(pc.mutable_prop_infos(), [&](const first_pass::PropInfo& p) { return p.prop_name == name; });
  }
  return pc;
}

// Joins the maps into one, each id's column holding the rows of the maps that have that id, in the
// order the maps are passed. A single map is returned without regrouping, and no maps give an
// empty result.
PropColumns merge_prop_column_maps(std::vector<PropColumns> maps, bool drop_identity, ThreadPool* pool) {
  if (maps.size() == 1) {
    PropColumns only = std::move(maps.front());
    if (drop_identity) {
      only.erase(first_pass::kSteamidPropId);
      only.erase(first_pass::kNamePropId);
    }
    return only;
  }
  std::unordered_map<uint32_t, size_t> group_of;
  std::vector<std::pair<uint32_t, std::vector<LazyColumn>>> groups;
  for (PropColumns& map : maps) {
    for (auto& [id, column] : map) {
      if (drop_identity && is_identity_column(id)) continue;
      // groups.size() is the index a new group is about to get. If id 42 comes first it gets 0 and
      // a new id 7 gets 1; when 42 turns up in a later map, the stored 0 comes back and its column
      // joins the first group.
      auto [it, fresh] = group_of.try_emplace(id, groups.size());
      if (fresh) groups.emplace_back(id, std::vector<LazyColumn>{});
      groups[it->second].second.push_back(std::move(column));
    }
  }
  maps.clear();
  // All result slots exist before the work is split. Task i reads groups[i] and writes merged[i]
  // alone, so ranges on different threads need no lock.
  std::vector<LazyColumn> merged(groups.size());
  auto merge_range = [&](size_t begin, size_t end) {
    for (size_t i = begin; i < end; ++i) merged[i] = merge_prop_columns(groups[i].second);
  };
  if (pool != nullptr && groups.size() > 1) {
    // Both lower bounds matter: the first prevents a division by zero, the second a chunk size of
    // zero. Ten groups on three workers give 3, two groups on four workers give 0, raised to 1.
    const size_t pieces = std::max<size_t>(1, pool->worker_count());
    pool->parallel_for(groups.size(), std::max<size_t>(1, groups.size() / pieces), merge_range);
  } else {
    merge_range(0, groups.size());
  }
  PropColumns out;
  out.reserve(groups.size());
  for (size_t i = 0; i < groups.size(); ++i) out.emplace(groups[i].first, std::move(merged[i]));
  return out;
}

ParseOutput combine_segment_outputs(std::vector<SecondPassOutput> outputs, first_pass::FirstPassOutput first_pass,
                                    ThreadPool* pool) {
  // Everything below depends on this order: lists are joined in it, and for text and player rows
  // the later segment wins. The stable sort leaves segments with equal end positions in the order
  // they were passed.
  std::stable_sort(outputs.begin(), outputs.end(), [](const SecondPassOutput& a, const SecondPassOutput& b) {
    return a.end_position < b.end_position;
  });
  ParseOutput out;
  std::vector<PropColumns> prop_maps;
  std::unordered_map<uint64_t, std::vector<PropColumns>> player_maps;
  std::vector<std::string> updated;
  std::map<uint64_t, PlayerInfoRow> players;
  for (SecondPassOutput& segment : outputs) {
    prop_maps.push_back(std::move(segment.prop_columns));
    out.game_event_names.merge(segment.game_event_names);
    // Elements of a set are const and could only be copied in place. Extracting the node lets the
    // string be moved out, and it also shrinks the set until the loop ends.
    while (!segment.updated_field_names.empty())
      updated.push_back(std::move(segment.updated_field_names.extract(segment.updated_field_names.begin()).value()));
    for (auto& [steamid, map] : segment.player_prop_columns) player_maps[steamid].push_back(std::move(map));
    append_all(out.events, std::move(segment.events));
    append_all(out.skins, std::move(segment.skins));
    append_all(out.item_drops, std::move(segment.item_drops));
    append_all(out.voice_records, std::move(segment.voice_records));
    append_all(out.match_end_players, std::move(segment.match_end_players));
    for (PlayerInfoRow& row : segment.player_infos) {
      // Rows without a steamid, or with 0, are dropped. For the others a later segment's row
      // replaces an earlier one, and the ordered map makes the final list ascend by steamid.
      if (!row.steamid || *row.steamid == 0) continue;
      const uint64_t steamid = *row.steamid;
      players.insert_or_assign(steamid, std::move(row));
    }
    for (auto& [key, value] : segment.text_map) out.text_map.insert_or_assign(key, std::move(value));
  }
  outputs.clear();
  out.prop_columns = merge_prop_column_maps(std::move(prop_maps), false, pool);
  out.updated_field_names = sorted_unique(std::move(updated));
  out.prop_controller = output_prop_controller(first_pass);
  // Players are merged one after another; the pool only divides the columns within one player. A
  // player met in a single segment takes the one-map path, which still drops the identity columns.
  for (auto& [steamid, maps] : player_maps)
    out.player_prop_columns.emplace(steamid, merge_prop_column_maps(std::move(maps), true, pool));
  out.player_infos.reserve(players.size());
  for (auto& [steamid, row] : players) out.player_infos.push_back(std::move(row));
  out.avatar_overrides = std::move(first_pass.avatar_overrides);
  out.demo_header = std::move(first_pass.header);
  return out;
}

}  // namespace kestrix
