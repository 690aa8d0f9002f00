/*
 * Appends little-endian numbers and padding to byte buffers, numbers distinct texts and tick
 * values, and reads numeric fields as floats. The functions keep no state of their own; string
 * indices live in the caller's ReplayStringTable.
 */
#include "kestrix/replay/replay_stream_primitives.h"

namespace kestrix::replay {

// Shifts fix the byte order on any host: 0x1234 is appended as 34 12.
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
  // With alignment 4, length 5 gains 3 bytes; at length 8 the outer modulo turns 4 into 0.
  buffer.resize(buffer.size() + (alignment - buffer.size() % alignment) % alignment, 0);
}

ReplayStringTable::ReplayStringTable() {
  // Seeds both containers so that an index always equals the text's position in texts_.
  texts_.emplace_back();
  index_.emplace(std::string(), 0);
}

uint32_t intern_string(std::string_view text, ReplayStringTable& table) {
  if (text.empty()) return 0;
  if (auto it = table.index_.find(text); it != table.index_.end()) return it->second;
  // Taken before the append, so it is the new text's position.
  const auto id = static_cast<uint32_t>(table.texts_.size());
  table.index_.emplace(std::string(text), id);
  table.texts_.emplace_back(text);
  return id;
}

std::unordered_map<int32_t, size_t> position_index(std::span<const int32_t> values, size_t start) {
  std::unordered_map<int32_t, size_t> index;
  index.reserve(values.size());
  // Later duplicates overwrite: {7, 9, 7} with start 10 gives 7 -> 12 and 9 -> 11.
  for (size_t i = 0; i < values.size(); ++i) index[values[i]] = start + i;
  return index;
}

ReplayNumberForm replay_number_form(parquet::FieldKind kind) {
  using parquet::FieldKind;
  if (parquet::is_signed_integer(kind)) return ReplayNumberForm::Signed;
  if (parquet::is_unsigned_integer(kind)) return ReplayNumberForm::Unsigned;
  switch (kind) {
    case FieldKind::Float16: return ReplayNumberForm::Half;
    case FieldKind::Float: return ReplayNumberForm::Float;
    case FieldKind::Double: return ReplayNumberForm::Double;
    case FieldKind::Bool: return ReplayNumberForm::Bool;
    default: return ReplayNumberForm::None;
  }
}

std::optional<float> parquet_field_to_f32(const parquet::FieldValue& value) {
  return replay_number_as_f32(replay_number_form(value.kind), value.bits);
}

}  // namespace kestrix::replay
