// The parallel segments' jobs on the pool: each worker takes the next segment of a schedule
// until none is left, and, where the rows go to a sink while the parse runs, the finished
// segments are handed on in schedule order. A segment or a hand-over that throws stops the
// run: no segment is taken or handed on after it, every waiting worker wakes, and the first
// exception is rethrown once every worker has stopped.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <span>
#include <vector>

#include "kestrix/parser/demo_parser_error.h"
#include "kestrix/parser/second_pass/second_pass_output.h"

namespace kestrix {

class ThreadPool;

// One result per segment, filled by its job.
using SegmentSlots = std::vector<std::optional<Result<second_pass::SecondPassOutput>>>;

// Finished segments handed on in schedule order. A worker that finishes a segment signals it;
// the first to signal hands on every segment that is next in the schedule and finished, again
// for each signal that came meanwhile, while the others go on parsing. So one thread at a time
// calls `deliver`, and no finished segment is left waiting. A worker takes a new segment only
// while fewer than `window` segments lie between it and the next to be handed on: when the
// hand-over is slower than the parse, the finished rows do not pile up.
struct SegmentDelivery {
  // Hands on the filled slot `i`; false stops the run (no later segment is taken or handed on).
  std::function<bool(size_t i)> deliver;
  size_t window = 1;
};

// Runs slots[i] = run(i) for every index i of `schedule` on `pool` (on the calling thread when
// the pool has one worker or there is one segment), taking them in schedule order. Returns
// false when `delivery` stopped the run. Rethrows the first exception of `run` or of
// `deliver`.
bool run_segment_jobs(ThreadPool& pool, std::span<const size_t> schedule, SegmentSlots& slots,
                      const std::function<Result<second_pass::SecondPassOutput>(size_t i)>& run,
                      const SegmentDelivery* delivery);

}  // namespace kestrix
