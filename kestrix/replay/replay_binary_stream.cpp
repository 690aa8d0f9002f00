/*
 * Turns one round of a replay parquet file into the bytes of a "CS2RPL01" stream. Gathering opens
 * the round, collects its rows and string table, and only then builds the metadata, which needs
 * both. The ReplayStream constructor fixes the head and the row order; sizing and laying out then
 * walk the same column list in write_columns with two different visitors, so the computed size and
 * the written bytes agree as long as both visitors pad alike.
 */
#include "kestrix/replay/replay_binary_stream.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "kestrix/replay/replay_metadata_json.h"
#include "kestrix/replay/replay_round_source.h"
#include "kestrix/replay/replay_stream_primitives.h"

namespace kestrix::replay {

namespace {

// Ticks and columns are copied with memcpy and no byte swapping, so a big-endian host would write
// another format.
static_assert(std::endian::native == std::endian::little, "the stream's columns are the host's little-endian arrays");

// `bytes` must not point into `out`, since the resize may move its storage. The size test keeps a
// null pointer of an empty view away from memcpy.
void push_bytes(std::vector<uint8_t>& out, const void* bytes, size_t size) {
  const size_t at = out.size();
  out.resize(at + size);
  if (size != 0) std::memcpy(out.data() + at, bytes, size);
}

// Writes the per-row columns after the head: each column directly after the previous one,
// zero bytes before it up to a multiple of its element size.
class StreamColumnWriter {
 public:
  // Keeps a reference to `order`, which must outlive the writer.
  StreamColumnWriter(std::span<uint8_t> out, size_t at, const std::vector<size_t>& order)
      : out_(out), at_(at), order_(order) {}

  template <typename T>
  void column(const ReplayStreamColumn<T>& values) {
    // Rounds up to a multiple of the element size: 4-byte values due at 18 start at 20.
    const size_t start = (at_ + sizeof(T) - 1) / sizeof(T) * sizeof(T);
    std::memset(out_.data() + at_, 0, start - at_);
    uint8_t* p = out_.data() + start;
    if (order_.empty()) {
      if (!values.empty()) std::memcpy(p, values.data(), values.size() * sizeof(T));
    } else {
      // Slot k takes row order_[k]. The padding is relative to the start of the buffer, not to
      // memory, hence memcpy and no typed store.
      for (size_t k = 0; k < order_.size(); ++k) std::memcpy(p + k * sizeof(T), &values[order_[k]], sizeof(T));
    }
    at_ = start + values.size() * sizeof(T);
  }
  size_t end() const { return at_; }

