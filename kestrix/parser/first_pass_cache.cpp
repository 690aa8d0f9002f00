/*
 * Picks the source of a parse's first pass: a fresh parser owned by the run, or the one kept in
 * the cache.
 */
#include "kestrix/parser/first_pass_cache.h"

#include <utility>

namespace kestrix {

FirstPassCache::FirstPassCache() = default;
FirstPassCache::~FirstPassCache() = default;

Result<first_pass::FirstPassOutput> FirstPassRun::start(const ParseSettings& settings, std::span<const uint8_t> data,
                                                        ThreadPool* pool, FirstPassCache* cache) {
  if (cache == nullptr || settings.fallback_event_list) {
    own_.emplace(settings);
    return own_->run(data, pool);
  }
  if (!cache->filled()) {
    // Moved into the cache only after run succeeds, so an error leaves filled() false.
    auto parser = std::make_unique<first_pass::FirstPassParser>(cache->settings_);
    VANTORA_TRY(parser->run(data, pool));
    cache->parser_ = std::move(parser);
  }
  return cache->parser_->output_for(settings, controller_);
}

}  // namespace kestrix
