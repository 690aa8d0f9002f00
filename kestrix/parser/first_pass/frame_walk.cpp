#include "kestrix/parser/first_pass/frame_walk.h"

#include <algorithm>

#include "kestrix/parser/thread_pool.h"
#include "tessel/stream/reader/frame_header.h"

namespace kestrix::first_pass {
namespace {

constexpr uint64_t kFirstFrame = 16;
// Below this size the walk is not worth cutting up.
constexpr uint64_t kMinParallelBytes = uint64_t{8} << 20;
constexpr uint64_t kMinChunkBytes = uint64_t{2} << 20;
// The walk runs this far ahead of itself with prefetches of every cache line: frames are
// mostly small and back to back, so the headers to come lie in the lines fetched, and the
// walk is held up by the memory's bandwidth rather than its latency, header by header.
constexpr uint64_t kPrefetchAhead = 16384;
constexpr uint64_t kCacheLine = 64;
// Frame headers read in a row, each with a known command and its payload inside the data,
// before a place is taken as a chunk's first frame.
constexpr int kPlausibleRun = 16;

bool is_skipped_command(uint32_t command) {
  return command == tessel::stream::kDemPacket || command == tessel::stream::kDemAnimationData;
}

enum class StepKind : uint8_t { Whole, Cut, End, Unknown };

struct Step {
  StepKind kind = StepKind::End;
  tessel::stream::FrameHeader header;
  uint32_t header_length = 0;
  uint64_t next = 0;
};

// One frame header at `position`, read as the first pass reads it: the data may end before
// or inside it (End), its command may be unknown (Unknown), its payload may run past the end
// of the data (Cut: the frame counts, and the walk ends after it).
Step step_at(std::span<const uint8_t> data, uint64_t position) {
  Step s;
  if (position + 3 > data.size()) return s;
  size_t length = 0;
  const auto header = tessel::stream::read_frame_header(data.subspan(position), length);
  if (!header) return s;
  s.header = *header;
  if (!header->known_command()) {
    s.kind = StepKind::Unknown;
    return s;
  }
  s.header_length = static_cast<uint32_t>(length);
  s.next = position + length + header->size;
  s.kind = s.next > data.size() ? StepKind::Cut : StepKind::Whole;
  return s;
}

WalkedFrame listed(uint64_t start, uint64_t ordinal, const Step& s) {
  WalkedFrame f;
  f.start = start;
  f.ordinal = ordinal;
  f.header_length = s.header_length;
  f.command = s.header.command;
  f.size = s.header.size;
  f.compressed = s.header.compressed;
  return f;
}

// One chunk's walk: the frames it met from its first frame while their starts lay below the
// chunk's end.
struct ChunkWalk {
  bool walked = false;          // a first frame was found
  std::vector<uint64_t> starts;  // every frame start met (not kept for the first chunk)
  std::vector<WalkedFrame> frames;  // ordinal = position among the frames met
  uint64_t count = 0;
  bool ended = false;
  WalkEnd end = WalkEnd::EndOfData;
  uint32_t unknown_command = 0;
  std::optional<uint32_t> cut_command;
  uint64_t next = 0;  // when not ended: the first frame start at or past the chunk's end
};

// Prefetches the lines from `position` (or from where it stopped before) to kPrefetchAhead
// past it, not past the end of the data.
struct Prefetcher {
  std::span<const uint8_t> data;
  uint64_t next = 0;

