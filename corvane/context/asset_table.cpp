/*
 * Finds files of the built interface in tables compiled into the program and turns request paths
 * into them. A request path is trimmed, expanded into candidate keys, and each key goes through
 * the two-level hash to an entry whose brotli data is unpacked into a new string. The content type
 * comes from the key that matched, not from the path requested. The tables are constant and
 * nothing is cached, so lookups share no mutable state.
 */
#include "corvane/context/asset_table.h"

#include <brotli/decode.h>

#include "corvane/context/asset_hash.h"
#include "corvane/context/generated_data.h"

namespace corvane::context {

namespace g = generated;

namespace {

const g::AssetEntry* find_entry(std::string_view key) {
  // Guards the two modulo operations below against a zero divisor.
  if (g::kBucketCount == 0 || g::kSlotCount == 0) return nullptr;
  uint32_t seed = g::kBucketSeeds[asset_hash(0, key) % g::kBucketCount];
  int32_t index = g::kSlots[asset_hash(seed, key) % g::kSlotCount];
  if (index < 0 || static_cast<size_t>(index) >= g::kAssetCount) return nullptr;
  const g::AssetEntry& entry = g::kAssets[index];
  // A key outside the table still hashes to some slot, which may hold another file's index, so
  // only this comparison tells a hit from a miss.
  return key == entry.key ? &entry : nullptr;
}

}  // namespace

std::optional<std::string> lookup_asset(std::string_view key) {
  const g::AssetEntry* entry = find_entry(key);
  if (!entry) return std::nullopt;
  std::string content(entry->raw_size, '\0');
  // Goes in as the capacity of the buffer and comes back as the number of bytes written; a count
  // other than raw_size is treated as a miss.
  size_t size = content.size();
  if (BrotliDecoderDecompress(entry->stored_size, g::kBlob + entry->offset, &size,
                              reinterpret_cast<uint8_t*>(content.data())) != BROTLI_DECODER_RESULT_SUCCESS ||
      size != entry->raw_size) {
    return std::nullopt;
  }
  return content;
}

size_t asset_count() { return g::kAssetCount; }

std::string_view application_icon_png() {
  return {reinterpret_cast<const char*>(g::kIconPng), g::kIconPngSize};
}

std::string content_type_for(std::string_view key) {
  struct Type {
    const char* extension;
    const char* type;
  };
  static constexpr Type kTypes[] = {
      {".html", "text/html; charset=utf-8"},        {".js", "text/javascript; charset=utf-8"},   {".mjs", "text/javascript"},
      {".css", "text/css; charset=utf-8"},          {".json", "application/json"}, {".svg", "image/svg+xml"},
      {".png", "image/png"},         {".jpg", "image/jpeg"},       {".jpeg", "image/jpeg"},
      {".webp", "image/webp"},       {".gif", "image/gif"},        {".ico", "image/x-icon"},
      {".webm", "video/webm"},       {".mp4", "video/mp4"},        {".woff2", "font/woff2"},
      {".woff", "font/woff"},        {".ttf", "font/ttf"},         {".otf", "font/otf"},
      {".gltf", "model/gltf+json"},  {".glb", "model/gltf-binary"}, {".bin", "application/octet-stream"},
      {".txt", "text/plain"},        {".wasm", "application/wasm"}, {".map", "application/json"},
      {".gz", "application/gzip"},
  };
  for (const auto& t : kTypes) {
    std::string_view ext = t.extension;
    // Each extension includes its dot, so "/a.mjs" does not match ".js" and the table order does
    // not matter. Case does: "/A.PNG" falls through to the default.
    if (key.size() >= ext.size() && key.substr(key.size() - ext.size()) == ext) return t.type;
  }
  return "application/octet-stream";
}

std::optional<ResolvedAsset> resolve_asset_request(std::string_view path) {
  path = path.substr(0, path.find_first_of("?#"));
  // The trailing slash goes first, so "/" becomes empty here and then means index.html, and
  // "/guide/" ends up as "guide".
  if (!path.empty() && path.back() == '/') path.remove_suffix(1);
  if (!path.empty() && path.front() == '/') path.remove_prefix(1);
  std::string base(path.empty() ? "index.html" : path);
  // The first hit wins: "guide" tries /guide, /guide.html, then /guide/index.html. The last
  // candidate catches routes that match no file, so the result is empty only if /index.html cannot
  // be read either.
  for (const std::string& candidate : {base, base + ".html", base + "/index.html", std::string("index.html")}) {
    std::string key = "/" + candidate;
    if (auto content = lookup_asset(key)) return ResolvedAsset{key, std::move(*content), content_type_for(key)};
  }
  return std::nullopt;
}

}  // namespace corvane::context
