// The part of a demo's CDemoFileHeader that a rewrite must leave unchanged; compared
// between input and output before a rewritten demo is committed.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace dezi::header {

struct DemoFileMetadata {
  std::optional<int32_t> patch_version;   // CDemoFileHeader field 2
  std::optional<int32_t> build_num;       // field 13
  std::optional<std::string> map_name;    // field 5
  std::optional<std::string> server_name; // field 3

  // Field by field; absent equals only absent, strings compare byte for byte.
  friend bool operator==(const DemoFileMetadata&, const DemoFileMetadata&) = default;

  // "DemoFileMetadata { patch_version: Some(1), build_num: None, map_name: Some(\"de_x\"), ... }"
  std::string debug() const;
};

}  // namespace dezi::header
