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

// The interpreter numbers of recently seen values, so that rows repeating a value (a tick
// over its players, a player's steamid, a position held still) share one object instead of
// allocating another. Direct-mapped by the value's bits, 2^SlotBits slots.
template <typename T, int SlotBits = 6>
class RecentNumbers {
 public:
  RecentNumbers() = default;
  RecentNumbers(const RecentNumbers&) = delete;
  RecentNumbers& operator=(const RecentNumbers&) = delete;
  ~RecentNumbers() {
    for (Slot& slot : slots_) Py_XDECREF(slot.object);
  }

  template <typename Make>
  PyObject* get(T value, Make make) {
    const uint64_t bits = bits_of(value);
    Slot& slot = slots_[(bits * 0x9E3779B97F4A7C15ull) >> (64 - SlotBits)];
    if (slot.object != nullptr && slot.bits == bits) return Py_NewRef(slot.object);
    PyObject* object = make(value);
    if (object == nullptr) return nullptr;
    Py_XSETREF(slot.object, Py_NewRef(object));
    slot.bits = bits;
    return object;
  }

 private:
  struct Slot {
    uint64_t bits = 0;
    PyObject* object = nullptr;
  };
  static uint64_t bits_of(T value) {
    if constexpr (std::is_same_v<T, float>) {
      return std::bit_cast<uint32_t>(value);  // by bits: 0.0 and -0.0 stay apart
    } else {
      return static_cast<uint64_t>(value);
    }
  }
  std::array<Slot, size_t{1} << SlotBits> slots_{};
};

// The interpreter texts of recently seen byte strings (names, weapons, places repeat over the
// rows of a column): each is decoded once while it stays in its slot. Direct-mapped by the
// bytes' hash. The bytes given must outlive the cache (it keeps views of them).
template <int SlotBits = 8>
class RecentTexts {
 public:
  RecentTexts() = default;
  RecentTexts(const RecentTexts&) = delete;
  RecentTexts& operator=(const RecentTexts&) = delete;
  ~RecentTexts() {
    for (Slot& slot : slots_) Py_XDECREF(slot.object);
  }

  PyObject* get(std::string_view text) {
    const size_t hash = std::hash<std::string_view>{}(text);
    Slot& slot = slots_[hash & ((size_t{1} << SlotBits) - 1)];
    if (slot.object != nullptr && slot.hash == hash && slot.text == text) return Py_NewRef(slot.object);
    PyObject* object = text_object(text);
    if (object == nullptr) return nullptr;
    Py_XSETREF(slot.object, Py_NewRef(object));
    slot.hash = hash;
    slot.text = text;
    return object;
  }

 private:
  struct Slot {
    size_t hash = 0;
    std::string_view text;
    PyObject* object = nullptr;
  };
  std::array<Slot, size_t{1} << SlotBits> slots_{};
};

}  // namespace kestrix::module
