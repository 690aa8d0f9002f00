/*
 * Turns a demo script into bytes, runs the first pass over them once in the constructor, and keeps
 * the result so that parser() can make second-pass parsers from it repeatedly. A failed build or
 * first pass throws, so a constructed object has output.
 */
#include "kestrix/parser/testing/prepared_parse.h"

#include <stdexcept>

#include "kestrix/parser/second_pass/fields/field_path.h"
#include "tests/support/demo_builder/demo_builder.h"

namespace kestrix::testing {

PreparedParse::PreparedParse(const vantora::testing::DemoScript& script)
    : PreparedParse(script, [](ParseSettings&) {}) {}

PreparedParse::PreparedParse(const vantora::testing::DemoScript& script,
                             const std::function<void(ParseSettings&)>& adjust) {
  settings_.lookup_table = &second_pass::field_path_lookup_table();
  settings_.wanted_events = {"all"};
  settings_.parse_entities = true;
  // Runs after the defaults, so it can override them, and before the first-pass parser is created
  // from the settings.
  adjust(settings_);
  auto built = vantora::testing::build_demo(script);
  if (!built.has_value()) throw std::runtime_error(built.error().display());
  demo_ = std::move(built->bytes);
  first_ = std::make_unique<first_pass::FirstPassParser>(settings_);
  auto out = first_->run(demo_);
  if (!out.has_value()) throw std::runtime_error(out.error().display());
  output_ = std::move(out).value();
}

second_pass::SecondPassParser PreparedParse::parser(uint64_t start, bool single_segment) const {
  // Each parser gets its own clone, which leaves output_ intact for later calls with another
  // start.
  return second_pass::SecondPassParser(first_pass::clone_first_pass_output(output_), start, single_segment,
                                       std::nullopt, settings_.feature_flags);
}

}  // namespace kestrix::testing
