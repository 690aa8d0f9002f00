/*
 * Stores a column of repeated texts as one copy of each text plus a 32-bit id per row. An id is
 * the text's position in values_, and ids_ maps the text back to it, so the two must grow
 * together. Interning looks a text up and appends it only when it is new; merging interns the
 * other dictionary's texts first and then translates its rows; resolving turns ids back into
 * views.
 */
#include "kestrix/parser/second_pass/values/string_dictionary.h"

#include <algorithm>

#include "kestrix/parser/demo_parser_error.h"
#include "kestrix/parser/internal_error.h"

namespace kestrix::second_pass {

uint32_t new_string_id(uint64_t length) {
  // Lengths up to 0xFFFFFFFE become ids unchanged; 0xFFFFFFFF still fits 32 bits but is the
  // missing marker, so it gets its own error.
  if (length > 0xFFFFFFFFull) throw InternalError("string dictionary exceeds addressable IDs");
  if (length == kMissingStringId) throw InternalError("string dictionary exhausted its value IDs");
  return static_cast<uint32_t>(length);
}

StringDictionary::StringDictionary(const StringDictionary& other)
    : values_(other.values_), numeric_ids_(other.numeric_ids_), rows_(other.rows_) {
  ids_.reserve(values_.size());
  // Each key views a string that this copy's values_ co-owns, so lookups keep working after the
  // original is destroyed.
  for (uint32_t id = 0; id < values_.size(); ++id) ids_.emplace(*values_[id], id);
}

StringDictionary& StringDictionary::operator=(const StringDictionary& other) {
  // The copy is completed before it is moved in, so an exception while copying leaves this
  // dictionary unchanged.
  if (this != &other) *this = StringDictionary(other);
  return *this;
}

uint32_t StringDictionary::next_id() const { return new_string_id(values_.size()); }

uint32_t StringDictionary::intern(std::string_view text) {
  if (!ids_.empty()) {
    if (auto found = ids_.find(text); found != ids_.end()) return found->second;
  }
  // Taken before the push, the size is the index the text is about to get, and a full dictionary
  // throws before anything changes.
  const uint32_t id = next_id();
  values_.push_back(std::make_shared<const std::string>(text));
  // The key must view the stored string, since the caller's buffer may not outlive the call. That
  // string sits behind a shared pointer, so its address holds when values_ reallocates.
  ids_.emplace(*values_.back(), id);
  return id;
}

uint32_t StringDictionary::intern_shared(const SharedText& text) {
  if (auto found = ids_.find(*text); found != ids_.end()) return found->second;
  const uint32_t id = next_id();
  values_.push_back(text);
  ids_.emplace(*text, id);
  return id;
}

std::optional<uint32_t> StringDictionary::find(std::string_view text) const {
  if (auto found = ids_.find(text); found != ids_.end()) return found->second;
  return std::nullopt;
}

void StringDictionary::append_rows_of(const StringDictionary& other) {
  std::vector<uint32_t> remap(other.values_.size());
  // With a=0, b=1 here and b=0, c=1 in the other, remap becomes [1, 2], and its rows [1, 0] are
  // appended as [2, 1]. Texts that no row uses are interned too.
  for (size_t i = 0; i < other.values_.size(); ++i) remap[i] = intern_shared(other.values_[i]);
  rows_.reserve(rows_.size() + other.rows_.size());
  for (uint32_t id : other.rows_) {
    // Tested before the range check, which the marker would otherwise fail.
    if (id == kMissingStringId) {
      rows_.push_back(kMissingStringId);
    } else {
      if (id >= remap.size()) throw InternalError("string dictionary row id out of range");
      rows_.push_back(remap[id]);
    }
  }
}

void StringDictionary::append_debug(std::string& out) const {
  out += "StringDictionary { values: [";
  for (size_t i = 0; i < values_.size(); ++i) {
    if (i != 0) out += ", ";
    append_quoted_debug(out, *values_[i]);
  }
  // The maps are shown in id order so the text does not depend on hashing.
  out += "], ids: {";
  for (size_t i = 0; i < values_.size(); ++i) {
    if (i != 0) out += ", ";
    append_quoted_debug(out, *values_[i]);
    out += ": " + std::to_string(i);
  }
  out += "}, numeric_ids: {";
  std::vector<std::pair<uint32_t, NumericKey>> numbers;
  numbers.reserve(numeric_ids_.size());
  for (const auto& [key, id] : numeric_ids_) numbers.emplace_back(id, key);
  // One id can have both a 32-bit and a 64-bit key; the 32-bit one then comes first.
  std::sort(numbers.begin(), numbers.end(), [](const auto& a, const auto& b) {
    return a.first != b.first ? a.first < b.first : a.second.wide < b.second.wide;
  });
  for (size_t i = 0; i < numbers.size(); ++i) {
    if (i != 0) out += ", ";
    out += numbers[i].second.wide ? "U64(" : "U32(";
    out += std::to_string(numbers[i].second.value) + "): " + std::to_string(numbers[i].first);
  }
  out += "}, rows: [";
  for (size_t i = 0; i < rows_.size(); ++i) {
    if (i != 0) out += ", ";
    out += std::to_string(rows_[i]);
  }
  out += "] }";
}

std::vector<std::optional<std::string_view>> resolve_string_ids(std::span<const uint32_t> ids,
                                                                const std::vector<SharedText>& values) {
  std::vector<std::optional<std::string_view>> texts;
  texts.reserve(ids.size());
  for (uint32_t id : ids) {
    if (id == kMissingStringId) {
      // An empty optional keeps a missing row distinct from a row holding the empty text.
      texts.emplace_back();
    } else if (id < values.size()) {
      texts.emplace_back(*values[id]);
    } else {
      throw InternalError("string dictionary id " + std::to_string(id) + " out of range");
    }
  }
  return texts;
}

}  // namespace kestrix::second_pass
