/*
 * Drives a parse from settings and bytes to one ParseOutput. The run_parse overloads all end in
 * run_parse_on, which picks the mode, obtains the first pass and calls run_second_pass_single or
 * run_second_pass_multi. Both parse through run_segment, join the results with
 * combine_segment_outputs and finish in post_process. Segments share one const first-pass output,
 * which is moved into the combine step only after the last of them is done, while the FirstPassRun
 * behind it stays on run_parse_on's stack. In parallel mode each segment has its own result slot,
 * and a sink may empty finished slots of their rows during the run.
 */
#include "kestrix/parser/parse_demo.h"

#include <algorithm>
#include <cstdio>
#include <optional>
#include <string>

#include "kestrix/parser/first_pass/parser.h"
#include "kestrix/parser/first_pass_cache.h"
#include "kestrix/parser/profile/loop_profile.h"
#include "kestrix/parser/segment_jobs.h"
#include "kestrix/parser/second_pass/collectors/collect_data.h"
#include "kestrix/parser/second_pass/parser.h"
#include "kestrix/parser/thread_pool.h"

namespace kestrix {
namespace {

using second_pass::SecondPassOutput;
using second_pass::SecondPassParser;

constexpr uint64_t kFirstFrame = 16;

double elapsed_ms(profile::Clock::time_point since) {
  return std::chrono::duration<double, std::milli>(profile::Clock::now() - since).count();
}

void profile_line(const std::string& text) { profile::write_stderr_line("[tervandolo-profile] " + text + "\n"); }

std::string format_ms(double ms) {
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%.3f", ms);
  return buffer;
}

Result<SecondPassOutput> run_segment(const first_pass::FirstPassOutput& first_pass, uint64_t start, bool single,
                                     std::span<const uint8_t> data) {
  // Each parser gets its own clone of the first-pass output, so several segments can start from
  // the same const object at once.
  SecondPassParser parser(first_pass::clone_first_pass_output(first_pass), start, single, std::nullopt,
                          first_pass.settings->feature_flags);
  VANTORA_TRY(parser.run(data));
  return second_pass::materialize_sparse_columns(std::move(parser));
}

enum class SegmentMode : bool { Single, Parallel };

// Tick filter, first-connect clean-up (parallel segments only: one segment meets each
// player once) and the purchase and sale flags.
void post_process(const ParseSettings& settings, SegmentMode mode, ParseOutput& out) {
  // No result means there is nothing to filter and the columns stay as they are. After a parallel
  // run with a sink the rows are already gone, filtered piece by piece on delivery.
  if (auto filtered = second_pass::filter_columns_by_ticks(settings.wanted_ticks, out.prop_columns))
    out.prop_columns = std::move(*filtered);
  if (mode == SegmentMode::Parallel) dedup_first_connect_events(out.events);
  // Marking reads the item_sold rows, so it has to come before their removal; the other way round
  // no purchase could be matched with its sale.
  mark_sold_purchases(out.events);
  remove_item_sold_events(out.events);
}

Result<ParseOutput> run_parse_on(const ParseSettings& settings, std::span<const uint8_t> data, ThreadPool* pool,
                                 FirstPassCache* cache, const RowPieceSink* sink);

}  // namespace

bool use_parallel_segments(const ParseSettings& settings) {
  switch (settings.second_pass_mode) {
    case SecondPassMode::Parallel: return true;
    // Only the wanted player props are looked at; Parallel above skips even this check.
    case SecondPassMode::ParallelWhenSafe: return first_pass::wanted_props_segment_safe(settings.wanted_player_props);
    default: return false;
  }
}

Result<ParseOutput> run_parse(const ParseSettings& settings, std::span<const uint8_t> data) {
  return run_parse_on(settings, data, nullptr, nullptr, nullptr);
}

Result<ParseOutput> run_parse(const ParseSettings& settings, std::span<const uint8_t> data, ThreadPool& pool) {
  return run_parse_on(settings, data, &pool, nullptr, nullptr);
}

Result<ParseOutput> run_parse(const ParseSettings& settings, std::span<const uint8_t> data, FirstPassCache* cache) {
  return run_parse_on(settings, data, nullptr, cache, nullptr);
}

Result<ParseOutput> run_parse(const ParseSettings& settings, std::span<const uint8_t> data, ThreadPool& pool,
                              FirstPassCache* cache) {
  return run_parse_on(settings, data, &pool, cache, nullptr);
}

Result<ParseOutput> run_parse(const ParseSettings& settings, std::span<const uint8_t> data, ThreadPool* pool,
                              FirstPassCache* cache, const RowPieceSink& sink) {
  return run_parse_on(settings, data, pool, cache, &sink);
}

namespace {

// `pool` null: the process-wide pool, started only when a parse runs in parallel.
Result<ParseOutput> run_parse_on(const ParseSettings& settings, std::span<const uint8_t> data, ThreadPool* pool,
                                 FirstPassCache* cache, const RowPieceSink* sink) {
  const bool profile_enabled = profile::profiling_enabled();
  const auto started = profile::Clock::now();
  const bool parallel = use_parallel_segments(settings);
  // Stays null in single mode even if the caller gave a pool, so the first pass then gets no pool
  // either.
  ThreadPool* segment_pool = !parallel ? nullptr : pool != nullptr ? pool : &ThreadPool::instance();
  // The first pass owns what every segment refers to; it outlives them all.
  FirstPassRun first;
  VANTORA_ASSIGN_OR_RETURN(first_pass::FirstPassOutput output, first.start(settings, data, segment_pool, cache));
  if (profile_enabled)
    profile_line("first_pass_ms=" + format_ms(elapsed_ms(started)) + " segments=" +
                 std::to_string(output.segment_starts.size()) + " props=" +
                 std::to_string(settings.wanted_player_props.size()) + " events=" +
                 std::to_string(settings.wanted_events.size()));
  // The pool pointer is not null here, because it is chosen whenever parallel is true.
  if (parallel) return run_second_pass_multi(settings, data, std::move(output), profile_enabled, *segment_pool, sink);
  VANTORA_ASSIGN_OR_RETURN(ParseOutput out, run_second_pass_single(settings, data, std::move(output), profile_enabled));
  if (sink != nullptr) {
    // The rows have already been through the tick filter in post_process, so the sink gets them
    // all in one call; its refusal becomes Cancelled.
    if (!(*sink)(out.prop_controller.prop_infos(), std::move(out.prop_columns))) return DemoParserError(ErrorKind::Cancelled);
    // A moved-from container may still hold something; clearing it keeps the promise that the
    // output's prop columns are empty.
    out.prop_columns.clear();
  }
  return out;
}

}  // namespace

Result<ParseOutput> run_second_pass_single(const ParseSettings& settings, std::span<const uint8_t> data,
                                           first_pass::FirstPassOutput first_pass, bool profile_enabled) {
  const auto started = profile::Clock::now();
  if (profile_enabled)
    profile_line("second_pass_mode=single segments=" + std::to_string(first_pass.segment_starts.size()) +
                 " threads=1");
  VANTORA_ASSIGN_OR_RETURN(SecondPassOutput segment, run_segment(first_pass, kFirstFrame, true, data));
  if (profile_enabled) profile_line("second_pass_ms=" + format_ms(elapsed_ms(started)));
  const auto combine_started = profile::Clock::now();
  std::vector<SecondPassOutput> outputs;
  outputs.push_back(std::move(segment));
  // The combine step takes a list, so the only segment goes in as a list of one; the null pool
  // makes the column merges run one after another.
  ParseOutput out = combine_segment_outputs(std::move(outputs), std::move(first_pass), nullptr);
  if (profile_enabled) profile_line("combine_ms=" + format_ms(elapsed_ms(combine_started)));
  post_process(settings, SegmentMode::Single, out);
  return out;
}

namespace {

// Gives indexes, not offsets, so results still land in the slot of their segment: starts {900, 16,
// 400} give {1, 2, 0}.
std::vector<size_t> file_order(std::span<const uint64_t> starts) {
  std::vector<size_t> order(starts.size());
  for (size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return starts[a] < starts[b]; });
  return order;
}

}  // namespace

