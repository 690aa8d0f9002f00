#include "tessel/stream/field_path/field_path_codec.h"

namespace tessel::stream {

namespace {

std::shared_ptr<const FieldPathCodec::Tables> build_tables() {
  auto tables = std::make_shared<FieldPathCodec::Tables>();
  auto& nodes = tables->nodes;
  for (size_t k = 0; k < kFieldOpCount; ++k) {
    const uint32_t w = field_op_weight(static_cast<FieldOp>(k));
    nodes[k].weight = w == 0 ? 1 : w;
    nodes[k].op = static_cast<uint8_t>(k);
  }
  // The queue is tiny (at most 40 entries) and this runs once: a linear scan for the first
  // node (lowest weight, then highest number) is plenty.
  std::array<int16_t, kFieldOpCount> queue{};
  size_t queued = kFieldOpCount;
  for (size_t k = 0; k < kFieldOpCount; ++k) queue[k] = static_cast<int16_t>(k);
  auto pop_first = [&]() {
    size_t best = 0;
    for (size_t i = 1; i < queued; ++i) {
      const auto& a = nodes[queue[i]];
      const auto& b = nodes[queue[best]];
      if (a.weight < b.weight || (a.weight == b.weight && queue[i] > queue[best])) best = i;
    }
    const int16_t node = queue[best];
    queue[best] = queue[--queued];
    return node;
  };
  for (size_t next = kFieldOpCount; next < FieldPathCodec::kNodeCount; ++next) {
    const int16_t a = pop_first();
    const int16_t b = pop_first();
    nodes[next].left = a;
    nodes[next].right = b;
    nodes[next].weight = nodes[a].weight + nodes[b].weight;
    queue[queued++] = static_cast<int16_t>(next);
  }
  // Codes by a depth-first walk, left before right; bit d is the decision at depth d.
  struct Frame {
    int16_t node;
    uint32_t code;
    uint8_t depth;
  };
  std::array<Frame, FieldPathCodec::kNodeCount> stack{};
  size_t top = 0;
  stack[top++] = {static_cast<int16_t>(FieldPathCodec::kRoot), 0, 0};
  size_t second_used = 0;
  while (top > 0) {
    const Frame f = stack[--top];
    const auto& n = nodes[f.node];
    if (n.left < 0) {
      tables->codes[n.op] = {f.code, f.depth};
      if (f.depth <= 8) {
        for (uint32_t idx = 0; idx < 256; ++idx) {
          if ((idx & ((1u << f.depth) - 1)) == f.code) tables->decode[idx] = {n.op, f.depth};
        }
        continue;
      }
      // A long code: its first 8 bits name an empty first-level entry, which points at the
      // second-level table that resolves the remaining (depth - 8) bits.
      auto& first = tables->decode[f.code & 0xFF];
      if (first.op == 0) {
        if (second_used == FieldPathCodec::kSecondLevelTables) continue;  // left to the tree walk
        first.op = static_cast<uint8_t>(++second_used);  // 1-based while building
      }
      auto& table = tables->second[first.op - 1];
      const uint32_t rest = f.code >> 8;
      const uint32_t rest_len = f.depth - 8u;
      for (uint32_t idx = 0; idx < 512; ++idx) {
        if ((idx & ((1u << rest_len) - 1)) == rest) table[idx] = {n.op, f.depth};
      }
      continue;
    }
    stack[top++] = {n.right, f.code | (1u << f.depth), static_cast<uint8_t>(f.depth + 1)};
    stack[top++] = {n.left, f.code, static_cast<uint8_t>(f.depth + 1)};
  }
  for (auto& entry : tables->decode) {
    if (entry.length == 0) --entry.op;  // back to 0-based second-level indexes
  }
  return tables;
}

}  // namespace

FieldPathCodec::FieldPathCodec() {
  static const std::shared_ptr<const Tables> shared = build_tables();
  tables_ = shared;
}

FieldPathCodec FieldPathCodec::build() { return FieldPathCodec(build_tables()); }

FieldOp read_op_slow(const FieldPathCodec& codec, SliceReader& reader) {
  const uint64_t bits = reader.peek_bits(17);  // the longest code
  const FieldPathCodec::DecodeEntry first = codec.tables_->decode[bits & 0xFF];
  if (first.length == 0 && first.op < FieldPathCodec::kSecondLevelTables) {
    const FieldPathCodec::DecodeEntry second = codec.tables_->second[first.op][(bits >> 8) & 511];
    if (second.length != 0 && second.length <= reader.bits_remaining()) {
      reader.skip_bits(second.length);
      return static_cast<FieldOp>(second.op);
    }
  }
  const auto& nodes = codec.tables_->nodes;
  size_t node = FieldPathCodec::kRoot;
  // Past the end the reader yields 0 bits, so the walk still ends at a leaf; the reader's
  // overflow flag tells the caller the op is meaningless.
  while (nodes[node].left >= 0) node = static_cast<size_t>(reader.read_bool() ? nodes[node].right : nodes[node].left);
  return static_cast<FieldOp>(nodes[node].op);
}

Status write_op(const FieldPathCodec& codec, BitstreamWriter& writer, FieldOp op) {
  if (static_cast<size_t>(op) >= kFieldOpCount) {
    return ParserError::io("field-path operation must exist in the Huffman tree");
  }
  const FieldPathCodec::Code code = codec.code(op);
  writer.write_bits(code.bits, code.length);
  return ok();
}

}  // namespace tessel::stream

