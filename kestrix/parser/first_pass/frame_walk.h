// The first pass's walk over the frames of a demo: from the first frame at byte 16, header
// by header, to the end of the data or to a frame with an unknown command. Packet and
// animation frames are only stepped over; every other frame is listed with its place.
//
// On a pool the walk runs in pieces: the data is cut into chunks, the first walked from
// byte 16, every other one from the first place in it where a run of frame headers reads
// plausibly. Such a start is a guess; the pieces are joined in file order, and where a
// chunk's guess is not on the true chain of frames the join walks on from the true frame
// until it meets a frame the chunk walked (from there both walks are the same) or leaves the
// chunk. The result is always the walk a single pass from byte 16 makes.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <vector>

namespace kestrix {
class ThreadPool;
}

namespace kestrix::first_pass {

// What the first pass works out for a frame ahead of its in-order pass (parser.h).
struct PreparedFrame;

// A frame other than a packet (7) or animation-data (16) frame, whose payload lies wholly
// in the data.
struct WalkedFrame {
  uint64_t start = 0;      // offset of the command varint
  uint64_t ordinal = 0;    // frame headers read before this one (every command counted)
  uint32_t header_length = 0;
  uint32_t command = 0;    // 0..19, compression bit cleared
  uint32_t size = 0;
  bool compressed = false;

  uint64_t payload_offset() const { return start + header_length; }
  // Work done on the frame while the walk ran (see FrameWalkOptions::prepare); null when
  // none was.
  std::shared_ptr<PreparedFrame> prepared;
};

enum class WalkEnd : uint8_t {
  EndOfData,       // the data ends before, inside or within the payload of the next frame
  UnknownCommand,  // a frame header names a command above 19
};

struct FrameWalk {
  std::vector<WalkedFrame> frames;  // in file order
  uint64_t frame_count = 0;         // frame headers read with a known command, a cut last frame included
  WalkEnd end = WalkEnd::EndOfData;
  uint32_t unknown_command = 0;     // with WalkEnd::UnknownCommand
  // The command of the last frame when its payload runs past the end of the data (counted,
  // not listed).
  std::optional<uint32_t> cut_command;
  // Set when the walk stopped before the end (walk_signon_frames): where the rest begins.
  std::optional<uint64_t> resume_at;
};

struct FrameWalkOptions {
  // A frame start of the true chain (byte 16, or a walk's resume_at) where the walk begins;
  // ordinals count from it.
  uint64_t from = 16;
  // Chunks the data is cut into on a pool; 0 chooses from the pool's size and the data's.
  size_t chunks = 0;
  // Called once per chunk, on the thread that walked it, with the chunk's listed frames in
  // file order, before the join; it may set their `prepared`. A chunk whose first frame was a
  // guess may hand over frames off the true chain: only the frames the join takes keep what
  // was prepared, so the work must depend on the frame alone. Frames the join walks itself
  // are not prepared.
  std::function<void(std::span<WalkedFrame> frames)> prepare;
  // Runs on the pool beside the chunks' walks (before the walk without a pool).
  std::function<void()> alongside;
};

// The walk over `data` (whose first 16 bytes are the file's stamp and header) from
// options.from to the end. Without a pool (or for small data) it runs on the calling thread
// in one piece.
FrameWalk walk_frames(std::span<const uint8_t> data, ThreadPool* pool, const FrameWalkOptions& options = {});

// The walk from byte 16 through the demo's signon part: it stops after the first class-info
// frame, or before the first packet or full-packet frame or the first frame starting at or
// past `limit`, and says in resume_at where the rest begins (unless the data ended first).
FrameWalk walk_signon_frames(std::span<const uint8_t> data, uint64_t limit);

// Continues `walk` (stopped at its resume_at) with `rest`, the walk from there: the frames follow
// with their ordinals counted on, and the end is the rest's.
void append_walk(FrameWalk& walk, FrameWalk rest);

}  // namespace kestrix::first_pass