Result<ParseOutput> run_second_pass_multi(const ParseSettings& settings, std::span<const uint8_t> data,
                                          first_pass::FirstPassOutput first_pass, bool profile_enabled,
                                          ThreadPool& pool, const RowPieceSink* sink) {
  const auto started = profile::Clock::now();
  const std::vector<uint64_t> starts = first_pass.segment_starts;
  if (profile_enabled)
    profile_line("second_pass_mode=multi segments=" + std::to_string(starts.size()) +
                 " threads=" + std::to_string(pool.worker_count()));
  // Slot i belongs to starts[i] whatever the schedule, and stays empty if its segment never runs.
  SegmentSlots slots(starts.size());
  // Each worker takes the next segment of the schedule until none is left: the longest first,
  // or in file order when the rows go to a sink as the segments finish.
  const std::vector<size_t> schedule =
      sink != nullptr ? file_order(starts) : longest_segments_first(starts, data.size());
  // Built once and kept in a local, so the span handed to the sink stays valid and is the same for
  // each piece.
  const first_pass::PropController descriptors = output_prop_controller(first_pass);
  // Refers into first_pass, so it may be used only until first_pass is moved into the combine
  // step.
  const second_pass::SharedTickSet& wanted_ticks = first_pass.wanted_ticks;
  // A failed segment stops the hand-over: the parse fails with its error.
  const SegmentDelivery delivery{[&](size_t i) {
                                   // Dereferenced without a check, so delivery may be called only
                                   // for a segment whose result is already stored.
                                   Result<SecondPassOutput>& slot = *slots[i];
                                   if (!slot.has_value()) return false;
                                   second_pass::PropColumns rows = std::move(slot.value().prop_columns);
                                   // Leaves the slot with empty columns, so the combine step has
                                   // no rows to add to the output a second time.
                                   slot.value().prop_columns.clear();
                                   // Filtered here because post_process runs after the combine
                                   // step, when these rows have long gone to the sink.
                                   if (auto filtered = second_pass::filter_columns_by_tick_set(*wanted_ticks, rows))
                                     rows = std::move(*filtered);
                                   return (*sink)(descriptors.prop_infos(), std::move(rows));
                                 },
                                 2 * pool.worker_count()};
  // The job and delivery lambdas capture locals by reference, and the slots are read right after
  // this call, so it must not return while a segment is still running.
  const bool every_segment_ran = run_segment_jobs(
      pool, schedule, slots, [&](size_t i) { return run_segment(first_pass, starts[i], false, data); },
      sink != nullptr ? &delivery : nullptr);
  std::vector<SecondPassOutput> outputs;
  outputs.reserve(slots.size());
  // The first failing segment's error (a stopped delivery leaves later segments unparsed).
  for (auto& slot : slots)
    if (slot && !slot->has_value()) return std::move(*slot).error();
  // Reached only when no slot holds an error, so a run that stopped early was stopped by the sink.
  // A failed segment also stops delivery, but its own error has been returned above.
  if (!every_segment_ran) return DemoParserError(ErrorKind::Cancelled);
  // Every slot is filled by now. They are collected by index, not in the order they ran: a
  // schedule of {2, 0, 1} still gives outputs 0, 1, 2.
  for (auto& slot : slots) outputs.push_back(std::move(*slot).value());
  slots.clear();
  if (profile_enabled) profile_line("second_pass_ms=" + format_ms(elapsed_ms(started)));
  const auto combine_started = profile::Clock::now();
  ParseOutput out = combine_segment_outputs(std::move(outputs), std::move(first_pass), &pool);
  if (profile_enabled) profile_line("combine_ms=" + format_ms(elapsed_ms(combine_started)));
  post_process(settings, SegmentMode::Parallel, out);
  return out;
}

