// PropMap: an entity's current prop values by prop id. Open addressing with linear probing
// over a power-of-two table, so a lookup or an overwrite is a multiply, a shift and a probe
// or two; it allocates only when it grows. Removal shifts later entries back (no tombstones).
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <utility>

#include "kestrix/parser/second_pass/values/variant.h"

namespace kestrix::second_pass {

class PropMap {
 public:
  PropMap() = default;
  PropMap(const PropMap& other);
  PropMap& operator=(const PropMap& other);
  PropMap(PropMap&& other) noexcept { swap(other); }
  PropMap& operator=(PropMap&& other) noexcept {
    PropMap taken(std::move(other));
    swap(taken);
    return *this;
  }
  ~PropMap() = default;

  size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }

  const Variant* find(uint32_t id) const {
    if (size_ == 0) return nullptr;
    for (size_t i = home(id);; i = (i + 1) & mask_) {
      if (keys_[i] == id) return &values_[i];
      if (keys_[i] == kEmpty) return nullptr;
    }
  }
  Variant* find(uint32_t id) { return const_cast<Variant*>(std::as_const(*this).find(id)); }

  // The slot of `id` for writing, created (holding Bool false) when absent.
  Variant& slot(uint32_t id) {
    if (size_ != 0) {
      for (size_t i = home(id);; i = (i + 1) & mask_) {
        if (keys_[i] == id) return values_[i];
        if (keys_[i] == kEmpty) break;
      }
    }
    return insert_slot(id);
  }
  // Room for `n` entries without growing.
  void reserve(size_t n);
  // Stores `value` under `id`, releasing the value it replaces.
  void insert(uint32_t id, Variant value) { slot(id) = std::move(value); }
  // Removes `id`; returns the removed value.
  std::optional<Variant> remove(uint32_t id);
  void clear();

  // Calls f(id, value) for every entry, in table order (unspecified).
  template <typename F>
  void for_each(F&& f) const {
    for (size_t i = 0; i < capacity(); ++i)
      if (keys_[i] != kEmpty) f(keys_[i], values_[i]);
  }

 private:
  static constexpr uint32_t kEmpty = 0xFFFFFFFFu;  // no prop id has all bits set

  size_t capacity() const { return keys_ ? mask_ + 1 : 0; }
  size_t home(uint32_t id) const { return static_cast<size_t>((id * 0x9E3779B1u) >> shift_) & mask_; }
  void grow(size_t min_capacity = 0);
  Variant& insert_slot(uint32_t id);
  void swap(PropMap& other) noexcept {
    std::swap(keys_, other.keys_);
    std::swap(values_, other.values_);
    std::swap(mask_, other.mask_);
    std::swap(shift_, other.shift_);
    std::swap(size_, other.size_);
  }

  std::unique_ptr<uint32_t[]> keys_;
  std::unique_ptr<Variant[]> values_;
  size_t mask_ = 0;
  uint32_t shift_ = 32;
  size_t size_ = 0;
};

}  // namespace kestrix::second_pass
