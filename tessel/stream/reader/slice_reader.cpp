#include "tessel/stream/reader/slice_reader.h"

#include <algorithm>
#include <bit>
#include <cmath>

#include "tessel/text/utf8.h"

namespace tessel::stream {

static_assert(std::endian::native == std::endian::little, "word loads assume a little-endian host");

void SliceReader::refill() {
  if (end_ - cur_ >= 8) {
    refill_word();
    return;
  }
  while (count_ <= 56 && cur_ < end_) {
    bits_ |= static_cast<uint64_t>(*cur_++) << count_;
    count_ += 8;
  }
}

uint64_t SliceReader::read_bits_slow(uint32_t n) {
  if (n > 56) {
    const uint64_t lo = read_bits(32);
    const uint64_t hi = read_bits(n - 32);
    return lo | (hi << 32);
  }
  refill();
  if (n <= count_) return read_bits(n);
  // Past the end: the missing bits read as zero.
  const uint64_t v = bits_ & low_mask(count_);
  bits_ = 0;
  count_ = 0;
  overflowed_ = true;
  return v;
}

void SliceReader::skip_bits_slow(uint64_t n) {
  if (n <= count_) {
    bits_ = n >= 64 ? 0 : bits_ >> n;
    count_ -= static_cast<uint32_t>(n);
    return;
  }
  n -= count_;
  bits_ = 0;
  count_ = 0;
  const uint64_t bytes = n / 8;
  if (bytes > static_cast<uint64_t>(end_ - cur_)) {
    cur_ = end_;
    overflowed_ = true;
    return;
  }
  cur_ += bytes;
  if (n % 8 != 0) read_bits(static_cast<uint32_t>(n % 8));
}

void SliceReader::seek(size_t byte_offset) {
  bits_ = 0;
  count_ = 0;
  if (byte_offset > size_bytes()) {
    cur_ = end_;
    overflowed_ = true;
    offset_ = size_bytes();
    return;
  }
  cur_ = begin_ + byte_offset;
  offset_ = byte_offset;
}

void SliceReader::seek_bit(uint64_t bit_offset) {
  if (bit_offset > static_cast<uint64_t>(size_bytes()) * 8) {
    seek(size_bytes() + 1);  // positions at the end and flags
    return;
  }
  seek(static_cast<size_t>(bit_offset / 8));
  read_bits(static_cast<uint32_t>(bit_offset % 8));
}

bool SliceReader::read_var_u64_checked(uint64_t& value) {
  value = 0;
  for (uint32_t i = 0; i < kMaxVarU64Bytes; ++i) {
    const uint64_t byte = read_bits(8);
    value |= (byte & 0x7F) << (7 * i);
    if ((byte & 0x80) == 0) {
      // The 10th byte has room for the value's top bit only.
      if (i + 1 < kMaxVarU64Bytes || byte <= 1) return true;
      break;
    }
  }
  overflowed_ = true;  // an 11th byte would be needed, or bits past 64: not a 64-bit value
  return false;
}

std::span<const uint8_t> SliceReader::take_aligned(size_t n) {
  const uint8_t* p = cur_ - count_ / 8;  // the lookahead's bytes are the data right before cur_
  cur_ = p + n;
  bits_ = 0;
  count_ = 0;
  return {p, n};
}

bool SliceReader::read_bytes_into(uint32_t n, std::vector<uint8_t>& out) {
  if (n > bits_remaining() / 8) {
    out.clear();
    overflowed_ = true;
    return false;
  }
  if (is_byte_aligned()) {
    const std::span<const uint8_t> bytes = take_aligned(n);
    out.assign(bytes.begin(), bytes.end());
    return true;
  }
  // Every byte is overwritten: resizing the kept buffer without clearing it first zero-fills
  // only the part that grows.
  out.resize(n);
  copy_unaligned(out.data(), n);
  return true;
}

bool SliceReader::read_bytes_into(std::span<uint8_t> out) {
  const size_t n = out.size();
  if (n > bits_remaining() / 8) {
    overflowed_ = true;
    return false;
  }
  if (is_byte_aligned()) {
    const std::span<const uint8_t> bytes = take_aligned(n);
    std::copy(bytes.begin(), bytes.end(), out.begin());
    return true;
  }
  copy_unaligned(out.data(), n);
  return true;
}

void SliceReader::copy_unaligned(uint8_t* dst, size_t n) {
  // Each byte is two neighbouring data bytes shifted together, read straight from memory
  // rather than through the lookahead. `p` holds the next unread bit, `skip` of its bits are
  // consumed; n whole bytes follow it, so p[n] is the last byte read.
  const uint8_t* p = cur_ - (count_ + 7) / 8;
  const uint32_t skip = 8 - (count_ & 7u);
  size_t i = 0;
  // Eight bytes a step: data bytes i..i+7 shifted down, topped up from byte i+8.
  for (; i + 8 <= n; i += 8) {
    uint64_t word;
    std::memcpy(&word, p + i, 8);
    word = (word >> skip) | (static_cast<uint64_t>(p[i + 8]) << (64 - skip));
    std::memcpy(dst + i, &word, 8);
  }
  for (; i < n; ++i) dst[i] = static_cast<uint8_t>((p[i] >> skip) | (p[i + 1] << (8 - skip)));
  skip_bits(static_cast<uint64_t>(n) * 8);
}

std::vector<uint8_t> SliceReader::read_bytes(uint32_t n) {
  std::vector<uint8_t> out;
  read_bytes_into(n, out);
  return out;
}

std::span<const uint8_t> SliceReader::read_bytes_view(uint32_t n) {
  if (n > bits_remaining() / 8) {
    overflowed_ = true;
    return {};
  }
  if (!is_byte_aligned()) return {};
  return take_aligned(n);
}

std::vector<uint8_t> SliceReader::read_bits_as_bytes(uint32_t n) {
  std::vector<uint8_t> out;
  if (!read_bytes_into(n / 8, out)) return out;
  if (n % 8 != 0) out.push_back(static_cast<uint8_t>(read_bits(n % 8)));
  return out;
}

std::string_view SliceReader::read_cstring_view() {
  if (is_byte_aligned()) {
    // Scan the data in place: no per-byte bit reads and no copy.
    const uint8_t* p = cur_ - count_ / 8;
    const size_t avail = static_cast<size_t>(end_ - p);
    const size_t scan = std::min(avail, kMaxCStringBytes + 1);
    const void* zero = std::memchr(p, 0, scan);
    const char* text = reinterpret_cast<const char*>(p);
    if (zero != nullptr) {
      const size_t len = static_cast<size_t>(static_cast<const uint8_t*>(zero) - p);
      take_aligned(len + 1);
      return {text, len};
    }
    if (avail <= kMaxCStringBytes) {
      // The data ends first: the zero bits past the end end the string.
      take_aligned(avail);
      overflowed_ = true;
      return {text, avail};
    }
    take_aligned(kMaxCStringBytes);
    overflowed_ = true;  // no terminator within 512 bytes
    return {text, kMaxCStringBytes};
  }
  size_t len = 0;
  while (true) {
    const uint8_t byte = static_cast<uint8_t>(peek_bits(8));
    if (len == kMaxCStringBytes && (byte != 0 || bits_remaining() < 8)) {
      overflowed_ = true;
      break;
    }
    const uint8_t read = static_cast<uint8_t>(read_bits(8));
    if (read == 0) break;
    string_buffer_[len++] = read;
  }
  return {reinterpret_cast<const char*>(string_buffer_.data()), len};
}

std::string SliceReader::read_cstring() { return text::utf8_lossy(read_cstring_view()); }

std::array<float, 3> SliceReader::read_normal_vec3() {
  constexpr float kScale = 1.0f / 2047.0f;
  const bool has_x = read_bool();
  const bool has_y = read_bool();
  float x = 0.0f, y = 0.0f;
  if (has_x) {
    const bool negative = read_bool();
    x = static_cast<float>(read_bits(11)) * kScale;
    if (negative) x = -x;
  }
  if (has_y) {
    const bool negative = read_bool();
    y = static_cast<float>(read_bits(11)) * kScale;
    if (negative) y = -y;
  }
  const bool z_negative = read_bool();
  const float xx = x * x;
  const float yy = y * y;
  const float s = xx + yy;
  float z = s < 1.0f ? static_cast<float>(std::sqrt(1.0 - static_cast<double>(s))) : 0.0f;
  if (z_negative) z = -z;
  return {x, y, z};
}

}  // namespace tessel::stream
