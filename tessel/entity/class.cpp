/*
 * Keeps the same class objects under two keys, insertion position and name, through shared
 * pointers. Lookups hand out either a plain pointer, which relies on the container keeping the
 * class alive, or a shared one.
 */
#include "tessel/entity/class.h"

#include "tessel/entity/text_table.h"

namespace tessel::entity {

void Classes::add(std::shared_ptr<const Class> cls) {
  // The map takes a copy first because the next line moves the pointer away.
  by_name_.insert_or_assign(cls->name, cls);
  by_id_.push_back(std::move(cls));
}

Result<std::shared_ptr<const Class>> Classes::shared_by_id(uint64_t id) const {
  // The full 64-bit id is compared before it is narrowed, so 4294967296 is rejected rather than
  // taken for 0. Only the error carries the narrowed number.
  if (id >= by_id_.size()) return ClassError::not_found_by_id(static_cast<int32_t>(static_cast<uint32_t>(id)));
  return by_id_[id];
}

Result<const Class*> Classes::get_by_id(uint64_t id) const {
  if (id >= by_id_.size()) return ClassError::not_found_by_id(static_cast<int32_t>(static_cast<uint32_t>(id)));
  return by_id_[id].get();
}

Result<const Class*> Classes::get_by_name(std::string_view name) const {
  // The map's transparent hash and comparison accept a string_view, so a std::string is built only
  // for the error.
  auto it = by_name_.find(name);
  if (it == by_name_.end()) return ClassError::not_found_by_name(std::string(name));
  return it->second.get();
}

std::string Classes::display() const {
  TextTable table({"id", "name"});
  // Shows the id stored in the class, which need not equal its position.
  for (const auto& c : by_id_) table.add_row({std::to_string(c->id), c->name});
  return table.render();
}

}  // namespace tessel::entity
