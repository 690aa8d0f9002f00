// Downloads for the updater: HTTPS with certificate and host-name checks, following up to five
// redirects to other HTTPS addresses. Tests may also read file:// and http:// addresses, but
// only through the explicit test-only flag.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "corvane/result.h"

namespace corvane::updater {

struct FetchOptions {
  bool allow_insecure_for_tests = false;
  // Called once with the announced length (when known), then for every received chunk.
  std::function<void(std::optional<uint64_t>)> on_start;
  std::function<void(size_t)> on_chunk;
};

Result<std::string> fetch(const std::string& url, const FetchOptions& options = {});

}  // namespace corvane::updater
