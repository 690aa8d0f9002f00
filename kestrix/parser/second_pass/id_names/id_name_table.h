// One fixed id-to-name table: a dense slot array over the key range (key - first key gives
// the row, or none) and the row names. Built at compile time, shared read-only by every
// thread; a lookup allocates nothing.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace kestrix::id_names {

struct IdNameTable {
  static constexpr uint16_t kNoRow = 0xFFFF;
  uint32_t first_key;
  std::span<const uint16_t> slots;
  std::span<const std::string_view> rows;

  size_t size() const { return rows.size(); }
};

// The name of `key`, or nothing when the table has no row for it. Exact match only. The
// view points into static storage and stays valid for the whole process.
inline std::optional<std::string_view> lookup_id_name(const IdNameTable& table, uint32_t key) {
  const uint32_t offset = key - table.first_key;  // wraps past the end for keys below the range
  if (key < table.first_key || offset >= table.slots.size()) return std::nullopt;
  const uint16_t row = table.slots[offset];
  if (row == IdNameTable::kNoRow) return std::nullopt;
  return table.rows[row];
}

}  // namespace kestrix::id_names
