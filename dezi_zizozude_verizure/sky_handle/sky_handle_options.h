// Command line of tarsel: its options in declaration order, the parsed option record, and the
// checks on option values that come before any file is read (handles, digest, map name).
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "dezi_zizozude_verizure/error.h"
#include "dezi_zizozude_verizure/tool/process_frame.h"

namespace dezi::sky_handle {

struct SkyHandleOptions {
  std::filesystem::path input;
  std::filesystem::path output;
  std::string expected_input_sha256;
  std::string expected_map;
  std::optional<uint64_t> source_handle;
  uint64_t target_handle = 0;
  uint64_t expected_active_cubemap_fog_entities = 0;  // 0 leaves cubemap fog alone
  bool disable_active_gradient_fog = false;
  std::vector<uint64_t> suppress_func_brush_model_handle;  // in command-line order
};

// Command "tarsel", its about text, the worker "tarsel-worker" and its failure messages.
const tool::ToolFrame& tarsel_frame();
// The record from values the command-line parser already checked.
SkyHandleOptions options_from_args(const tool::ParsedArgs& args);

// Source equal to target: "source and target sky handles must differ".
Status check_distinct_handles(const SkyHandleOptions& options);
// The suppressed handles as a set; a 0 or a duplicate fails with the uniqueness message.
Result<std::set<uint64_t>> suppressed_handle_set(const std::vector<uint64_t>& handles);

// Option text trimmed of white space at both ends, then compared without regard to ASCII
// letter case; lengths must be equal.
bool digest_matches(std::string_view expected_option, std::string_view computed);
// The header's map name (untrimmed) against the trimmed option, ignoring ASCII case.
bool map_matches(std::string_view expected_option, const std::optional<std::string>& header_map);
// "demo map mismatch: expected {option}, found Some(\"...\")" or "... found None".
std::string map_mismatch_message(std::string_view expected_option, const std::optional<std::string>& header_map);

}  // namespace dezi::sky_handle
