// Test helper: a parse column held in plain vectors, behind the writer's column interface.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "kestrix/replay/replay_column_source.h"

namespace kestrix::replay::testing {

// Each factory sets the kind and fills the storage of that kind, leaving the other vectors empty.
// The accessors index their own vector without a check, so a caller must ask kind() first, use the
// matching accessor and keep the row below size(). In the columns of optionals, nullopt stands for
// a row without a value.
class VectorColumn final : public ReplayColumnSource {
 public:
  // The lambda captures the parameter by reference and moves from it; this works because make runs
  // the lambda before it returns. The other factories rely on the same order.
  static VectorColumn u32(std::vector<std::optional<uint32_t>> v) { return make(ReplayColumnKind::U32, [&](auto& c) { c.u32_ = std::move(v); }); }
  static VectorColumn boolean(std::vector<std::optional<bool>> v) { return make(ReplayColumnKind::Bool, [&](auto& c) { c.bool_ = std::move(v); }); }
  static VectorColumn u64(std::vector<std::optional<uint64_t>> v) { return make(ReplayColumnKind::U64, [&](auto& c) { c.u64_ = std::move(v); }); }
  static VectorColumn f32(std::vector<std::optional<float>> v) { return make(ReplayColumnKind::F32, [&](auto& c) { c.f32_ = std::move(v); }); }
  static VectorColumn i32(std::vector<std::optional<int32_t>> v) { return make(ReplayColumnKind::I32, [&](auto& c) { c.i32_ = std::move(v); }); }
  static VectorColumn strings(std::vector<std::optional<std::string>> v) { return make(ReplayColumnKind::String, [&](auto& c) { c.string_ = std::move(v); }); }
  // Each id is a position in texts: texts {"a", "b"} with ids {1, 0, 1} read as rows b, a, b. Ids
  // must stay below texts.size(), because dictionary_text indexes with them directly.
  static VectorColumn shared(std::vector<std::string> texts, std::vector<uint32_t> ids) {
    return make(ReplayColumnKind::SharedString, [&](auto& c) {
      c.texts_ = std::move(texts);
      c.ids_ = std::move(ids);
    });
  }
  static VectorColumn string_lists(std::vector<std::vector<std::string>> v) { return make(ReplayColumnKind::StringVec, [&](auto& c) { c.lists_ = std::move(v); }); }
  // A kind that cannot be written, with its debug text and length.
  static VectorColumn other(std::string debug, size_t size) {
    // No rows are stored for this kind, so the length has to be handed in; size() and debug_text()
    // return the two arguments unchanged.
    return make(ReplayColumnKind::Other, [&](auto& c) {
      c.debug_ = std::move(debug);
      c.other_size_ = size;
    });
  }

  ReplayColumnKind kind() const override { return kind_; }
  size_t size() const override;
  std::string debug_text() const override;
  std::optional<uint32_t> u32_at(size_t r) const override { return u32_[r]; }
  std::optional<bool> bool_at(size_t r) const override { return bool_[r]; }
  std::optional<uint64_t> u64_at(size_t r) const override { return u64_[r]; }
  std::optional<float> f32_at(size_t r) const override { return f32_[r]; }
  std::optional<int32_t> i32_at(size_t r) const override { return i32_[r]; }
  std::optional<std::string_view> string_at(size_t r) const override {
    // The view points into the stored string, so it must not outlive the column. A missing row
    // gives nullopt, while an empty string gives a present but empty view.
    return string_[r] ? std::optional<std::string_view>(*string_[r]) : std::nullopt;
  }
  uint32_t shared_id_at(size_t r) const override { return ids_[r]; }
  size_t dictionary_size() const override { return texts_.size(); }
  std::string_view dictionary_text(uint32_t id) const override { return texts_[id]; }
  size_t string_list_size(size_t r) const override { return lists_[r].size(); }
  std::string_view string_list_item(size_t r, size_t k) const override { return lists_[r][k]; }

 private:
  // Takes any callable, so each factory can pass its own lambda; those lambdas are written inside
  // member functions and may therefore assign the private vectors.
  template <typename Fill>
  static VectorColumn make(ReplayColumnKind kind, Fill fill) {
    VectorColumn c;
    c.kind_ = kind;
    fill(c);
    return c;
  }

  ReplayColumnKind kind_ = ReplayColumnKind::Other;
  std::vector<std::optional<uint32_t>> u32_;
  std::vector<std::optional<bool>> bool_;
  std::vector<std::optional<uint64_t>> u64_;
  std::vector<std::optional<float>> f32_;
  std::vector<std::optional<int32_t>> i32_;
  std::vector<std::optional<std::string>> string_;
  // A shared string column uses two members together: the dictionary here and one id per row in
  // ids_.
  std::vector<std::string> texts_;
  std::vector<uint32_t> ids_;
  std::vector<std::vector<std::string>> lists_;
  std::string debug_;
  size_t other_size_ = 0;
};

}  // namespace kestrix::replay::testing
