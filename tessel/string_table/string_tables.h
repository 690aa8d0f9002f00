// The string tables of a demo in creation order (position = table id), with the newest table
// of each name findable by name.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "tessel/error.h"
#include "tessel/string_table/string_table.h"

namespace tessel::string_table {

class StringTables {
 public:
  // Appends `table` (its id should be size()) and points its name at it. An older table of
  // the same name stays reachable by id.
  StringTable& add(StringTable table);

  size_t size() const { return tables_.size(); }
  bool empty() const { return tables_.empty(); }
  const std::vector<StringTable>& tables() const { return tables_; }

  Result<const StringTable*> get_by_id(size_t id) const;
  Result<StringTable*> get_by_id_mut(size_t id);
  Result<const StringTable*> get_by_name(std::string_view name) const;
  Result<StringTable*> get_by_name_mut(std::string_view name);
  // Lookups without an error value, for hot paths that test presence.
  const StringTable* find(std::string_view name) const;
  StringTable* find_mut(std::string_view name);

  // Text table "id" | "name" | "rows".
  std::string display() const;

 private:
  struct NameHash {
    using is_transparent = void;
    size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
  };
  std::vector<StringTable> tables_;
  std::unordered_map<std::string, size_t, NameHash, std::equal_to<>> ids_by_name_;
};

}  // namespace tessel::string_table
