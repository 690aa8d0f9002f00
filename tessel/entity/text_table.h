// Plain-text tables (header row plus rows of cells) for the display forms of entities,
// classes and the parser's other containers.
#pragma once

#include <string>
#include <vector>

namespace tessel::entity {

class TextTable {
 public:
  explicit TextTable(std::vector<std::string> header) : header_(std::move(header)) {}
  TextTable() = default;  // no header row

  void add_row(std::vector<std::string> cells) { rows_.push_back(std::move(cells)); }
  size_t row_count() const { return rows_.size(); }

  // Columns padded to their widest cell, '|' between cells, '-' rules around the header.
  std::string render() const;

 private:
  std::vector<std::string> header_;
  std::vector<std::vector<std::string>> rows_;
};

}  // namespace tessel::entity