// Example: starts {16, 500, 100} with 600 bytes have lengths 84, 100 and 400, so the order is {2,
// 1, 0}.
std::vector<size_t> longest_segments_first(std::span<const uint64_t> starts, uint64_t data_size) {
  std::vector<uint64_t> sorted(starts.begin(), starts.end());
  std::sort(sorted.begin(), sorted.end());
  auto length = [&](uint64_t start) {
    // Finds the first start strictly greater than this one, so two equal starts both measure to
    // the next different start instead of getting length zero.
    const auto after = std::upper_bound(sorted.begin(), sorted.end(), start);
    // The max keeps the unsigned subtraction from wrapping: a last start of 700 in 600 bytes gives
    // length 0, not a huge number that would sort first.
    const uint64_t end = after == sorted.end() ? std::max(data_size, start) : *after;
    return end - start;
  };
  // Measured once up front, so the comparison in the sort is a plain lookup and not two searches.
  std::vector<uint64_t> lengths(starts.size());
  for (size_t i = 0; i < starts.size(); ++i) lengths[i] = length(starts[i]);
  std::vector<size_t> order(starts.size());
  for (size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return lengths[a] > lengths[b]; });
  return order;
}

// Splits off the connect rows, sorts them by tick and appends the first of each steamid after the
// other rows. Connects of A at tick 50, B at 10 and A at 20 leave B at 10, then A at 20.
void dedup_first_connect_events(std::vector<second_pass::EventRow>& events) {
  std::vector<second_pass::EventRow> connects;
  std::vector<second_pass::EventRow> rest;
  rest.reserve(events.size());
  for (second_pass::EventRow& row : events) {
    if (row.name == "player_first_connect") connects.push_back(std::move(row));
    else rest.push_back(std::move(row));
  }
  if (connects.empty()) {
    // The loop has moved the rows out of events, so they must be put back even when there is
    // nothing to deduplicate.
    events = std::move(rest);
    return;
  }
  // Stable, so of two connects at the same tick the one earlier in the list wins.
  std::stable_sort(connects.begin(), connects.end(),
                   [](const second_pass::EventRow& a, const second_pass::EventRow& b) { return a.tick < b.tick; });
  std::vector<uint64_t> seen;
  for (second_pass::EventRow& row : connects) {
    std::optional<uint64_t> steamid;
    for (const second_pass::EventField& f : row.fields)
      if (f.name == "steamid" && f.value && f.value->kind() == second_pass::VariantKind::U64) {
        steamid = f.value->get<second_pass::VariantKind::U64>();
        break;
      }
    // A connect row without a U64 steamid field is dropped as well, since it cannot be matched to
    // a player.
    if (!steamid || std::find(seen.begin(), seen.end(), *steamid) != seen.end()) continue;
    seen.push_back(*steamid);
    rest.push_back(std::move(row));
  }
  events = std::move(rest);
}

}  // namespace kestrix