  void ahead_of(uint64_t position) {
    if (next < position) next = position & ~(kCacheLine - 1);
    const uint64_t until = std::min<uint64_t>(position + kPrefetchAhead, data.size());
    for (; next < until; next += kCacheLine) __builtin_prefetch(data.data() + next);
  }
};

void walk_chunk(std::span<const uint8_t> data, uint64_t position, uint64_t until, bool keep_starts, ChunkWalk& w) {
  w.walked = true;
  Prefetcher prefetch{data};
  for (;;) {
    prefetch.ahead_of(position);
    if (position >= until) {
      w.next = position;
      return;
    }
    const Step s = step_at(data, position);
    if (s.kind == StepKind::End || s.kind == StepKind::Unknown) {
      w.ended = true;
      w.end = s.kind == StepKind::End ? WalkEnd::EndOfData : WalkEnd::UnknownCommand;
      w.unknown_command = s.header.command;
      return;
    }
    if (keep_starts) w.starts.push_back(position);
    if (s.kind == StepKind::Cut) {
      w.count += 1;
      w.ended = true;
      w.cut_command = s.header.command;
      return;
    }
    if (!is_skipped_command(s.header.command)) w.frames.push_back(listed(position, w.count, s));
    w.count += 1;
    position = s.next;
  }
}

// Whether a run of frame headers starts at `position`: kPlausibleRun whole frames with a
// known one-byte command word, or fewer that end exactly at the end of the data.
bool plausible_frames_at(std::span<const uint8_t> data, uint64_t position) {
  for (int i = 0; i < kPlausibleRun; ++i) {
    if (position == data.size()) return i > 0;
    const uint8_t first = data[position];
    if (!(first <= tessel::stream::kMaxDemoCommand ||
          (first >= tessel::stream::kCompressedFlag &&
           first <= (tessel::stream::kCompressedFlag | tessel::stream::kMaxDemoCommand))))
      return false;
    const Step s = step_at(data, position);
    if (s.kind != StepKind::Whole) return false;
    position = s.next;
  }
  return true;
}

std::optional<uint64_t> first_plausible_frame(std::span<const uint8_t> data, uint64_t from, uint64_t until) {
  for (uint64_t p = from; p < until; ++p)
    if (plausible_frames_at(data, p)) return p;
  return std::nullopt;
}

// Takes the chunk's frames from its `skip`-th frame on into `out`.
void adopt(ChunkWalk& chunk, uint64_t skip, FrameWalk& out) {
  auto first = std::lower_bound(chunk.frames.begin(), chunk.frames.end(), skip,
                                [](const WalkedFrame& f, uint64_t ordinal) { return f.ordinal < ordinal; });
  for (auto it = first; it != chunk.frames.end(); ++it) {
    it->ordinal = out.frame_count + (it->ordinal - skip);
    out.frames.push_back(std::move(*it));
  }
  out.frame_count += chunk.count - skip;
}

// True when the walk ends before the step: at the data's end, or at an unknown command.
bool ends_before(const Step& s, FrameWalk& out) {
  if (s.kind == StepKind::End) return true;
  if (s.kind != StepKind::Unknown) return false;
  out.end = WalkEnd::UnknownCommand;
  out.unknown_command = s.header.command;
  return true;
}

// Counts the step's frame, listing it when it is whole and kept; true when the walk ends at it
// (a cut last frame).
bool take_step(uint64_t position, const Step& s, FrameWalk& out) {
  if (s.kind == StepKind::Whole && !is_skipped_command(s.header.command))
    out.frames.push_back(listed(position, out.frame_count, s));
  out.frame_count += 1;
  if (s.kind != StepKind::Cut) return false;
  out.cut_command = s.header.command;
  return true;
}

// Joins the chunks' walks along the true chain of frames from `from` (see the header).
FrameWalk join(std::span<const uint8_t> data, uint64_t from, std::vector<ChunkWalk>& chunks,
               const std::vector<uint64_t>& bounds) {
  FrameWalk out;
  uint64_t position = from;
  size_t k = 0;
  for (;;) {
    while (k < chunks.size() && position >= bounds[k + 1]) ++k;
    if (k < chunks.size() && chunks[k].walked) {
      ChunkWalk& chunk = chunks[k];
      std::optional<uint64_t> skip;
      if (k == 0) {
        skip = 0;  // walked from the first frame: the true chain itself
      } else {
        auto it = std::lower_bound(chunk.starts.begin(), chunk.starts.end(), position);
        if (it != chunk.starts.end() && *it == position) skip = static_cast<uint64_t>(it - chunk.starts.begin());
      }
      if (skip) {
        adopt(chunk, *skip, out);
        if (chunk.ended) {
          out.end = chunk.end;
          out.unknown_command = chunk.unknown_command;
          out.cut_command = chunk.cut_command;
          return out;
        }
        position = chunk.next;
        ++k;
        continue;
      }
    }
    // Not on a chunk's walk (yet): one frame along the true chain.
    const Step s = step_at(data, position);
    if (ends_before(s, out) || take_step(position, s, out)) return out;
    position = s.next;
  }
}

size_t chunk_count(std::span<const uint8_t> data, uint64_t from, ThreadPool* pool, const FrameWalkOptions& options) {
  if (data.size() <= from) return 1;
  if (options.chunks != 0) return std::min<uint64_t>(options.chunks, data.size() - from);
  if (pool == nullptr || data.size() - from < kMinParallelBytes) return 1;
  return std::max<size_t>(1, std::min<size_t>(4 * pool->worker_count(), (data.size() - from) / kMinChunkBytes));
}

}  // namespace

FrameWalk walk_frames(std::span<const uint8_t> data, ThreadPool* pool, const FrameWalkOptions& options) {
  const uint64_t from = std::max<uint64_t>(options.from, kFirstFrame);
  const size_t n = chunk_count(data, from, pool, options);
  std::vector<uint64_t> bounds(n + 1);
  const uint64_t span = data.size() > from ? data.size() - from : 0;
  for (size_t k = 0; k <= n; ++k) bounds[k] = from + span * k / n;
  bounds[n] = std::max<uint64_t>(bounds[n], from + 1);
  std::vector<ChunkWalk> chunks(n);

  auto walk_one = [&](size_t k) {
    ChunkWalk& chunk = chunks[k];
    if (k == 0) {
      walk_chunk(data, from, bounds[1], false, chunk);
    } else if (const auto start = first_plausible_frame(data, bounds[k], bounds[k + 1])) {
      walk_chunk(data, *start, bounds[k + 1], true, chunk);
    }
    if (options.prepare) options.prepare(chunk.frames);
  };
  // Task 0 is the work beside the walk, when there is any.
  const size_t first = options.alongside ? 0 : 1;
  auto run = [&](size_t task) {
    if (task == 0) {
      options.alongside();
    } else {
      walk_one(task - 1);
    }
  };
  if (pool != nullptr && n + 1 - first > 1) {
    pool->parallel_for(n + 1 - first, 1, [&](size_t begin, size_t end) {
      for (size_t t = begin; t < end; ++t) run(t + first);
    });
  } else {
    for (size_t t = first; t <= n; ++t) run(t);
  }
  return join(data, from, chunks, bounds);
}

FrameWalk walk_signon_frames(std::span<const uint8_t> data, uint64_t limit) {
  FrameWalk out;
  uint64_t position = kFirstFrame;
  for (;;) {
    const Step s = step_at(data, position);
    if (ends_before(s, out)) return out;
    if (position >= limit || s.header.command == tessel::stream::kDemPacket ||
        s.header.command == tessel::stream::kDemFullPacket) {
      out.resume_at = position;
      return out;
    }
    if (take_step(position, s, out)) return out;
    position = s.next;
    if (s.header.command == tessel::stream::kDemClassInfo) {
      out.resume_at = position;
      return out;
    }
  }
}

void append_walk(FrameWalk& walk, FrameWalk rest) {
  walk.frames.reserve(walk.frames.size() + rest.frames.size());
  for (WalkedFrame& f : rest.frames) {
    f.ordinal += walk.frame_count;
    walk.frames.push_back(std::move(f));
  }
  walk.frame_count += rest.frame_count;
  walk.end = rest.end;
  walk.unknown_command = rest.unknown_command;
  walk.cut_command = rest.cut_command;
  walk.resume_at = rest.resume_at;
}

}  // namespace kestrix::first_pass