 private:
  std::span<uint8_t> out_;
  size_t at_;
  const std::vector<size_t>& order_;
};

// Every per-row column, in stream order.
template <typename Writer>
void write_columns(Writer& w, const ReplayStreamRows& r) {
  // This order is the format. The 8-byte column comes first, right after a head padded to 8.
  w.column(r.steamid);
  w.column(r.name_id);
  w.column(r.team_num);
  w.column(r.flags);
  w.column(r.health);
  w.column(r.armor);
  w.column(r.balance);
  w.column(r.equipment_value);
  w.column(r.x);
  w.column(r.y);
  w.column(r.z);
  w.column(r.yaw);
  w.column(r.flash_duration);
  w.column(r.inventory_id);
  w.column(r.active_weapon_id);
  w.column(r.active_weapon_name_id);
  w.column(r.player_color_id);
}

// The size the columns take from `at` on, padding included.
struct ColumnSizer {
  size_t at;
  template <typename T>
  void column(const ReplayStreamColumn<T>& values) {
    // Must round exactly as StreamColumnWriter::column does, or lay_out would miss the buffer's
    // end.
    at = (at + sizeof(T) - 1) / sizeof(T) * sizeof(T) + values.size() * sizeof(T);
  }
};

}  // namespace

ReplayStream::ReplayStream(std::span<const int32_t> sample_ticks, ReplayStreamRows rows, std::string_view metadata)
    : rows_(std::move(rows)) {
  const size_t frames = sample_ticks.size();
  const size_t count = rows_.size();
  // offsets[f] = rows of the frames before f; the rows go to their frame in file order.
  std::vector<size_t> offsets(frames + 1, 0);
  // Counts rows per frame one slot late, then sums. Frames 1, 0, 1 with two ticks give offsets 0,
  // 1, 3 and the order 1, 0, 2. Each frame number must be below the tick count.
  for (uint32_t f : rows_.frame) ++offsets[f + 1];
  for (size_t f = 0; f < frames; ++f) offsets[f + 1] += offsets[f];
  if (!std::is_sorted(rows_.frame.begin(), rows_.frame.end())) {
    order_.resize(count);
    // One write cursor per frame; taking rows in file order keeps that order within a frame.
    std::vector<size_t> next(offsets.begin(), offsets.end() - 1);
    for (size_t r = 0; r < count; ++r) order_[next[rows_.frame[r]]++] = r;
  }
  // The last 16 cover the extra offset (4) and both paddings (at most 3 and 7).
  head_.reserve(16 + metadata.size() + 8 * frames + 16);
  push_bytes(head_, "CS2RPL01", 8);
  push_u16_le(head_, 1);
  push_u16_le(head_, 0);
  // The length excludes the padding that follows, so a reader must round up itself.
  push_u32_le(head_, static_cast<uint32_t>(metadata.size()));
  push_bytes(head_, metadata.data(), metadata.size());
  pad_to_alignment(head_, 4);
  push_bytes(head_, sample_ticks.data(), frames * sizeof(int32_t));
  for (size_t offset : offsets) push_u32_le(head_, static_cast<uint32_t>(offset));
  pad_to_alignment(head_, 8);
}

size_t ReplayStream::size() const {
  ColumnSizer sizer{head_.size()};
  write_columns(sizer, rows_);
  return sizer.at;
}

void ReplayStream::lay_out(std::span<uint8_t> out) const {
  std::memcpy(out.data(), head_.data(), head_.size());
  StreamColumnWriter writer(out, head_.size(), order_);
  write_columns(writer, rows_);
}

std::vector<uint8_t> ReplayStream::bytes() const {
  std::vector<uint8_t> out(size());
  lay_out(out);
  return out;
}

parquet::Result<ReplayStream, std::string> gather_replay_binary_stream(const std::string& parquet_path,
                                                                      uint64_t row_group,
                                                                      std::span<const int32_t> sample_ticks,
                                                                      std::string_view metadata_json) {
  // Checked before the file is opened, so this text wins over an open failure.
  if (sample_ticks.empty()) return std::string("sample_ticks must not be empty");
  ReplayResult<std::unique_ptr<ReplayRoundSource>> source =
      open_replay_round(parquet_path, row_group, ReplayErrorType::DemoParserException);
  if (!source) return std::move(source).error().message;
  parquet::Result<ReplayStreamGather, std::string> gathered = gather_replay_stream(*(*source)->group, sample_ticks);
  if (!gathered) return std::move(gathered).error();
  ReplayResult<std::string> metadata =
      build_replay_metadata(metadata_json, sample_ticks.size(), gathered->rows.size(), gathered->strings.texts());
  if (!metadata) return std::move(metadata).error().message;
  // The rows are moved only here, after their count went into the metadata.
  return ReplayStream(sample_ticks, std::move(gathered->rows), *metadata);
}

parquet::Result<std::vector<uint8_t>, std::string> build_replay_binary_stream(const std::string& parquet_path,
                                                                             uint64_t row_group,
                                                                             std::span<const int32_t> sample_ticks,
                                                                             std::string_view metadata_json) {
  parquet::Result<ReplayStream, std::string> stream =
      gather_replay_binary_stream(parquet_path, row_group, sample_ticks, metadata_json);
  if (!stream) return std::move(stream).error();
  return stream->bytes();
}

}  // namespace kestrix::replay
