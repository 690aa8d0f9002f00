// Test support: the first pass of a builder demo, kept with its parser and settings, from
// which second-pass parsers of any segment are made.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "kestrix/parser/first_pass/parser.h"
#include "kestrix/parser/second_pass/parser.h"
#include "tests/support/demo_builder/demo_script.h"

namespace kestrix::testing {

class PreparedParse {
 public:
  // Builds the demo (events "all", entities on) and runs the first pass over it.
  explicit PreparedParse(const vantora::testing::DemoScript& script);
  // The same with the settings changed by `adjust` before the first pass.
  PreparedParse(const vantora::testing::DemoScript& script, const std::function<void(ParseSettings&)>& adjust);

  second_pass::SecondPassParser parser(uint64_t start = 16, bool single_segment = true) const;

  const ParseSettings& settings() const { return settings_; }
  const first_pass::FirstPassOutput& output() const { return output_; }
  const std::vector<uint8_t>& demo() const { return demo_; }

 private:
  ParseSettings settings_;
  std::vector<uint8_t> demo_;
  std::unique_ptr<first_pass::FirstPassParser> first_;
  first_pass::FirstPassOutput output_;
};

}  // namespace kestrix::testing
