/*
 * Keeps tables in a vector, where the position serves as id, and maps each name to a position.
 * add() updates both; id lookups index the vector and name lookups go through the map. The Result
 * forms by name wrap find and find_mut, turning null into an error.
 */
#include "tessel/string_table/string_tables.h"

#include <utility>

#include "tessel/entity/text_table.h"

namespace tessel::string_table {

// Growing the vector can move the tables, so references and pointers from earlier calls may dangle
// after this one.
StringTable& StringTables::add(StringTable table) {
  const size_t id = tables_.size();
  // The name is copied into the map before the table is moved away below.
  auto [it, inserted] = ids_by_name_.try_emplace(table.name(), id);
  if (!inserted) it->second = id;
  tables_.push_back(std::move(table));
  return tables_.back();
}

Result<const StringTable*> StringTables::get_by_id(size_t id) const {
  if (id >= tables_.size())
    return StringTableError::table_not_found_by_id(static_cast<int32_t>(static_cast<uint32_t>(id)));
  return &tables_[id];
}

Result<StringTable*> StringTables::get_by_id_mut(size_t id) {
  if (id >= tables_.size())
    return StringTableError::table_not_found_by_id(static_cast<int32_t>(static_cast<uint32_t>(id)));
  return &tables_[id];
}

const StringTable* StringTables::find(std::string_view name) const {
  // The transparent hash allows searching by view without building a string.
  auto it = ids_by_name_.find(name);
  return it == ids_by_name_.end() ? nullptr : &tables_[it->second];
}

StringTable* StringTables::find_mut(std::string_view name) {
  auto it = ids_by_name_.find(name);
  return it == ids_by_name_.end() ? nullptr : &tables_[it->second];
}

Result<const StringTable*> StringTables::get_by_name(std::string_view name) const {
  const StringTable* table = find(name);
  if (table == nullptr) return StringTableError::table_not_found_by_name(std::string(name));
  return table;
}

Result<StringTable*> StringTables::get_by_name_mut(std::string_view name) {
  StringTable* table = find_mut(name);
  if (table == nullptr) return StringTableError::table_not_found_by_name(std::string(name));
  return table;
}

std::string StringTables::display() const {
  entity::TextTable table({"id", "name", "rows"});
  for (const StringTable& t : tables_) table.add_row({std::to_string(t.id()), t.name(), std::to_string(t.row_count())});
  return table.render();
}

}  // namespace tessel::string_table
