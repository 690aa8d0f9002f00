/*
 * Turns typed columns into plain strings so that tests can compare parses whose columns are stored
 * differently. column_texts picks a branch by the storage type, wraps each present element in a
 * Variant and lets value_text format it, with "None" for a missing row. named_columns applies this
 * to every registered prop that has a column and keys the result by output name.
 */
#include "kestrix/parser/testing/column_text.h"

#include <stdexcept>
#include <type_traits>
#include <variant>

#include "kestrix/parser/testing/value_text.h"

namespace kestrix::testing {

using namespace second_pass;

std::vector<std::string> column_texts(const LazyColumn& column) {
  // A column without storage has only a count of missing rows: a count of 3 gives three "None"
  // texts, so the row count still matches.
  if (!column.column()) return std::vector<std::string>(column.pending_missing(), "None");
  std::vector<std::string> out;
  std::visit(
      [&](const auto& xs) {
        using T = std::decay_t<decltype(xs)>;
        if constexpr (std::is_same_v<T, std::vector<uint8_t>>) {
          // The missing marker is tested first, since any other byte that is not kBoolTrue reads
          // as false.
          for (uint8_t b : xs) out.push_back(b == kBoolMissing ? "None" : value_text(Variant::boolean(b == kBoolTrue)));
        } else if constexpr (std::is_same_v<T, StringDictionary>) {
          // Rows are ids into the dictionary. The missing id is sorted out before the lookup
          // because it stands for no text.
          for (uint32_t id : xs.rows())
            out.push_back(id == kMissingStringId ? "None" : value_text(Variant::string(std::string(xs.text(id)))));
        } else if constexpr (std::is_same_v<T, std::vector<std::optional<std::string>>>) {
          for (const auto& s : xs) out.push_back(s ? value_text(Variant::string(*s)) : "None");
        } else if constexpr (std::is_same_v<T, std::vector<std::optional<uint32_t>>>) {
          // The test is for presence, not value, so a stored 0 prints as a number and not as
          // "None".
          for (const auto& x : xs) out.push_back(x ? value_text(Variant::u32(*x)) : "None");
        } else if constexpr (std::is_same_v<T, std::vector<std::optional<int32_t>>>) {
          for (const auto& x : xs) out.push_back(x ? value_text(Variant::i32(*x)) : "None");
        } else if constexpr (std::is_same_v<T, std::vector<std::optional<uint64_t>>>) {
          for (const auto& x : xs) out.push_back(x ? value_text(Variant::u64(*x)) : "None");
        } else if constexpr (std::is_same_v<T, std::vector<std::optional<float>>>) {
          for (const auto& x : xs) out.push_back(x ? value_text(Variant::f32(*x)) : "None");
        } else if constexpr (std::is_same_v<T, std::vector<std::optional<Vec3>>>) {
          for (const auto& x : xs) out.push_back(x ? value_text(Variant::vec_xyz(*x)) : "None");
        } else {
          // A column kind without a branch throws, so a test cannot mistake it for a column with
          // no rows.
          throw std::logic_error(std::string("no row texts for column kind ") + column_kind_name(column.column()->kind()));
        }
      },
      column.column()->storage());
  return out;
}

std::map<std::string, std::vector<std::string>> named_columns(const ParseOutput& out) {
  std::map<std::string, std::vector<std::string>> named;
  for (const auto& p : out.prop_controller.prop_infos()) {
    const auto it = out.prop_columns.find(p.prop_id);
    // Props without a column are left out. If two props share an output name, the later one
    // replaces the earlier.
    if (it != out.prop_columns.end()) named[p.prop_friendly_name] = column_texts(it->second);
  }
  return named;
}

}  // namespace kestrix::testing
