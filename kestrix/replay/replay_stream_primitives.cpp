#include "kestrix/replay/replay_stream_primitives.h"

namespace kestrix::replay {

void push_u16_le(std::vector<uint8_t>& buffer, uint16_t value) {
  const uint8_t bytes[2] = {static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8)};
  buffer.insert(buffer.end(), bytes, bytes + 2);
}

void push_u32_le(std::vector<uint8_t>& buffer, uint32_t value) {
  const uint8_t bytes[4] = {static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8),
                            static_cast<uint8_t>(value >> 16), static_cast<uint8_t>(value >> 24)};
  buffer.insert(buffer.end(), bytes, bytes + 4);
}

void pad_to_alignment(std::vector<uint8_t>& buffer, size_t alignment) {
  buffer.resize(buffer.size() + (alignment - buffer.size() % alignment) % alignment, 0);
}

ReplayStringTable::ReplayStringTable() {
  texts_.emplace_back();
  index_.emplace(std::string(), 0);
}

uint32_t intern_string(std::string_view text, ReplayStringTable& table) {
  if (text.empty()) return 0;
  if (auto it = table.index_.find(text); it != table.index_.end()) return it->second;
  const auto id = static_cast<uint32_t>(table.texts_.size());
  table.index_.emplace(std::string(text), id);
  table.texts_.emplace_back(text);
  return id;
}

std::unordered_map<int32_t, size_t> position_index(std::span<const int32_t> values, size_t start) {
  std::unordered_map<int32_t, size_t> index;
  index.reserve(values.size());
  for (size_t i = 0; i < values.size(); ++i) index[values[i]] = start + i;
  return index;
}

std::optional<float> parquet_field_to_f32(const parquet::FieldValue& value) {
  using parquet::FieldKind;
  if (parquet::is_signed_integer(value.kind)) return static_cast<float>(value.as_i64());
  if (parquet::is_unsigned_integer(value.kind)) {
    if (value.as_u64() > static_cast<uint64_t>(INT64_MAX)) return std::nullopt;
    return static_cast<float>(value.as_u64());
  }
  switch (value.kind) {
    case FieldKind::Float16: return parquet::half_to_float(static_cast<uint16_t>(value.bits));
    case FieldKind::Float: return value.as_f32();
    case FieldKind::Double: return static_cast<float>(value.as_f64());
    default: return std::nullopt;
  }
}

}  // namespace kestrix::replay
