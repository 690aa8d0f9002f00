// The page origin corvane://localhost: a custom URI scheme registered as secure and
// CORS-enabled whose requests are answered from the embedded asset table (client-side routes
// get the page document; no content security policy). Contents are decompressed on worker
// threads and handed to the web view on the main thread.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include <webkit2/webkit2.h>

#include "corvane/framework/main_thread.h"
#include "corvane/framework/worker_pool.h"

namespace corvane::framework {

inline constexpr const char* kPageScheme = "corvane";
inline constexpr const char* kPageHost = "localhost";

struct AssetAnswer {
  int status = 200;
  std::string content_type;
  std::string body;
};

// The answer for a request of our scheme: only host "localhost" is served; the path (query and
// fragment ignored) resolves through the asset table.
AssetAnswer answer_asset_request(std::string_view host, std::string_view path);

// Registers the scheme with `context`. `loader` runs the lookups; answers are posted to `main`.
void register_asset_scheme(WebKitWebContext* context, std::shared_ptr<WorkerPool> loader,
                           std::shared_ptr<MainThread> main);

}  // namespace corvane::framework
