// Small builders of interpreter lists shared by the conversions: a list made at its final
// length from a range, lists of floats, and the caches that let rows repeating a number or a
// text share one interpreter object. New references, or null with the error set.
#pragma once

#include <Python.h>

#include <array>
#include <bit>
#include <cstdint>
#include <functional>
#include <iterator>
#include <string_view>
#include <type_traits>

namespace kestrix::module {

inline PyObject* float_object(float value) { return PyFloat_FromDouble(static_cast<double>(value)); }
inline PyObject* u32_object(uint32_t value) { return PyLong_FromUnsignedLong(value); }
inline PyObject* i32_object(int32_t value) { return PyLong_FromLong(value); }
inline PyObject* u64_object(uint64_t value) { return PyLong_FromUnsignedLongLong(value); }

// Interpreter text of UTF-8 bytes (invalid sequences become U+FFFD).
PyObject* text_object(std::string_view text);

// One element per item, made by `make` (a new reference or null).
template <typename Items, typename Make>
PyObject* list_of(const Items& items, Make make) {
  PyObject* list = PyList_New(static_cast<Py_ssize_t>(std::size(items)));
  if (list == nullptr) return nullptr;
  Py_ssize_t i = 0;
  for (const auto& element : items) {
    PyObject* item = make(element);
    if (item == nullptr) {
      Py_DECREF(list);
      return nullptr;
    }
    PyList_SET_ITEM(list, i++, item);
  }
  return list;
}

template <size_t N>
PyObject* float_list(const std::array<float, N>& values) {
  return list_of(values, float_object);
}

// Direct-mapped slots, each holding one interpreter object and the key it was made from: the
// store both caches below share.
template <typename Key, size_t SlotCount>
class RecentObjects {
 public:
  RecentObjects() = default;
  RecentObjects(const RecentObjects&) = delete;
  RecentObjects& operator=(const RecentObjects&) = delete;
  ~RecentObjects() {
    for (Slot& slot : slots_) Py_XDECREF(slot.object);
  }

 protected:
  // The object of slot `index` when it was made from `key`, else the one `make` makes, which
  // then takes the slot.
  template <typename Make>
  PyObject* get_at(size_t index, const Key& key, Make make) {
    Slot& slot = slots_[index];
    if (slot.object != nullptr && slot.key == key) return Py_NewRef(slot.object);
    PyObject* object = make();
    if (object == nullptr) return nullptr;
    Py_XSETREF(slot.object, Py_NewRef(object));
    slot.key = key;
    return object;
  }

 private:
  struct Slot {
    Key key{};
    PyObject* object = nullptr;
  };
  std::array<Slot, SlotCount> slots_{};
};

// The interpreter numbers of recently seen values, so that rows repeating a value (a tick
// over its players, a player's steamid, a position held still) share one object instead of
// allocating another. Direct-mapped by the value's bits, 2^SlotBits slots.
template <typename T, int SlotBits = 6>
class RecentNumbers : RecentObjects<uint64_t, size_t{1} << SlotBits> {
 public:
  template <typename Make>
  PyObject* get(T value, Make make) {
    const uint64_t bits = bits_of(value);
    return this->get_at((bits * 0x9E3779B97F4A7C15ull) >> (64 - SlotBits), bits, [&] { return make(value); });
  }

 private:
  static uint64_t bits_of(T value) {
    if constexpr (std::is_same_v<T, float>) {
      return std::bit_cast<uint32_t>(value);  // by bits: 0.0 and -0.0 stay apart
    } else {
      return static_cast<uint64_t>(value);
    }
  }
};

// The bytes of a text with their hash, compared hash first.
struct HashedText {
  size_t hash = 0;
  std::string_view text;
  bool operator==(const HashedText&) const = default;
};

// The interpreter texts of recently seen byte strings (names, weapons, places repeat over the
// rows of a column): each is decoded once while it stays in its slot. Direct-mapped by the
// bytes' hash. The bytes given must outlive the cache (it keeps views of them).
template <int SlotBits = 8>
class RecentTexts : RecentObjects<HashedText, size_t{1} << SlotBits> {
 public:
  PyObject* get(std::string_view text) {
    const HashedText key{std::hash<std::string_view>{}(text), text};
    return this->get_at(key.hash & ((size_t{1} << SlotBits) - 1), key, [&] { return text_object(text); });
  }
};

}  // namespace kestrix::module