namespace tessel::stream {

namespace {

uint32_t zigzag(int32_t x) { return x >= 0 ? static_cast<uint32_t>(x) * 2 : static_cast<uint32_t>(-(x + 1)) * 2 + 1; }

// Presence bit (components differ), then the zigzag var-u32 of the amount.
void write_delta(BitstreamWriter& w, uint16_t from, uint16_t to, int32_t bias) {
  if (from == to) {
    w.write_bit(false);
    return;
  }
  w.write_bit(true);
  w.write_var_u32(zigzag(static_cast<int32_t>(to) - static_cast<int32_t>(from) - bias));
}

}  // namespace

Status write_transition(const FieldPathCodec& codec, BitstreamWriter& w, const FieldPath& from,
                        const FieldPath& to) {
  if (from.last > FieldPath::kMaxLast || to.last > FieldPath::kMaxLast) {
    return ParserError::io("field path has more than 7 components");
  }
  if (from.is_start()) {
    const uint16_t first = to.components[0];
    if (to.last == 0) {
      if (first <= 3) return write_op(codec, w, static_cast<FieldOp>(first));  // IncLast1..4
      VANTORA_TRY(write_op(codec, w, FieldOp::IncLastFpPlus5));
      w.write_ubit_var_fp(first - 4u);
      return ok();
    }
    VANTORA_TRY(write_op(codec, w, FieldOp::IncLastUbvPushFpN));
    w.write_ubit_var(to.last);
    w.write_ubit_var(uint32_t{first} + 1);  // 65535 + (first + 1) wraps to first
    for (size_t i = 1; i <= to.last; ++i) w.write_ubit_var_fp(to.components[i]);
    return ok();
  }
  if (from.last == to.last) {
    VANTORA_TRY(write_op(codec, w, FieldOp::DeltaEach));
    for (size_t i = 0; i <= to.last; ++i) write_delta(w, from.components[i], to.components[i], 0);
    return ok();
  }
  if (from.last < to.last) {
    VANTORA_TRY(write_op(codec, w, FieldOp::DeltaEachPlus1PushFpN));
    for (size_t i = 0; i <= from.last; ++i) write_delta(w, from.components[i], to.components[i], 1);
    w.write_ubit_var(static_cast<uint32_t>(to.last - from.last));
    for (size_t i = from.last + 1u; i <= to.last; ++i) w.write_ubit_var_fp(to.components[i]);
    return ok();
  }
  VANTORA_TRY(write_op(codec, w, FieldOp::PopFpDeltaEach));
  w.write_ubit_var_fp(static_cast<uint32_t>(from.last - to.last));
  for (size_t i = 0; i <= to.last; ++i) write_delta(w, from.components[i], to.components[i], 0);
  return ok();
}

}  // namespace tessel::stream
