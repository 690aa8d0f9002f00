// Huffman-coded field-path operations: the 40 ops, their fixed code, reading one op, applying
// it to a path, and the encoder half (write_op, write_transition) used when rewriting deltas.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <utility>

#include "tessel/error.h"
#include "tessel/stream/field_path/field_op.h"
#include "tessel/stream/field_path/field_path.h"
#include "tessel/stream/reader/slice_reader.h"
#include "tessel/stream/writer/bitstream_writer.h"

namespace tessel::stream {

// The Huffman tree and the 8-bit decode table of the ops, built once per process and shared
// by every copy (copying a codec copies one reference). Immutable.
class FieldPathCodec {
 public:
  struct Code {
    uint32_t bits = 0;   // bit d is the decision at depth d (root first in the stream)
    uint8_t length = 0;  // 1..17
  };
  struct DecodeEntry {
    uint8_t op = 0;      // for an empty entry: index of the second-level table
    uint8_t length = 0;  // 0: empty (the 8 bits start a code longer than 8)
  };
  // Codes of 9..17 bits are resolved by one more lookup on the following 9 bits.
  static constexpr size_t kSecondLevelTables = 3;
  using SecondLevel = std::array<DecodeEntry, 512>;
  struct Node {
    uint32_t weight = 0;
    int16_t left = -1;   // child node numbers; -1 for a leaf
    int16_t right = -1;
    uint8_t op = 0;      // leaf only
  };
  static constexpr size_t kNodeCount = 2 * kFieldOpCount - 1;  // 79; the root is node 78
  static constexpr size_t kRoot = kNodeCount - 1;

  // The shared default codec (FieldPathCodec::default of the format).
  FieldPathCodec();
  // Builds a fresh, unshared codec from the weight table (tests compare it with the default).
  static FieldPathCodec build();

  Code code(FieldOp op) const { return tables_->codes[static_cast<uint8_t>(op) % kFieldOpCount]; }
  const std::array<DecodeEntry, 256>& decode_table() const { return tables_->decode; }
  const std::array<SecondLevel, kSecondLevelTables>& second_level() const { return tables_->second; }
  const std::array<Node, kNodeCount>& nodes() const { return tables_->nodes; }

  struct Tables {
    std::array<Node, kNodeCount> nodes{};  // leaves 0..39 are the ops, inner nodes 40..78
    std::array<Code, kFieldOpCount> codes{};
    std::array<DecodeEntry, 256> decode{};
    std::array<SecondLevel, kSecondLevelTables> second{};
  };

 private:
  explicit FieldPathCodec(std::shared_ptr<const Tables> tables) : tables_(std::move(tables)) {}
  friend FieldOp read_op_slow(const FieldPathCodec& codec, SliceReader& reader);

  std::shared_ptr<const Tables> tables_;
};

// Codes longer than 8 bits (second-level table) and the last bits of the data (tree walk).
FieldOp read_op_slow(const FieldPathCodec& codec, SliceReader& reader);

// Reads one op code. Past the end of the data the missing bits read as zero and
// reader.overflowed() is set; the op returned then carries no meaning.
inline FieldOp read_op(const FieldPathCodec& codec, SliceReader& reader) {
  const uint64_t bits = reader.peek_bits(17);  // the longest code
  FieldPathCodec::DecodeEntry entry = codec.decode_table()[bits & 0xFF];
  if (entry.length == 0 && entry.op < FieldPathCodec::kSecondLevelTables) entry = codec.second_level()[entry.op][(bits >> 8) & 511];
  // Lengths are 1..17 and a refill leaves at least 56 bits buffered, so the whole code is in
  // the lookahead except in the data's last bytes (and an empty entry reads as length 0 - 1).
  if (static_cast<uint32_t>(entry.length) - 1u < reader.buffered_bits()) [[likely]] {
    reader.skip_bits(entry.length);
    return static_cast<FieldOp>(entry.op);
  }
  return read_op_slow(codec, reader);
}

// Writes the op's code. An op number outside 0..39 fails with IoError
// "field-path operation must exist in the Huffman tree" and writes nothing.
Status write_op(const FieldPathCodec& codec, BitstreamWriter& writer, FieldOp op);

// Writes the op and operands that turn `from` into `to` (DeltaEach, DeltaEachPlus1PushFpN,
// PopFpDeltaEach, or from the start path IncLast1..4 / IncLastFpPlus5 / IncLastUbvPushFpN).
// A path whose `last` exceeds 6 fails with IoError "field path has more than 7 components"
// and writes nothing.
Status write_transition(const FieldPathCodec& codec, BitstreamWriter& writer, const FieldPath& from,
                        const FieldPath& to);

}  // namespace tessel::stream
