// Bit reader over a borrowed byte sequence (frame payloads, packet messages, entity deltas).
// Bits are read least significant first; reads past the end yield zero bits and set a sticky flag.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tessel::stream {

// Error convention: no read returns a Result. A read that needs bits past the end of the data
// gets zero bits for them and sets overflowed(), which stays set until the next seek/reset.
// Callers (message loops, field-path and field reading) check ok() once per unit of work and
// turn a failure into a ParserError. Formats that bound a value (the 512-byte C string, the
// 10-byte var-u64) also set the flag when the bound is broken. Only clear_overflow() resets it.
//
// Lifetime: the reader borrows `data`; it must outlive the reader and every view returned by
// read_bytes_view(). The view of read_cstring_view() lives until the next read_cstring*.
class SliceReader {
 public:
  static constexpr size_t kMaxCStringBytes = 512;
  static constexpr uint32_t kMaxVarU64Bytes = 10;

  SliceReader() = default;
  explicit SliceReader(std::span<const uint8_t> data)
      : begin_(data.data()), cur_(data.data()), end_(data.data() + data.size()) {}
  SliceReader(const uint8_t* data, size_t size) : SliceReader(std::span<const uint8_t>(data, size)) {}
  // The reader borrows its bytes: reading a temporary vector would dangle.
  explicit SliceReader(std::vector<uint8_t>&&) = delete;

  // --- state ---
  bool ok() const { return !overflowed_; }
  bool overflowed() const { return overflowed_; }
  // Marks the stream as malformed; used by decoders layered on top (e.g. field-path ops).
  void set_overflowed() { overflowed_ = true; }
  // Bits not yet consumed (whole unread bytes plus the bits in the lookahead).
  uint64_t bits_remaining() const { return static_cast<uint64_t>(end_ - cur_) * 8 + count_; }
  // The read position as plain values, for a hot loop that keeps them in registers and
  // hands them back before calling anything that takes the reader (see FieldReader).
  struct Window {
    const uint8_t* cur;
    const uint8_t* end;
    uint64_t bits;
    uint32_t count;
    // With 8 or more bytes left: branch-free, the bits above `count` that come from the 8th
    // byte are exactly the next data bits, so OR-ing them in again later changes nothing.
    bool refill_word() {
      if (end - cur < 8) return false;
      uint64_t word;
      std::memcpy(&word, cur, 8);
      bits |= word << count;
      cur += (63 - count) >> 3;
      count |= 56;
      return true;
    }
  };
  Window window() const { return {cur_, end_, bits_, count_}; }
  void set_window(const Window& w) {
    cur_ = w.cur;
    bits_ = w.bits;
    count_ = w.count;
  }
  // Bits already in the lookahead: a read of at most this many bits touches no byte.
  uint32_t buffered_bits() const { return count_; }
  // Bits consumed since the start of the data (saturates at the end).
  uint64_t bit_position() const { return size_bytes() * 8 - bits_remaining(); }
  size_t size_bytes() const { return static_cast<size_t>(end_ - begin_); }
  std::span<const uint8_t> data() const { return {begin_, size_bytes()}; }
  // Byte offset of the last seek (0 at creation).
  size_t seek_offset() const { return offset_; }

  void clear_overflow() { overflowed_ = false; }

  // Continues reading at data[byte_offset] with an empty lookahead (the flag is kept).
  // An offset past the end positions the reader at the end and sets overflowed().
  void seek(size_t byte_offset);
  // Continues reading at the given bit of the data (used to resume after a bit range).
  void seek_bit(uint64_t bit_offset);

  // --- bit reads ---
  // The next n bits (0..64) as an unsigned value, first bit read in bit 0.
  [[gnu::always_inline]] uint64_t read_bits(uint32_t n) {
    if (n > count_) [[unlikely]] {
      if (n > 56 || end_ - cur_ < 8) return read_bits_slow(n);
      refill_word();
    }
    const uint64_t v = bits_ & low_mask(n);
    bits_ >>= n;  // n <= count_ <= 63
    count_ -= n;
    return v;
  }
  [[gnu::always_inline]] bool read_bool() {
    if (count_ == 0) [[unlikely]] return read_bits_slow(1) != 0;
    const bool v = (bits_ & 1) != 0;
    bits_ >>= 1;
    --count_;
    return v;
  }
  // Next n (0..56) bits without consuming them; zero-padded past the end, no flag.
  uint64_t peek_bits(uint32_t n) {
    if (n > count_) [[unlikely]] {
      if (end_ - cur_ >= 8) refill_word();
      else refill();
    }
    return bits_ & low_mask(n);
  }
  // Consumes n bits (any count); past the end sets the flag.
  void skip_bits(uint64_t n) {
    if (n < count_) [[likely]] {  // n < count_ <= 63: the shift is defined
      bits_ >>= n;
      count_ -= static_cast<uint32_t>(n);
      return;
    }
    skip_bits_slow(n);
  }

