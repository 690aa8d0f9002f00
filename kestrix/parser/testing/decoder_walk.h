// Test support: the demo library and one or more second-pass parsers (one segment from the
// first frame) fed the same frames of a demo, stopping after every packet-entities message so
// a test can compare the two decoders' entity state there; and the builder demos such tests
// read beside the recordings, written to files. Failures throw std::runtime_error.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "kestrix/parser/first_pass/parser.h"
#include "kestrix/parser/second_pass/parser.h"
#include "tessel/parser/parser.h"

namespace kestrix::testing {

class DecoderWalk {
 public:
  // Reads the demo and runs the first pass (every event wanted, entities parsed).
  explicit DecoderWalk(const std::string& path);
  ~DecoderWalk();

  // One more second-pass parser; the first one added counts the checkpoints.
  second_pass::SecondPassParser& add_parser();
  // Every frame through the library and every parser; after each packet-entities message
  // `on_message` gets the library and the frame's tick. It returns false to stop the walk.
  void run(const std::function<bool(const tessel::parser::Parser& library, int32_t tick)>& on_message);

 private:
  struct Counter;
  std::string path_;
  std::vector<uint8_t> demo_;
  ParseSettings settings_;
  std::unique_ptr<first_pass::FirstPassParser> first_;
  std::optional<first_pass::FirstPassOutput> output_;
  std::vector<std::unique_ptr<second_pass::SecondPassParser>> parsers_;
  std::unique_ptr<Counter> counter_;
};

// schema_zoo (every decoder kind and field model, an entity that leaves, a reused slot) and
// small_match with the deathmatch rules, written under `dir`: (name, path) pairs.
std::vector<std::pair<std::string, std::string>> builder_demo_files(const std::string& dir);

}  // namespace kestrix::testing
