#include "kestrix/replay/parquet/rle_hybrid.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <utility>

#include "tessel/proto/wire/wire_reader.h"
#include "tessel/stream/writer/bitstream_writer.h"
#include "tessel/stream/writer/var_int.h"

namespace kestrix::replay::parquet {

namespace {

uint64_t load_le64(const uint8_t* p) {
  uint64_t v;
  std::memcpy(&v, p, 8);
  return v;
}

}  // namespace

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
    packed_ = data_.subspan(pos_, static_cast<size_t>(bytes));
    packed_bit_ = 0;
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

namespace {

// Whole groups of eight values of Width bits (a group is Width bytes), least significant bit
// first. Each value lies within the 8 bytes from the byte holding its first bit (Width up to
// 32, shifts up to 7); the offsets are constants, so a value takes a load, a shift and a mask.
template <int Width>
void unpack_groups(const uint8_t* in, size_t groups, uint32_t* out) {
  constexpr uint64_t kMask = (uint64_t{1} << Width) - 1;
  for (size_t g = 0; g < groups; ++g, in += Width, out += 8) {
    [&]<int... K>(std::integer_sequence<int, K...>) {
      ((out[K] = static_cast<uint32_t>((load_le64(in + K * Width / 8) >> (K * Width % 8)) & kMask)), ...);
    }(std::make_integer_sequence<int, 8>{});
  }
}

using GroupUnpacker = void (*)(const uint8_t*, size_t, uint32_t*);

template <int... W>
constexpr std::array<GroupUnpacker, sizeof...(W)> group_unpackers(std::integer_sequence<int, W...>) {
  return {&unpack_groups<W>...};
}

constexpr std::array<GroupUnpacker, kMaxHybridBitWidth + 1> kGroupUnpackers =
    group_unpackers(std::make_integer_sequence<int, kMaxHybridBitWidth + 1>{});

}  // namespace

// The value at `bit` of a packed run, its word put together byte by byte (the run's last
// bytes, where a whole 8-byte load would reach beyond them).
uint32_t RleHybridDecoder::packed_value(uint64_t bit) const {
  const auto first = static_cast<size_t>(bit >> 3);
  uint64_t word = 0;
  for (size_t k = 0; first + k < packed_.size() && k < 8; ++k) word |= uint64_t{packed_[first + k]} << (8 * k);
  return static_cast<uint32_t>((word >> (bit & 7)) & ((uint64_t{1} << bit_width_) - 1));
}

// A run's values never reach beyond its bytes. Whole groups that have 8 bytes to spare after
// their last value's first byte go through the unpacker of their width; values before the
// next group boundary and those near the end one by one.
void RleHybridDecoder::unpack(uint32_t* out, size_t n) {
  const auto width = static_cast<uint64_t>(bit_width_);
  const uint64_t group_bits = 8 * width;
  size_t i = 0;
  for (; i < n && group_bits != 0 && packed_bit_ % group_bits != 0; ++i, packed_bit_ += width) {
    out[i] = packed_value(packed_bit_);
  }
  const auto start = static_cast<size_t>(packed_bit_ >> 3);
  const size_t reach = 7 * static_cast<size_t>(width) / 8 + 8;  // bytes a group's loads touch
  if (width != 0 && packed_.size() >= start + reach) {
    const size_t groups = std::min<size_t>((n - i) / 8, (packed_.size() - start - reach) / width + 1);
    kGroupUnpackers[width](packed_.data() + start, groups, out + i);
    i += 8 * groups;
    packed_bit_ += group_bits * groups;
  }
  for (; i < n; ++i, packed_bit_ += width) out[i] = packed_value(packed_bit_);
}

size_t RleHybridDecoder::skip_run_of(uint32_t value, size_t n) {
  if (left_ == 0 && !next_run()) return 0;
  if (is_packed_ || repeated_ != value) return 0;
  const auto k = static_cast<size_t>(std::min<uint64_t>(left_, n));
  left_ -= k;
  return k;
}

size_t RleHybridDecoder::decode(std::span<uint32_t> out) {
  size_t done = 0;
  while (done < out.size()) {
    if (left_ == 0 && !next_run()) break;
    const size_t n = static_cast<size_t>(std::min<uint64_t>(left_, out.size() - done));
    if (is_packed_) {
      unpack(out.data() + done, n);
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
