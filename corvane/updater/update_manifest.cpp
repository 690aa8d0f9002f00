/*
 * Turns the release manifest into the fields the updater needs and decides whether one version is
 * newer than another. Parsing reports every problem as an error result and keeps the whole
 * document for fields it doesn't interpret. Versions are reduced to four numbers and compared from
 * left to right.
 */
#include "corvane/updater/update_manifest.h"

#include <vector>

namespace corvane::updater {

using nlohmann::json;

Result<UpdateManifest> parse_manifest(std::string_view text) {
  // With exceptions turned off, invalid JSON gives a discarded value, which is not an object and
  // so fails the next check.
  json raw = json::parse(text, nullptr, false);
  if (!raw.is_object()) return error("the release manifest is not a JSON object");
  UpdateManifest m;
  if (!raw.contains("version") || !raw["version"].is_string()) return error("the release manifest has no version");
  m.version = raw["version"];
  if (raw.contains("notes") && raw["notes"].is_string()) m.notes = raw["notes"];
  auto platforms = raw.find("platforms");
  if (platforms == raw.end() || !platforms->is_object() || !platforms->contains(kPlatformKey))
    return error(std::string("the release manifest has no package for ") + kPlatformKey);
  const json& package = (*platforms)[kPlatformKey];
  if (!package.contains("url") || !package["url"].is_string() || !package.contains("signature") ||
      !package["signature"].is_string())
    return error("the release manifest's package lacks its address or signature");
  m.package_url = package["url"];
  m.signature = package["signature"];
  // The move comes last because `package` refers into `raw`.
  m.raw = std::move(raw);
  return m;
}

namespace {

std::vector<uint64_t> numbers(std::string_view v) {
  if (!v.empty() && (v[0] == 'v' || v[0] == 'V')) v.remove_prefix(1);
  // Everything from the first '-' or '+' is dropped, so "3.0.0-beta.1" counts as {3, 0, 0, 0}.
  v = v.substr(0, v.find_first_of("-+"));
  std::vector<uint64_t> parts;
  uint64_t value = 0;
  bool any = false;
  for (char c : v) {
    if (c == '.') {
      parts.push_back(value);
      value = 0;
      any = false;
    } else if (c >= '0' && c <= '9') {
      value = value * 10 + static_cast<uint64_t>(c - '0');
      any = true;
    } else {
      break;
    }
  }
  if (any) parts.push_back(value);
  // Padding makes "2.9" equal to "2.9.0"; parts after the fourth are ignored.
  parts.resize(4, 0);
  return parts;
}

}  // namespace

bool is_newer_version(std::string_view candidate, std::string_view current) {
  return numbers(candidate) > numbers(current);
}

}  // namespace corvane::updater
