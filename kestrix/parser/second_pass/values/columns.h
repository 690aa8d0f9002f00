// The output columns of a parse: ColumnValues (one column in one of 19 kinds, one element per
// output row), LazyColumn (a column whose kind is fixed by its first present value; until then
// only a count of missing rows) and PropColumns (prop id to LazyColumn).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <variant>
#include <vector>

#include "kestrix/parser/second_pass/values/string_dictionary.h"
#include "kestrix/parser/second_pass/values/variant.h"

namespace kestrix::second_pass {

// Column kinds; the numbers are part of the interface (debug text, replay kinds).
enum class ColumnKind : uint8_t {
  U32,
  Bool,
  U64,
  F32,
  I32,
  String,
  SharedString,
  StringVec,
  U64Vec,
  U32Vec,
  U8Vec,
  BoolVec,
  VecXYZList,
  XYVec,
  XYZVec,
  Stickers,
  InventoryWeaponCosmetics,
  InputHistory,
  UserCmdSubtickMoves,
};

inline constexpr int kColumnKindCount = 19;

const char* column_kind_name(ColumnKind kind);

// The column kind a present value of this Variant kind creates; nothing for VecXYZW, which
// has no column kind (such values are stored as missing).
std::optional<ColumnKind> column_kind_for(VariantKind kind);

// A Bool element: 0 false, 1 true, 2 missing.
inline constexpr uint8_t kBoolFalse = 0;
inline constexpr uint8_t kBoolTrue = 1;
inline constexpr uint8_t kBoolMissing = 2;

// The one process-wide empty list of each shared record kind; missing rows of the kinds
// Stickers to UserCmdSubtickMoves hold a reference to it.
template <typename T>
const SharedList<T>& shared_empty_list() {
  static const SharedList<T> empty = std::make_shared<const std::vector<T>>();
  return empty;
}

// Alternative i is the element array of kind i. StringVec, U64Vec and U32Vec have no absent
// element (a missing row is an empty list); Stickers to UserCmdSubtickMoves share their lists
// between rows.
using ColumnStorage = std::variant<
    std::vector<std::optional<uint32_t>>,               // U32
    std::vector<uint8_t>,                               // Bool
    std::vector<std::optional<uint64_t>>,               // U64
    std::vector<std::optional<float>>,                  // F32
    std::vector<std::optional<int32_t>>,                // I32
    std::vector<std::optional<std::string>>,            // String
    StringDictionary,                                   // SharedString (ids in rows())
    std::vector<std::vector<std::string>>,              // StringVec
    std::vector<std::vector<uint64_t>>,                 // U64Vec
    std::vector<std::vector<uint32_t>>,                 // U32Vec
    std::vector<std::optional<std::vector<uint8_t>>>,   // U8Vec
    std::vector<std::optional<std::vector<uint8_t>>>,   // BoolVec (bytes 0 or 1)
    std::vector<std::optional<std::vector<Vec3>>>,      // VecXYZList
    std::vector<std::optional<std::array<float, 2>>>,   // XYVec
    std::vector<std::optional<Vec3>>,                   // XYZVec
    std::vector<SharedList<Sticker>>,                   // Stickers
    std::vector<SharedList<InventoryWeaponCosmetic>>,   // InventoryWeaponCosmetics
    std::vector<SharedList<InputHistory>>,              // InputHistory
    std::vector<SharedList<UserCmdSubtickMove>>>;       // UserCmdSubtickMoves

class ColumnValues {
 public:
  // An empty column of the kind.
  explicit ColumnValues(ColumnKind kind);

  ColumnKind kind() const { return static_cast<ColumnKind>(storage_.index()); }
  // Rows in the column (for SharedString: its row ids).
  size_t size() const;

  // The element array of kind K (std::get on the storage: K must be the column's kind).
  template <ColumnKind K>
  auto& get() { return std::get<static_cast<size_t>(K)>(storage_); }
  template <ColumnKind K>
  const auto& get() const { return std::get<static_cast<size_t>(K)>(storage_); }
  ColumnStorage& storage() { return storage_; }
  const ColumnStorage& storage() const { return storage_; }

  // Appends the missing element of the column's kind, `count` times.
  void push_missing(size_t count = 1);
  // Appends a present value whose Variant kind selects this column's kind, or a String value
  // into a SharedString column (interned). Any other value is released and a missing element
  // is appended instead, so the row count stays aligned; returns false then.
  bool push_value(Variant&& value);

  // Appends the rows of a column of the same prop from a later segment. Equal kinds are
  // concatenated; String and SharedString convert into the accumulator's kind (texts
  // interned, or copied out of the dictionary); any other pair of kinds appends one missing
  // element per row of `next`, keeping the row count.
  void append(ColumnValues&& next);
  // Makes room for `rows` rows in all, so appends up to that count do not move the elements.
  void reserve(size_t rows);

  // Kind name and payload: U32([Some(1), None]), SharedString(StringDictionary { ... }).
  std::string debug_text() const;

 private:
  ColumnStorage storage_;
};

class LazyColumn {
 public:
  LazyColumn() = default;

  // Appends one row: a missing value only counts until the first present value creates the
  // column, which is then back-filled with that many missing elements.
  void push_value(std::optional<Variant>&& value);
  void push_missing(uint64_t count = 1);

  // The column, creating it as `kind` (back-filled) when it is still absent. A column that
  // already exists keeps its kind.
  ColumnValues& column_of_kind(ColumnKind kind);

  bool has_column() const { return column_.has_value(); }
  const std::optional<ColumnValues>& column() const { return column_; }
  std::optional<ColumnValues>& column() { return column_; }
  // Missing rows counted while the column is absent; 0 once it exists.
  uint64_t pending_missing() const { return pending_missing_; }
  uint64_t row_count() const { return column_ ? column_->size() : pending_missing_; }

  // Appends a later segment's column of the same prop: absent columns add their counts, the
  // first present column back-fills the rows counted so far, then ColumnValues::append.
  void append(LazyColumn&& next);

 private:
  std::optional<ColumnValues> column_;
  uint64_t pending_missing_ = 0;
};

// The columns addressed by prop id; iteration order carries no meaning.
using PropColumns = std::unordered_map<uint32_t, LazyColumn>;

}  // namespace kestrix::second_pass
