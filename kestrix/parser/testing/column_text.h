// Test support: a parse's per-tick columns as comparable texts, one per row, whatever the
// column's storage ("None" for a missing row; dictionary and owned texts alike; values in
// value_text's form), keyed by each prop's output name.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "kestrix/parser/parse_demo.h"
#include "kestrix/parser/second_pass/values/columns.h"

namespace kestrix::testing {

std::vector<std::string> column_texts(const second_pass::LazyColumn& column);
// Every PropInfo of the output's registry that has a column, by its output name.
std::map<std::string, std::vector<std::string>> named_columns(const ParseOutput& out);

}  // namespace kestrix::testing
