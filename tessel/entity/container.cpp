/*
 * Holds the entities in a vector sized once in the constructor, where a slot's own index field
 * tells whether it is occupied. Creating and removing only rewrite slots, so a returned pointer
 * keeps its address while the table lives, but it shows whatever a later create puts there.
 * Lookups by index or handle go straight to a slot, whereas those by class scan the table.
 */
#include "tessel/entity/container.h"

#include "tessel/entity/text_table.h"

namespace tessel::entity {

Entities::Entities() {
  auto placeholder = std::make_shared<Class>();
  placeholder->serializer = std::make_shared<const Serializer>();
  placeholder_ = std::move(placeholder);
  slots_.resize(kSlotCount);
  // Giving even empty slots a class, itself with a serializer, lets code follow entity_class
  // without a null check.
  for (auto& e : slots_) e.entity_class = placeholder_;
}

Result<const Entity*> Entities::get_by_index(uint64_t index) const {
  if (index >= kSlotCount || !slots_[index].occupied()) return EntityError::index_not_found(index);
  return &slots_[index];
}

Result<const Entity*> Entities::get_by_handle(uint64_t handle) const {
  // The low 14 bits are the index: handle 1261573, which is serial 77 and index 5, gives 5.
  const uint64_t index = handle & kHandleIndexMask;
  if (index >= kSlotCount || !slots_[index].occupied()) return EntityError::handle_not_found(handle);
  return &slots_[index];
}

Result<const Entity*> Entities::get_by_class_id(int32_t id) const {
  // A linear walk over the slots that stops at the first match, so the lowest index wins among
  // entities of one class.
  for (const Entity& e : iter())
    if (e.entity_class->id == id) return &e;
  return EntityError::class_id_not_found(id);
}

Result<const Entity*> Entities::get_by_class_name(std::string_view name) const {
  for (const Entity& e : iter())
    if (e.entity_class->name == name) return &e;
  return EntityError::class_name_not_found(std::string(name));
}

Result<Entity*> Entities::create(uint32_t index, std::shared_ptr<const Class> cls, uint32_t serial,
                                 FieldState state) {
  if (index >= kSlotCount) return EntityError::index_not_found(index);
  Entity& e = slots_[index];
  // Writing a real index is what makes the slot occupied. Serial, class and state are replaced
  // with it, so none of them carries over from an earlier entity.
  e.index = index;
  e.serial = serial;
  e.entity_class = std::move(cls);
  e.state = std::move(state);
  return &e;
}

void Entities::remove(uint32_t index) {
  // An index outside the table is ignored, and removing an already empty slot changes nothing.
  if (index < kSlotCount) slots_[index].index = Entity::kEmptyIndex;
}

std::string Entities::display() const {
  TextTable table({"idx", "serial", "handle", "class"});
  for (const Entity& e : iter())
    table.add_row({std::to_string(e.index), std::to_string(e.serial), std::to_string(e.handle()), e.entity_class->name});
  return table.render();
}

}  // namespace tessel::entity
