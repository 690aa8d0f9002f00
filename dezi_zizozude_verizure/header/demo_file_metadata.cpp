/*
 * Renders the metadata as one line of text, with absent fields as None and present ones inside
 * Some(...).
 */
#include "dezi_zizozude_verizure/header/demo_file_metadata.h"

#include "dezi_zizozude_verizure/text/unicode_text.h"

namespace dezi::header {

namespace {

std::string debug_int(const std::optional<int32_t>& v) {
  return v ? "Some(" + std::to_string(*v) + ")" : "None";
}

// Quoting keeps a string that reads None distinct from an absent value.
std::string debug_text(const std::optional<std::string>& v) {
  return v ? "Some(" + text::debug_quoted(*v) + ")" : "None";
}

}  // namespace

std::string DemoFileMetadata::debug() const {
  return "DemoFileMetadata { patch_version: " + debug_int(patch_version) + ", build_num: " + debug_int(build_num) +
         ", map_name: " + debug_text(map_name) + ", server_name: " + debug_text(server_name) + " }";
}

}  // namespace dezi::header
