// Row channels: the driver of the per-tick prop requests (parse_ticks, replay files). The
// segment-safe props run in the parallel segmented pass while the segment-unsafe and
// user-command props run at the same time in one whole-file pass; the two results are joined
// on their key columns (tick, entity id, steamid, total rounds played), and anything that does
// not line up falls back to one whole-file parse of every prop.
#pragma once

#include <cstdint>
#include <functional>
#include <span>

#include "kestrix/parser/demo_parser_error.h"
#include "kestrix/parser/parse_demo.h"
#include "kestrix/parser/parse_settings.h"

namespace kestrix {

class FirstPassCache;
class ThreadPool;

// Runs the per-tick request `settings` over `data` (the demo file's bytes). Changes the
// caller's `feature_flags` (on, off, off, off, off, off when the channels or the plain
// segmented parse answer; back to the defaults and a single-thread second pass after a fallback).
// Errors: those of the first pass, or of the fallback parse; a failing channel only triggers
// the fallback. Channels and segments run on ThreadPool::instance(), or on `pool`.
Result<ParseOutput> run_row_channels(ParseSettings& settings, std::span<const uint8_t> data);
Result<ParseOutput> run_row_channels(ParseSettings& settings, std::span<const uint8_t> data, ThreadPool& pool);
// With the first pass taken from (or kept in) `cache` (first_pass_cache.h); null runs it.
Result<ParseOutput> run_row_channels(ParseSettings& settings, std::span<const uint8_t> data, FirstPassCache* cache);
// With the rows handed to `sink` as they are made (see run_parse): segment by segment where
// every prop is segment-safe and the segments run in parallel, else all at once at the end.
Result<ParseOutput> run_row_channels(ParseSettings& settings, std::span<const uint8_t> data, FirstPassCache* cache,
                                     const RowPieceSink& sink);

// Which road a call took, for diagnostics and tests.
enum class RowChannelPath : uint8_t {
  PlainParse,   // not eligible: run_parse with the settings unchanged
  Segmented,    // every prop segment-safe: run_parse with the row-channel flags
  Channels,     // two channels, joined
  Fallback,     // the channels ran but did not line up (or failed): one whole-file parse
  FirstPassFailed,
};

struct RowChannelTrace {
  RowChannelPath path = RowChannelPath::PlainParse;
  // Called with the two channels' results (segmented, whole-file) before they are aligned.
  std::function<void(ParseOutput& segmented, ParseOutput& whole_file)> before_alignment;
};

Result<ParseOutput> run_row_channels(ParseSettings& settings, std::span<const uint8_t> data, ThreadPool& pool,
                                     RowChannelTrace* trace);
Result<ParseOutput> run_row_channels(ParseSettings& settings, std::span<const uint8_t> data, ThreadPool& pool,
                                     RowChannelTrace* trace, FirstPassCache* cache,
                                     const RowPieceSink* sink = nullptr);

}  // namespace kestrix
