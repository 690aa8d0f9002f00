/*
 * Keeps the rows of a string table and applies entry streams to them. parse() drives an
 * EntryReader, updates or appends one row per entry, and hands instance-baseline values to the
 * sink under the class id in the row's key. Rows stay in arrival order; a row whose index equals
 * its position is found directly, others through sparse_positions_. Code that adds or renumbers
 * rows must keep that map in step.
 */
#include "tessel/string_table/string_table.h"

#include <charconv>
#include <limits>
#include <utility>

#include "tessel/entity/text_table.h"
#include "tessel/proto/messages/server_messages.h"
#include "tessel/stream/reader/slice_reader.h"
#include "tessel/stream/snappy_block.h"
#include "tessel/string_table/entry_reader.h"

namespace tessel::string_table {
namespace {

// The smallest entry is three bits: index increment, no key, no value.
constexpr uint64_t kMinEntryBits = 3;
}  // namespace

// Returns -1 unless the whole key is a decimal int32: "40" and "+40" give 40, while "12a", "+-5",
// an empty key and an out-of-range number give -1. The plus is stripped by hand because from_chars
// does not accept one; a lone minus is accepted, so "-5" gives -5.
int32_t parse_class_id(std::string_view key) {
  const bool plus = !key.empty() && key.front() == '+';
  if (plus) key.remove_prefix(1);
  if (key.empty() || (plus && key.front() == '-')) return -1;
  int32_t value = 0;
  auto [end, ec] = std::from_chars(key.data(), key.data() + key.size(), value);
  if (ec != std::errc() || end != key.data() + key.size()) return -1;
  return value;
}

// Absent message fields become 0 or false, which means variable-size, uncompressed values with
// 17-bit lengths. The initializer is positional and must follow the field order of
// StringTableSettings.
StringTableSettings settings_of(const proto::CSvcMsgCreateStringTable& create) {
  return StringTableSettings{create.user_data_size.value_or(0), create.flags.value_or(0),
                             create.user_data_fixed_size.value_or(false),
                             create.using_varint_bitcounts.value_or(false)};
}

StringTable::StringTable(std::string name, int32_t id, StringTableSettings settings)
    : name_(std::move(name)), id_(id), settings_(settings) {}

Result<std::vector<int32_t>> StringTable::parse(BaselineSink& baselines, std::span<const uint8_t> data, int32_t count) {
  std::vector<int32_t> indexes;
  VANTORA_TRY(parse(baselines, data, count, indexes));
  return indexes;
}

// Rows change as entries are read, so an error part-way leaves the earlier entries applied, with
// their indexes in the list.
Status StringTable::parse(BaselineSink& baselines, std::span<const uint8_t> data, int32_t count,
                          std::vector<int32_t>& indexes) {
  indexes.clear();
  // The decal table is skipped whole: no rows, no indexes, and its key ring stays as it was.
  if (count <= 0 || name_ == kDecalPrecacheTable) return ok();
  // A count the data cannot hold is refused before any row changes: past the end the reader
  // yields zero bits, which would otherwise decode as endless empty entries.
  if (static_cast<uint64_t>(count) * kMinEntryBits > static_cast<uint64_t>(data.size()) * 8)
    return ParserError::io("string table " + name_ + ": entry count " + std::to_string(count) + " exceeds its data");
  indexes.reserve(static_cast<size_t>(count));

  const bool is_baseline = name_ == kInstanceBaselineTable;
  EntryReader reader(data, settings_, key_history_, /*strict=*/true);
  StringTableEntry entry;
  for (int32_t n = 0; n < count; ++n) {
    switch (reader.next(entry)) {
      case EntryReadStatus::Ok: break;
      case EntryReadStatus::ValuePastEnd:
        return ParserError::io("string table " + name_ + ": entry value runs past end of data");
      case EntryReadStatus::Decompress: return reader.decompress_status();
      case EntryReadStatus::Overflowed:
        return ParserError::io("string table " + name_ +
                               ": malformed entry data (a key over 512 bytes, or data ending early)");
    }
    // The bytes are copied because entry is reused; the row and the baseline sink then share that
    // one copy.
    SharedBytes value;
    if (entry.has_value) value = std::make_shared<const std::vector<uint8_t>>(entry.value);

    StringTableRow* row = find_row_mut(entry.index);
    const bool existed = row != nullptr;
    if (existed) {
      // A missing key keeps the old one, but a missing value clears the old value.
      if (entry.has_key) row->key = entry.key;
      row->value = value;
    } else {
      append_row(StringTableRow{entry.has_key ? entry.key : std::string(), value, entry.index});
      // Valid only until the next append, which may reallocate rows_.
      row = &rows_.back();
    }

    // An entry without a key of its own takes the key stored in its row.
    if (is_baseline && value && (entry.has_key || existed)) baselines.add_baseline(parse_class_id(row->key), value);
    // One index per entry, in stream order, so an index sent twice appears twice.
    indexes.push_back(entry.index);
  }
  return ok();
}

// With rows of index 0, 1 and 7, the last sits at position 2. Looking up 7 goes through the map to
// position 2; looking up 2 finds index 7 there, misses in the map and returns null.
const StringTableRow* StringTable::find_row(int32_t index) const {
  if (index >= 0 && static_cast<size_t>(index) < rows_.size() && rows_[index].index == index) return &rows_[index];
  if (sparse_positions_.empty()) return nullptr;
  auto it = sparse_positions_.find(index);
  return it == sparse_positions_.end() ? nullptr : &rows_[it->second];
}

StringTableRow* StringTable::find_row_mut(int32_t index) {
  return const_cast<StringTableRow*>(std::as_const(*this).find_row(index));
}

void StringTable::append_row(StringTableRow row) {
  const size_t position = rows_.size();
  // Must use the position before the push. Rows that sit at their own index stay out of the map,
  // so a table filled in order never needs it.
  if (row.index < 0 || static_cast<size_t>(row.index) != position) sparse_positions_[row.index] = position;
  rows_.push_back(std::move(row));
}

// Indexes above the int32 range are refused before the lookup; otherwise 4294967295 would narrow
// to -1 and could match a row stored under -1.
Result<const StringTableRow*> StringTable::get_row(size_t index) const {
  const int32_t entry = static_cast<int32_t>(static_cast<uint32_t>(index));
  const StringTableRow* row =
      index <= static_cast<size_t>(std::numeric_limits<int32_t>::max()) ? find_row(entry) : nullptr;
  if (row == nullptr) return StringTableError::row_not_found_by_index(entry, name_);
  return row;
}

// Renumbers every row to its position, old ones included, which is what allows the map to be
// emptied. Keys and values of the rows that remain are kept.
void StringTable::resize_rows(size_t count) {
  rows_.resize(count);
  for (size_t k = 0; k < count; ++k) rows_[k].index = static_cast<int32_t>(k);
  sparse_positions_.clear();
}

std::string StringTable::display() const {
  entity::TextTable table({"idx", "key", "value"});
  for (const StringTableRow& row : rows_) {
    std::string cell;
    if (!row.value) {
      cell = "None";
    } else {
      cell = "Some([";
      // Shows at most ten bytes. The dots are added to every cell, so {1, 2} prints as "Some([1,
      // 2])..." and a missing value as "None...".
      const size_t shown = std::min<size_t>(row.value->size(), 10);
      for (size_t i = 0; i < shown; ++i) {
        if (i != 0) cell += ", ";
        cell += std::to_string((*row.value)[i]);
      }
      cell += "])";
    }
    cell += "...";
    table.add_row({std::to_string(row.index), row.key, std::move(cell)});
  }
  return table.render();
}

}  // namespace tessel::string_table
