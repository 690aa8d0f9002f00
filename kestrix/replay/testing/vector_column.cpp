/*
 * Answers the questions about a column as a whole, its row count and its debug text, by switching
 * on the kind tag that tells which of the member vectors is in use.
 */
#include "kestrix/replay/testing/vector_column.h"

namespace kestrix::replay::testing {

size_t VectorColumn::size() const {
  switch (kind_) {
    case ReplayColumnKind::U32: return u32_.size();
    case ReplayColumnKind::Bool: return bool_.size();
    case ReplayColumnKind::U64: return u64_.size();
    case ReplayColumnKind::F32: return f32_.size();
    case ReplayColumnKind::I32: return i32_.size();
    case ReplayColumnKind::String: return string_.size();
    // Rows are counted by ids, not by dictionary texts: two texts referenced by five ids make five
    // rows.
    case ReplayColumnKind::SharedString: return ids_.size();
    case ReplayColumnKind::StringVec: return lists_.size();
    case ReplayColumnKind::Other: return other_size_;
  }
  // Reached when the tag matches none of the cases above; without it the function would end
  // without returning a value.
  return 0;
}

std::string VectorColumn::debug_text() const {
  if (kind_ == ReplayColumnKind::Other) return debug_;
  return "VectorColumn(" + std::to_string(size()) + " rows)";
}

}  // namespace kestrix::replay::testing