  // Inline: the entity loops read most of their values through it.
  [[gnu::always_inline]] uint32_t read_var_u32() {
    uint32_t result = 0;
    for (uint32_t i = 0; i < 5; ++i) {
      const uint32_t byte = static_cast<uint32_t>(read_bits(8));
      result |= (byte & 0x7Fu) << (7 * i);  // 5th byte: bits beyond 32 drop out
      if ((byte & 0x80u) == 0) break;
    }
    return result;
  }
  [[gnu::always_inline]] int32_t read_var_i32() {
    const uint32_t v = read_var_u32();
    return static_cast<int32_t>((v >> 1) ^ (0u - (v & 1u)));
  }
  // Up to 10 bytes; a number past 64 bits sets the flag.
  uint64_t read_var_u64() {
    uint64_t value;
    (void)read_var_u64_checked(value);
    return value;
  }
  // The same, false when the number does not fit 64 bits (an 11th byte, or a 10th above 1):
  // it is then read up to its 10th byte and the flag is set.
  bool read_var_u64_checked(uint64_t& value);
  // ubitvar: 6-bit head, then 0/4/8/28 more bits.
  uint32_t read_ubit_var() {
    const uint32_t head = static_cast<uint32_t>(read_bits(6));
    static constexpr uint8_t kExtra[4] = {0, 4, 8, 28};
    const uint32_t extra = kExtra[head >> 4];
    return (head & 15u) | (static_cast<uint32_t>(read_bits(extra)) << 4);
  }
  // Field-path ubitvar: prefix 1/01/001/0001/0000, then 2/4/10/17/31 value bits.
  uint32_t read_ubit_var_fp() {
    if (read_bool()) return static_cast<uint32_t>(read_bits(2));
    if (read_bool()) return static_cast<uint32_t>(read_bits(4));
    if (read_bool()) return static_cast<uint32_t>(read_bits(10));
    if (read_bool()) return static_cast<uint32_t>(read_bits(17));
    return static_cast<uint32_t>(read_bits(31));
  }

  // --- byte reads ---
  // n whole bytes. With fewer than n whole bytes left: sets the flag, returns an empty vector
  // and consumes nothing (no allocation sized by an untrusted n).
  std::vector<uint8_t> read_bytes(uint32_t n);
  // As read_bytes, into `out` (replaced; capacity reused). Returns false on the short case.
  bool read_bytes_into(uint32_t n, std::vector<uint8_t>& out);
  // out.size() bytes into `out`; with fewer whole bytes left: flag set, false, nothing read.
  bool read_bytes_into(std::span<uint8_t> out);
  // n bytes as a view into the data when the stream is byte-aligned; otherwise, or when too
  // few bytes remain, an empty span (flag set only in the short case; check is_byte_aligned()).
  std::span<const uint8_t> read_bytes_view(uint32_t n);
  bool is_byte_aligned() const { return (count_ & 7u) == 0; }
  // ceil(n/8) bytes: n/8 whole bytes as read_bytes, then n%8 bits as a last byte.
  // Too few whole bytes: flag set, empty result, nothing consumed.
  std::vector<uint8_t> read_bits_as_bytes(uint32_t n);

  // Zero-terminated string of at most 512 bytes, decoded lossily as UTF-8 (U+FFFD for
  // invalid sequences). More than 512 bytes before the zero: flag set, the 512 bytes kept.
  std::string read_cstring();
  // Raw bytes of the next C string (not UTF-8 checked), valid until the next read_cstring*.
  std::string_view read_cstring_view();

  // Normal vector: has_x, has_y, signed 11-bit components, z sign; z from x and y.
  std::array<float, 3> read_normal_vec3();
  // World coordinate: has_int, has_frac, sign, 14-bit integer part, 5-bit fraction.
  float read_coordinate();

 private:
  static uint64_t low_mask(uint32_t n) { return n >= 64 ? ~uint64_t{0} : (uint64_t{1} << n) - 1; }
  void refill();
  // The refill with 8 or more bytes left (the caller checks): the window's branch-free one.
  void refill_word() {
    Window w = window();
    (void)w.refill_word();
    set_window(w);
  }
  uint64_t read_bits_slow(uint32_t n);
  void skip_bits_slow(uint64_t n);
  std::span<const uint8_t> take_aligned(size_t n);
  // n bytes off a byte boundary (n whole bytes remain): the one unaligned byte copy.
  void copy_unaligned(uint8_t* dst, size_t n);

  const uint8_t* begin_ = nullptr;
  const uint8_t* cur_ = nullptr;  // next byte not yet moved into the lookahead
  const uint8_t* end_ = nullptr;
  uint64_t bits_ = 0;             // lookahead, oldest bit in bit 0; bits above count_ may hold
                                  // copies of the next data bits (never anything else)
  uint32_t count_ = 0;            // valid bits in the lookahead (0..63)
  bool overflowed_ = false;
  size_t offset_ = 0;
  // Scratch for unaligned C strings; left uninitialised so building a reader costs nothing.
  std::array<unsigned char, kMaxCStringBytes> string_buffer_;
};

inline float SliceReader::read_coordinate() {
  // One look at the at most 22 bits (has_int, has_frac, sign, 14 integer, 5 fraction bits)
  // instead of five reads. Past the end the look yields zeros, exactly what the reads would
  // have returned, and the final consume sets the flag as they would have.
  const uint64_t b = peek_bits(22);
  const bool has_int = (b & 1) != 0;
  const bool has_frac = (b & 2) != 0;
  if (!has_int && !has_frac) {
    (void)read_bits(2);
    return 0.0f;
  }
  const bool negative = (b & 4) != 0;
  uint32_t used = 3;
  uint32_t i = 0, f = 0;
  if (has_int) {
    i = static_cast<uint32_t>((b >> used) & 0x3FFF) + 1;
    used += 14;
  }
  if (has_frac) {
    f = static_cast<uint32_t>((b >> used) & 0x1F);
    used += 5;
  }
  (void)read_bits(used);
  float v = static_cast<float>(i) + static_cast<float>(f) * 0.03125f;
  if (negative) v = -v;
  return v;
}

}  // namespace tessel::stream
