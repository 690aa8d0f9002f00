// Entities: the entity table of exactly 16384 slots, looked up by index, handle, class id or
// class name; creation overwrites a slot and deletion marks it empty.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "tessel/entity/class.h"
#include "tessel/entity/entity.h"
#include "tessel/entity/entity_entries.h"
#include "tessel/error.h"

namespace tessel::entity {

class Entities {
 public:
  static constexpr size_t kSlotCount = kEntityIndexLimit;  // every index a handle can name
  static constexpr uint32_t kHandleIndexMask = 0x3FFF;

  // 16384 empty slots sharing one placeholder class (id 0, no name, no fields).
  Entities();

  // Occupied slot `index`, or IndexNotFound.
  Result<const Entity*> get_by_index(uint64_t index) const;
  // Slot handle & 0x3FFF when below 16384 and occupied (serial bits are not compared), or
  // HandleNotFound carrying the whole handle.
  Result<const Entity*> get_by_handle(uint64_t handle) const;
  // First occupied slot, in slot order, of that class id / class name.
  Result<const Entity*> get_by_class_id(int32_t id) const;
  Result<const Entity*> get_by_class_name(std::string_view name) const;

  // Fills slot `index` (IndexNotFound when >= 16384): a create on an occupied slot replaces it.
  Result<Entity*> create(uint32_t index, std::shared_ptr<const Class> cls, uint32_t serial, FieldState state);
  // Marks the slot empty; its class and state stay, unseen, until the next create there.
  void remove(uint32_t index);

  // Direct slot access for the packet-entities handler and the writer; index < 16384.
  Entity& slot(size_t index) { return slots_[index]; }
  const Entity& slot(size_t index) const { return slots_[index]; }
  const std::shared_ptr<const Class>& placeholder_class() const { return placeholder_; }

  // The occupied slots in slot order.
  class Iterator {
   public:
    Iterator(const Entity* at, const Entity* end) : at_(at), end_(end) { settle(); }
    const Entity& operator*() const { return *at_; }
    const Entity* operator->() const { return at_; }
    Iterator& operator++() {
      ++at_;
      settle();
      return *this;
    }
    friend bool operator==(const Iterator& a, const Iterator& b) { return a.at_ == b.at_; }

   private:
    void settle() {
      while (at_ != end_ && !at_->occupied()) ++at_;
    }
    const Entity* at_;
    const Entity* end_;
  };
  struct Range {
    Iterator b, e;
    Iterator begin() const { return b; }
    Iterator end() const { return e; }
  };
  Range iter() const {
    const Entity* first = slots_.data();
    const Entity* last = first + slots_.size();
    return {Iterator(first, last), Iterator(last, last)};
  }

  // Text table "idx", "serial", "handle", "class" of the occupied slots.
  std::string display() const;

 private:
  std::shared_ptr<const Class> placeholder_;
  std::vector<Entity> slots_;
};

}  // namespace tessel::entity
