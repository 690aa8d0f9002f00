/*
 * Keys and values sit in two parallel arrays, and a key of kEmpty marks a free slot. Growth
 * rehashes every entry and removal closes the gap it leaves, so a probe can stop at the first free
 * slot.
 */
#include "kestrix/parser/second_pass/entities/prop_map.h"

namespace kestrix::second_pass {

// The copy keeps the table size, so entries stay at the same index and need no rehash.
PropMap::PropMap(const PropMap& other) : mask_(other.mask_), shift_(other.shift_), size_(other.size_) {
  if (!other.keys_) return;
  const size_t n = other.capacity();
  keys_ = std::make_unique<uint32_t[]>(n);
  values_ = std::make_unique<Variant[]>(n);
  for (size_t i = 0; i < n; ++i) {
    keys_[i] = other.keys_[i];
    if (keys_[i] != kEmpty) values_[i] = other.values_[i];
  }
}

PropMap& PropMap::operator=(const PropMap& other) {
  if (this != &other) {
    // Copying first leaves this map untouched if an allocation throws.
    PropMap copy(other);
    swap(copy);
  }
  return *this;
}

void PropMap::reserve(size_t n) {
  if (n * 2 > capacity()) grow(n * 2);
}

void PropMap::grow(size_t min_capacity) {
  const size_t old_capacity = capacity();
  size_t new_capacity = old_capacity == 0 ? 16 : old_capacity * 2;
  while (new_capacity < min_capacity) new_capacity *= 2;
  std::unique_ptr<uint32_t[]> old_keys = std::move(keys_);
  std::unique_ptr<Variant[]> old_values = std::move(values_);
  keys_ = std::make_unique<uint32_t[]>(new_capacity);
  values_ = std::make_unique<Variant[]>(new_capacity);
  // The new array is zeroed, and 0 is a usable id, so each key must be marked free.
  for (size_t i = 0; i < new_capacity; ++i) keys_[i] = kEmpty;
  mask_ = new_capacity - 1;
  // Leaves the top bits of the hash as the index: 16 slots give a shift of 28, hence 4 bits.
  shift_ = 32;
  for (size_t c = new_capacity; c > 1; c >>= 1) --shift_;
  for (size_t i = 0; i < old_capacity; ++i) {
    if (old_keys[i] == kEmpty) continue;
    size_t j = home(old_keys[i]);
    while (keys_[j] != kEmpty) j = (j + 1) & mask_;
    keys_[j] = old_keys[i];
    values_[j] = std::move(old_values[i]);
  }
}

// The id must be absent, as no key is compared here. Growing comes first because it changes
// home().
Variant& PropMap::insert_slot(uint32_t id) {
  // Load factor at most one half keeps probe runs short.
  if ((size_ + 1) * 2 > capacity()) grow();
  size_t i = home(id);
  while (keys_[i] != kEmpty) i = (i + 1) & mask_;
  keys_[i] = id;
  values_[i] = Variant();
  ++size_;
  return values_[i];
}

std::optional<Variant> PropMap::remove(uint32_t id) {
  if (size_ == 0) return std::nullopt;
  size_t i = home(id);
  while (keys_[i] != id) {
    if (keys_[i] == kEmpty) return std::nullopt;
    i = (i + 1) & mask_;
  }
  std::optional<Variant> removed(std::move(values_[i]));
  values_[i] = Variant();
  keys_[i] = kEmpty;
  --size_;
  // Backward shift: pull later entries of the run into the hole when their home allows it.
  size_t hole = i;
  for (size_t j = (i + 1) & mask_; keys_[j] != kEmpty; j = (j + 1) & mask_) {
    // With 16 slots, hole 14 and j 1, an entry with home 15 stays, while one with home 14 moves,
    // since a lookup would stop at the hole.
    const size_t h = home(keys_[j]);
    // Entry j may move to the hole when its home does not lie in (hole, j] cyclically.
    const bool stays = hole <= j ? (hole < h && h <= j) : (hole < h || h <= j);
    if (stays) continue;
    keys_[hole] = keys_[j];
    values_[hole] = std::move(values_[j]);
    values_[j] = Variant();
    keys_[j] = kEmpty;
    hole = j;
  }
  return removed;
}

void PropMap::clear() {
  keys_.reset();
  values_.reset();
  mask_ = 0;
  shift_ = 32;
  size_ = 0;
}

}  // namespace kestrix::second_pass
