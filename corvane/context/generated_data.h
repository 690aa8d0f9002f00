// What the build-time generator emits: the application context as JSON text, and the asset
// table (brotli-compressed contents in one embedded blob) with its perfect-hash slots.
#pragma once

#include <cstddef>
#include <cstdint>

namespace corvane::context::generated {

struct AssetEntry {
  const char* key;  // path inside the built interface, beginning with "/"
  uint64_t offset;  // into the blob
  uint64_t stored_size;
  uint64_t raw_size;
};

extern const char kContextJson[];
extern const AssetEntry kAssets[];
extern const size_t kAssetCount;
// Two-level perfect hash: bucket = asset_hash(0, key) % kBucketCount selects a displacement
// seed; slot = asset_hash(seed, key) % kSlotCount holds the asset index (-1 when empty).
extern const uint32_t kBucketSeeds[];
extern const size_t kBucketCount;
extern const int32_t kSlots[];
extern const size_t kSlotCount;
extern const unsigned char* const kBlob;
// The application icon (PNG); kIconPngSize is 0 when the build named none.
extern const unsigned char* const kIconPng;
extern const size_t kIconPngSize;
// True when the build had no interface dist and embedded the test fixture instead.
extern const bool kFixtureDist;

}  // namespace corvane::context::generated
