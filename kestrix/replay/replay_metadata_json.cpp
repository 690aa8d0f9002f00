#include "kestrix/replay/replay_metadata_json.h"

#include <nlohmann/json.hpp>

#include "kestrix/replay/replay_error.h"

namespace kestrix::replay {

ReplayResult<std::string> build_replay_metadata(std::string_view metadata_json, uint64_t frame_count,
                                                                uint64_t row_count,
                                                                const std::vector<std::string>& strings) {
  // nlohmann's default object is a std::map over std::string, whose order is the byte order
  // of the keys, so every object, nested ones included, is written sorted.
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
