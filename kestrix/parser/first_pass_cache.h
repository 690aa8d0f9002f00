// The first pass of a demo kept for its later parses. A DemoParser object parses one demo
// many times (events, ticks, grenades, ...); nothing the first pass reads depends on a
// request but the prop controller and the wanted tick and player sets, so the pass runs once
// without a request and every parse given the cache makes its first-pass output from it. The
// outputs equal those of a fresh first pass for the same settings.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>

#include "kestrix/parser/demo_parser_error.h"
#include "kestrix/parser/first_pass/first_pass_output.h"
#include "kestrix/parser/first_pass/parser.h"
#include "kestrix/parser/first_pass/prop_controller.h"
#include "kestrix/parser/parse_settings.h"

namespace kestrix {

class ThreadPool;

class FirstPassCache {
 public:
  FirstPassCache();
  ~FirstPassCache();
  FirstPassCache(const FirstPassCache&) = delete;
  FirstPassCache& operator=(const FirstPassCache&) = delete;

  bool filled() const { return parser_ != nullptr; }

 private:
  friend class FirstPassRun;
  ParseSettings settings_;  // the request-free settings the kept pass ran with
  std::unique_ptr<first_pass::FirstPassParser> parser_;
};

// The first pass of one parse, and what its output refers to: the parser of a fresh pass, or
// the controller made for the request from a kept one. Keep it alive (and the settings
// unchanged) while the output or a copy of it is used.
class FirstPassRun {
 public:
  // From `cache` when it holds the demo's pass; else the pass is run, without a request into
  // an empty `cache` (then kept there) or for `settings` without one. A settings' own game-event
  // list (for demos that carry none) is never taken from or kept in a cache. Errors: those of
  // FirstPassParser::run; a failed pass leaves the cache empty.
  Result<first_pass::FirstPassOutput> start(const ParseSettings& settings, std::span<const uint8_t> data,
                                           ThreadPool* pool, FirstPassCache* cache);

 private:
  std::optional<first_pass::FirstPassParser> own_;
  first_pass::PropController controller_;
};

}  // namespace kestrix
