#include "kestrix/replay/replay_metadata_json.h"

#include <algorithm>
#include <nlohmann/json.hpp>
#include <string>

#include "kestrix/replay/replay_error.h"

namespace kestrix::replay {

namespace {

// Nesting accepted in the caller's object; writing the text back recurses once per level.
constexpr int kMaxMetadataDepth = 512;

// The deepest nesting of arrays and objects in a JSON text (strings skipped).
int nesting_depth(std::string_view text) {
  int depth = 0, deepest = 0;
  bool in_string = false;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (in_string) {
      if (c == '\\') ++i;
      else if (c == '"') in_string = false;
    } else if (c == '"') {
      in_string = true;
    } else if (c == '[' || c == '{') {
      deepest = std::max(deepest, ++depth);
    } else if (c == ']' || c == '}') {
      --depth;
    }
  }
  return deepest;
}

}  // namespace

ReplayResult<std::string> build_replay_metadata(std::string_view metadata_json, uint64_t frame_count,
                                                                uint64_t row_count,
                                                                const std::vector<std::string>& strings) {
  // nlohmann's default object is a std::map over std::string, whose order is the byte order
  // of the keys, so every object, nested ones included, is written sorted.
  if (nesting_depth(metadata_json) > kMaxMetadataDepth) {
    return static_text_error(stream_metadata_invalid_text("nesting deeper than " + std::to_string(kMaxMetadataDepth)));
  }
  nlohmann::json metadata;
  try {
    metadata = nlohmann::json::parse(metadata_json);
  } catch (const nlohmann::json::exception& e) {
    return static_text_error(stream_metadata_invalid_text(e.what()));
  }
  if (!metadata.is_object()) return static_text_error(stream_metadata_not_object_text());
  metadata["protocol"] = "cs2-replay-binary-v1";
  metadata["frame_count"] = frame_count;
  metadata["row_count"] = row_count;
  metadata["strings"] = strings;
  try {
    return metadata.dump();
  } catch (const nlohmann::json::exception& e) {
    return static_text_error(stream_metadata_serialize_text(e.what()));
  }
}

}  // namespace kestrix::replay
