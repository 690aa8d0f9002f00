// StringDictionary: the payload of a SharedString column. Each distinct text is stored once
// and every row holds a 32-bit id into it (0xFFFFFFFF: missing). Dictionaries only grow.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace kestrix::second_pass {

inline constexpr uint32_t kMissingStringId = 0xFFFFFFFFu;

// A key of the number-to-id cache: a 32-bit or a 64-bit number; the two sorts never match,
// even for equal values.
struct NumericKey {
  uint64_t value = 0;
  bool wide = false;  // true: 64-bit key
  static NumericKey narrow(uint32_t v) { return {v, false}; }
  static NumericKey wide_key(uint64_t v) { return {v, true}; }
  friend bool operator==(const NumericKey&, const NumericKey&) = default;
};

struct NumericKeyHash {
  size_t operator()(const NumericKey& key) const noexcept {
    return std::hash<uint64_t>{}(key.value * 2 + (key.wide ? 1 : 0));
  }
};

using SharedText = std::shared_ptr<const std::string>;

// The id a new text gets in a dictionary that holds `length` texts. Throws InternalError
// ("string dictionary exceeds addressable IDs" / "string dictionary exhausted its value IDs")
// when no id is left: 0xFFFFFFFF is never given to a text.
uint32_t new_string_id(uint64_t length);

class StringDictionary {
 public:
  StringDictionary() = default;
  // Copies share the texts with the original; the id map is rebuilt over the copy's texts.
  StringDictionary(const StringDictionary& other);
  StringDictionary& operator=(const StringDictionary& other);
  StringDictionary(StringDictionary&&) noexcept = default;
  StringDictionary& operator=(StringDictionary&&) noexcept = default;

  // The text's id, adding the text when it is new (ids in order of first appearance from 0).
  // Does not touch rows. Throws InternalError when the dictionary cannot take another id.
  uint32_t intern(std::string_view text);
  // Interns a text another dictionary already shares (no copy of its bytes).
  uint32_t intern_shared(const SharedText& text);

  // Texts by id; each text occurs once.
  const std::vector<SharedText>& values() const { return values_; }
  size_t value_count() const { return values_.size(); }
  std::string_view text(uint32_t id) const { return *values_[id]; }
  // The id of a text, if it is in the dictionary.
  std::optional<uint32_t> find(std::string_view text) const;

  // The number-to-id cache: the id of a number's decimal text once it was interned.
  std::unordered_map<NumericKey, uint32_t, NumericKeyHash>& numeric_ids() { return numeric_ids_; }
  const std::unordered_map<NumericKey, uint32_t, NumericKeyHash>& numeric_ids() const { return numeric_ids_; }

  // One id per row.
  std::vector<uint32_t>& rows() { return rows_; }
  const std::vector<uint32_t>& rows() const { return rows_; }

  // Appends the other dictionary's rows, re-mapped through this dictionary: its texts are
  // interned in their id order (one remap table), missing rows stay missing.
  void append_rows_of(const StringDictionary& other);

  // Debug form: StringDictionary { values: [...], ids: {...}, numeric_ids: {...}, rows: [...] }.
  void append_debug(std::string& out) const;

 private:
  uint32_t next_id() const;

  std::vector<SharedText> values_;
  std::unordered_map<std::string_view, uint32_t> ids_;  // keys view the texts of values_
  std::unordered_map<NumericKey, uint32_t, NumericKeyHash> numeric_ids_;
  std::vector<uint32_t> rows_;
};

// The text of each id (a view into `values`), nothing for a missing id. Throws InternalError
// for an id at or beyond the end of `values`.
std::vector<std::optional<std::string_view>> resolve_string_ids(std::span<const uint32_t> ids,
                                                                const std::vector<SharedText>& values);

}  // namespace kestrix::second_pass
