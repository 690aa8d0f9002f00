// One string table of a demo ("userinfo", "instancebaseline", ...): its rows and the decoder
// of the entry bit stream that create and update messages carry.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "tessel/error.h"
#include "tessel/string_table/entry_reader.h"

namespace tessel::proto {
struct CSvcMsgCreateStringTable;
}  // namespace tessel::proto

namespace tessel::string_table {

// Row values are shared: an "instancebaseline" value is held by the row and the baseline store.
using SharedBytes = std::shared_ptr<const std::vector<uint8_t>>;

// Receives the raw instance baselines that an "instancebaseline" table decodes.
class BaselineSink {
 public:
  virtual void add_baseline(int32_t class_id, SharedBytes data) = 0;

 protected:
  ~BaselineSink() = default;
};

struct StringTableRow {
  std::string key;    // empty when no key was ever given
  SharedBytes value;  // null when the entry carries no value
  int32_t index = 0;  // entry index the stream gave this row when it was created
};

// Settings a table takes from its create message.
struct StringTableSettings {
  int32_t user_data_size = 0;  // bits per value of a fixed-size table
  int32_t flags = 0;           // bit 0: variable-size values carry a compression bit
  bool user_data_fixed_size = false;
  bool using_varint_bitcounts = false;
};

// The settings a create message gives its table (absent fields read as zero and false).
StringTableSettings settings_of(const proto::CSvcMsgCreateStringTable& create);

inline constexpr std::string_view kInstanceBaselineTable = "instancebaseline";
inline constexpr std::string_view kDecalPrecacheTable = "decalprecache";
inline constexpr size_t kKeyHistorySize = 32;

// Reads an "instancebaseline" key as a class id; anything that is not a plain signed 32-bit
// decimal number gives -1.
int32_t parse_class_id(std::string_view key);

class StringTable {
 public:
  using KeyHistory = EntryKeyHistory;

  StringTable(std::string name, int32_t id, StringTableSettings settings);

  const std::string& name() const { return name_; }
  int32_t id() const { return id_; }
  const StringTableSettings& settings() const { return settings_; }
  int32_t user_data_size() const { return settings_.user_data_size; }
  int32_t flags() const { return settings_.flags; }
  bool user_data_fixed_size() const { return settings_.user_data_fixed_size; }
  bool using_varint_bitcounts() const { return settings_.using_varint_bitcounts; }

  // Rows in the order in which they were first added.
  const std::vector<StringTableRow>& rows() const { return rows_; }
  size_t row_count() const { return rows_.size(); }
  const KeyHistory& key_history() const { return key_history_; }

  // Decodes `count` entries of the entry stream in `data` into the rows and appends each
  // decoded entry index to `indexes` (cleared first). "instancebaseline" values also go to
  // `baselines`. Nothing is decoded for count <= 0 or for the "decalprecache" table.
  // Fails with IoError when the stream ends before `count` entries were read (the entries
  // decoded before stay applied) and with SnapDecompress for a broken compressed value.
  Status parse(BaselineSink& baselines, std::span<const uint8_t> data, int32_t count, std::vector<int32_t>& indexes);
  Result<std::vector<int32_t>> parse(BaselineSink& baselines, std::span<const uint8_t> data, int32_t count);

  // The row that entry `index` created, or RowNotFoundByIndex. Rows are addressed by entry
  // index, not by list position, so an index that once skipped ahead still finds its row.
  Result<const StringTableRow*> get_row(size_t index) const;
  Result<const StringTableRow*> get_row_by_index(size_t index) const { return get_row(index); }
  const StringTableRow* find_row(int32_t index) const;

  // Replaces every row by the items of a string-tables frame: row k gets entry index k.
  // Used by the string-tables frame; the key history is left alone.
  void resize_rows(size_t count);
  StringTableRow& row_at(size_t position) { return rows_[position]; }

  // Text table "idx" | "key" | "value".
  std::string display() const;

 private:
  StringTableRow* find_row_mut(int32_t index);
  void append_row(StringTableRow row);

  std::string name_;
  std::vector<StringTableRow> rows_;
  KeyHistory key_history_;
  int32_t id_ = 0;
  StringTableSettings settings_;
  // Positions of rows whose entry index differs from their list position (rare: only after
  // an index skipped past the row count).
  std::unordered_map<int32_t, size_t> sparse_positions_;
};

}  // namespace tessel::string_table
