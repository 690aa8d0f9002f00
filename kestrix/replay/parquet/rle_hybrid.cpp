#include "kestrix/replay/parquet/rle_hybrid.h"

#include <algorithm>

#include "tessel/proto/wire/wire_reader.h"
#include "tessel/stream/writer/bitstream_writer.h"
#include "tessel/stream/writer/var_int.h"

namespace kestrix::replay::parquet {

RleHybridDecoder::RleHybridDecoder(std::span<const uint8_t> data, int bit_width)
    : data_(data), bit_width_(bit_width) {
  if (bit_width < 0 || bit_width > kMaxHybridBitWidth) ok_ = false;
}

bool RleHybridDecoder::next_run() {
  if (!ok_ || pos_ >= data_.size()) return false;
  tessel::proto::wire::WireReader header(data_.subspan(pos_));
  const uint64_t h = header.read_varint();
  if (!header.ok()) return ok_ = false;
  pos_ += header.offset();
  const size_t remaining = data_.size() - pos_;
  if (h & 1) {
    // Packed: h >> 1 groups of 8 values. A last run cut short by the end of the data keeps
    // the values its bytes hold (some writers drop the padding).
    const uint64_t groups = h >> 1;
    const uint64_t bytes = bit_width_ == 0 ? 0 : std::min<uint64_t>(groups * bit_width_, remaining);
    left_ = bit_width_ == 0 ? groups * 8 : std::min<uint64_t>(groups * 8, bytes * 8 / bit_width_);
    is_packed_ = true;
    packed_ = tessel::stream::SliceReader(data_.subspan(pos_, static_cast<size_t>(bytes)));
    pos_ += static_cast<size_t>(bytes);
  } else {
    const size_t width = static_cast<size_t>((bit_width_ + 7) / 8);
    if (width > remaining) return ok_ = false;
    uint32_t v = 0;
    for (size_t i = 0; i < width; ++i) v |= static_cast<uint32_t>(data_[pos_ + i]) << (8 * i);
    if (bit_width_ < 32 && (v >> bit_width_) != 0) return ok_ = false;
    pos_ += width;
    left_ = h >> 1;
    is_packed_ = false;
    repeated_ = v;
  }
  return true;
}

size_t RleHybridDecoder::decode(std::span<uint32_t> out) {
  size_t done = 0;
  while (done < out.size()) {
    if (left_ == 0 && !next_run()) break;
    const size_t n = static_cast<size_t>(std::min<uint64_t>(left_, out.size() - done));
    if (is_packed_) {
      const auto width = static_cast<uint32_t>(bit_width_);
      for (size_t i = 0; i < n; ++i) out[done + i] = static_cast<uint32_t>(packed_.read_bits(width));
    } else {
      std::fill_n(out.begin() + static_cast<std::ptrdiff_t>(done), n, repeated_);
    }
    left_ -= n;
    done += n;
  }
  return done;
}

namespace {

size_t run_length(std::span<const uint32_t> values, size_t i) {
  size_t j = i + 1;
  while (j < values.size() && values[j] == values[i]) ++j;
  return j - i;
}

}  // namespace

void rle_hybrid_encode(std::span<const uint32_t> values, int bit_width, std::vector<uint8_t>& out) {
  const size_t n = values.size();
  const auto value_bytes = static_cast<size_t>((bit_width + 7) / 8);
  size_t i = 0;
  while (i < n) {
    const size_t run = run_length(values, i);
    if (run >= 8) {
      tessel::stream::write_var_u64_to_buf(out, static_cast<uint64_t>(run) << 1);
      for (size_t b = 0; b < value_bytes; ++b) out.push_back(static_cast<uint8_t>(values[i] >> (8 * b)));
      i += run;
      continue;
    }
    // Whole groups of 8 until a long repeat starts at a group boundary; the last group of
    // the data is padded with zeros.
    const size_t start = i;
    size_t groups = 0;
    while (i < n) {
      i = std::min(i + 8, n);
      ++groups;
      if (i < n && run_length(values, i) >= 8) break;
    }
    tessel::stream::write_var_u64_to_buf(out, (static_cast<uint64_t>(groups) << 1) | 1);
    tessel::stream::BitstreamWriter bits(out);
    const auto width = static_cast<uint32_t>(bit_width);
    for (size_t k = start; k < start + groups * 8; ++k) bits.write_bits(k < n ? values[k] : 0, width);
    bits.finish();
  }
}

}  // namespace kestrix::replay::parquet
