// The parse driver: first pass, then the second pass over the whole file or as parallel
// segments (one per full-packet frame) on the process-wide pool, then the combine step, the
// first-connect clean-up (parallel mode) and the purchase and sale flags.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "kestrix/parser/demo_parser_error.h"
#include "kestrix/parser/first_pass/file_header.h"
#include "kestrix/parser/first_pass/first_pass_output.h"
#include "kestrix/parser/first_pass/prop_controller.h"
#include "kestrix/parser/parse_settings.h"
#include "kestrix/parser/second_pass/events/event_row.h"
#include "kestrix/parser/second_pass/second_pass_output.h"
#include "kestrix/parser/second_pass/second_pass_records.h"
#include "kestrix/parser/second_pass/values/columns.h"

namespace kestrix {

class FirstPassCache;
class ThreadPool;

// The combined result of a parse; owned by the caller.
struct ParseOutput {
  std::vector<second_pass::EventRow> events;
  std::vector<second_pass::ItemRecord> skins;
  std::vector<second_pass::ItemRecord> item_drops;
  std::vector<second_pass::VoiceRecord> voice_records;
  std::vector<second_pass::MatchEndPlayer> match_end_players;
  std::vector<second_pass::PlayerInfoRow> player_infos;  // one per steamid, ascending steamid
  std::vector<std::string> updated_field_names;          // sorted by bytes, each once
  second_pass::PropColumns prop_columns;
  std::unordered_map<uint64_t, second_pass::PropColumns> player_prop_columns;
  std::unordered_map<std::string, std::string> text_map;
  std::unordered_set<std::string> game_event_names;
  first_pass::PropController prop_controller;  // without the helper props the send tables added
  first_pass::AvatarOverrides avatar_overrides;
  first_pass::HeaderMap demo_header;
};

// Takes a parse's per-row columns piece by piece, in row order, while the parse runs:
// `descriptors` are the output's column descriptors (the prop infos ParseOutput's registry
// lists), the same for every piece. Returning false stops the parse, which then fails with
// Cancelled.
using RowPieceSink =
    std::function<bool(std::span<const first_pass::PropInfo> descriptors, second_pass::PropColumns rows)>;

// Runs the whole parse of `data` (the demo file's bytes) with `settings`. Errors: every
// DemoParserError of the first pass and of the first failing segment. Running out of memory
// throws std::bad_alloc and a broken invariant InternalError; the caller turns both into its
// own failure. Parallel segments run on ThreadPool::instance(), or on `pool`.
Result<ParseOutput> run_parse(const ParseSettings& settings, std::span<const uint8_t> data);
Result<ParseOutput> run_parse(const ParseSettings& settings, std::span<const uint8_t> data, ThreadPool& pool);
// The same with the first pass taken from (or kept in) `cache`, the pass of this demo
// (first_pass_cache.h); null runs it as above.
Result<ParseOutput> run_parse(const ParseSettings& settings, std::span<const uint8_t> data, FirstPassCache* cache);
Result<ParseOutput> run_parse(const ParseSettings& settings, std::span<const uint8_t> data, ThreadPool& pool,
                              FirstPassCache* cache);
// The same with the per-row columns handed to `sink` instead of the output (whose prop
// columns stay empty): in parallel segments each segment's rows (at the wanted ticks) as soon
// as it and every segment before it are done, on the thread that finished the last of them,
// one call at a time; in one segment all rows once the parse is done. `pool` null: the
// process-wide pool.
Result<ParseOutput> run_parse(const ParseSettings& settings, std::span<const uint8_t> data, ThreadPool* pool,
                              FirstPassCache* cache, const RowPieceSink& sink);

// The two second-pass modes over a finished first pass (whose parser and settings stay alive).
Result<ParseOutput> run_second_pass_single(const ParseSettings& settings, std::span<const uint8_t> data,
                                           first_pass::FirstPassOutput first_pass, bool profile_enabled);
// With a sink, the segments run in file order and hand their rows to it (see run_parse).
Result<ParseOutput> run_second_pass_multi(const ParseSettings& settings, std::span<const uint8_t> data,
                                          first_pass::FirstPassOutput first_pass, bool profile_enabled,
                                          ThreadPool& pool, const RowPieceSink* sink = nullptr);

// The mode run_parse picks: 1 parallel; 2 parallel when no wanted prop is segment-unsafe;
// anything else one segment.
bool use_parallel_segments(const ParseSettings& settings);

// The order parallel segments are handed to the workers: longest first (a segment runs from
// its start to the next start in the file, the last to the end of the data; equal lengths in
// list order), so the work left when workers run dry is the shortest. Returns indexes into
// `starts`.
std::vector<size_t> longest_segments_first(std::span<const uint64_t> starts, uint64_t data_size);

// The registry a parse's output carries: the first pass's without the props the send tables
// added for computed ones.
first_pass::PropController output_prop_controller(const first_pass::FirstPassOutput& first_pass);

// Combines the segments' outputs (in end-position order) with the first pass's result. The
// per-prop column merges run on `pool` (one after another without one).
ParseOutput combine_segment_outputs(std::vector<second_pass::SecondPassOutput> outputs,
                                    first_pass::FirstPassOutput first_pass, ThreadPool* pool);
// Merges per-prop columns of several segments, in segment order; `drop_identity` drops the
// steamid and name columns (per-player maps).
second_pass::PropColumns merge_prop_column_maps(std::vector<second_pass::PropColumns> maps, bool drop_identity,
                                                ThreadPool* pool);

// Parallel mode: one "player_first_connect" row per steamid, the earliest (by tick, then
// list position); the survivors move to the end of the list in (tick, position) order.
void dedup_first_connect_events(std::vector<second_pass::EventRow>& events);

// Gives every keyed "item_purchase" row a Bool "was_sold": the player sold the item before
// buying into the same inventory slot again. Then removes every "item_sold" row.
void mark_sold_purchases(std::vector<second_pass::EventRow>& events);
void remove_item_sold_events(std::vector<second_pass::EventRow>& events);

}  // namespace kestrix
