/*
 * Renders a table in two passes: the first measures the widest cell of each column, the second
 * pads cells to those widths. Rows may differ in length, and short ones are filled with empty
 * cells.
 */
#include "tessel/entity/text_table.h"

#include <algorithm>

namespace tessel::entity {
namespace {

// Display width in code points, so UTF-8 names keep the columns aligned.
size_t width_of(const std::string& s) {
  size_t n = 0;
  // Skips UTF-8 continuation bytes, which have the form 10xxxxxx: the two bytes C3 A9 count as
  // one.
  for (unsigned char c : s) n += (c & 0xC0) != 0x80;
  return n;
}

}  // namespace

std::string TextTable::render() const {
  size_t columns = header_.size();
  for (const auto& r : rows_) columns = std::max(columns, r.size());
  std::vector<size_t> widths(columns, 0);
  auto measure = [&](const std::vector<std::string>& row) {
    for (size_t i = 0; i < row.size(); ++i) widths[i] = std::max(widths[i], width_of(row[i]));
  };
  measure(header_);
  for (const auto& r : rows_) measure(r);

  std::string rule = "+";
  for (size_t w : widths) rule.append(w + 2, '-').push_back('+');
  rule += '\n';

  std::string out = rule;
  auto emit = [&](const std::vector<std::string>& row) {
    out += '|';
    for (size_t i = 0; i < columns; ++i) {
      const std::string empty;
      const std::string& cell = i < row.size() ? row[i] : empty;
      out += ' ';
      out += cell;
      out.append(widths[i] - width_of(cell) + 1, ' ');
      out += '|';
    }
    out += '\n';
  };
  if (!header_.empty()) {
    emit(header_);
    out += rule;
  }
  for (const auto& r : rows_) emit(r);
  // Without rows the rule after the header already closes the table.
  if (!rows_.empty()) out += rule;
  return out;
}

}  // namespace tessel::entity
