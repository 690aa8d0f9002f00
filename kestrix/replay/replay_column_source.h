// The columns the replay writer reads: a narrow view of the parse output's columns, so a thin
// adapter over the module's column model can feed the writer. One element per parse row;
// only the accessors of a column's own kind are called.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kestrix::replay {

// The kinds a replay file can hold, in the column model's order; Other stands for every
// kind that cannot be written (lists of numbers, vectors, records, ...).
enum class ReplayColumnKind : uint8_t { U32, Bool, U64, F32, I32, String, SharedString, StringVec, Other };

class ReplayColumnSource {
 public:
  virtual ~ReplayColumnSource() = default;

  virtual ReplayColumnKind kind() const = 0;
  // Elements in the column; a row at or past the end reads as missing (an empty list).
  virtual size_t size() const = 0;
  // Kind name and values, quoted when the column is refused.
  virtual std::string debug_text() const = 0;

  virtual std::optional<uint32_t> u32_at(size_t) const { return std::nullopt; }
  virtual std::optional<bool> bool_at(size_t) const { return std::nullopt; }
  virtual std::optional<uint64_t> u64_at(size_t) const { return std::nullopt; }
  virtual std::optional<float> f32_at(size_t) const { return std::nullopt; }
  virtual std::optional<int32_t> i32_at(size_t) const { return std::nullopt; }
  virtual std::optional<std::string_view> string_at(size_t) const { return std::nullopt; }
  // SharedString: the per-row ids (0xFFFFFFFF missing; size() is their count) and the texts.
  virtual uint32_t shared_id_at(size_t) const { return 0xFFFFFFFFu; }
  virtual size_t dictionary_size() const { return 0; }
  virtual std::string_view dictionary_text(uint32_t) const { return {}; }
  // StringVec: the row's texts.
  virtual size_t string_list_size(size_t) const { return 0; }
  virtual std::string_view string_list_item(size_t, size_t) const { return {}; }
};

}  // namespace kestrix::replay
