// Lookup in the embedded asset table, and the embedded-asset protocol's resolution of a
// request path to a file of the built interface (client-side routes get the page document).
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace corvane::context {

// The decompressed content of `key` ("/index.html", "/assets/…"), or nothing. Every hit
// decompresses anew.
std::optional<std::string> lookup_asset(std::string_view key);
size_t asset_count();

struct ResolvedAsset {
  std::string key;
  std::string content;
  std::string content_type;
};

// Path without query: one trailing "/" and the leading "/" removed, empty meaning
// "index.html"; then the path, path + ".html", path + "/index.html" and "index.html".
std::optional<ResolvedAsset> resolve_asset_request(std::string_view path);

std::string content_type_for(std::string_view key);

// The application icon as PNG bytes; empty when the build has none.
std::string_view application_icon_png();

}  // namespace corvane::context
