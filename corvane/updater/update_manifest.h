// The release manifest (latest.json): version, notes, publication date, one package per
// platform with its signature, and the interface's extra fields update_mode and notes_en.
#pragma once

#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "corvane/result.h"

namespace corvane::updater {

inline constexpr const char* kPlatformKey = "linux-x86_64";

struct UpdateManifest {
  std::string version;
  std::string notes;
  std::string package_url;
  std::string signature;
  nlohmann::json raw;
};

Result<UpdateManifest> parse_manifest(std::string_view text);
// Whether `candidate` is a newer MAJOR.MINOR.PATCH[.REV] than `current` (a leading v allowed).
bool is_newer_version(std::string_view candidate, std::string_view current);

}  // namespace corvane::updater
