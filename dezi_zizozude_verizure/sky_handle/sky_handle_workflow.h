// The whole tarsel job: check the input (digest, map, layout), probe it, rewrite it into an
// exclusive "<output>.partial" file, re-check and verify that file, then move it into place.
#pragma once

#include <filesystem>
#include <string>

#include "dezi_zizozude_verizure/error.h"
#include "dezi_zizozude_verizure/sky_handle/sky_handle_options.h"

namespace dezi::sky_handle {

// 64 lowercase hex digits of the file's SHA-256; "failed to hash {path}" over an open failure.
Result<std::string> sha256_file(const std::filesystem::path& path);
// The canonical directory of a not yet existing `output` joined with its file name; missing
// directories are created.
Result<std::filesystem::path> absolute_new_output(const std::filesystem::path& output);
// The path with ".partial" appended to its whole text ("x.dem" -> "x.dem.partial").
std::filesystem::path partial_path(const std::filesystem::path& resolved_output);

// Runs every step and returns the eight report lines. On failure no partial file is left
// behind (once created it is deleted on every error) and the output name is never written.
Result<std::string> run_sky_handle_rewrite(const SkyHandleOptions& options);

}  // namespace dezi::sky_handle
