/*
 * Declares the tarsel command line, turns parsed arguments into an options record and checks the
 * option values. The option names in make_command and options_from_args must stay the same, since
 * they are the only link between the two. The handle checks return a Config error, while the
 * digest and map checks return a plain bool and leave the error to the caller, with
 * map_mismatch_message giving the text for the map.
 */
#include "dezi_zizozude_verizure/sky_handle/sky_handle_options.h"

#include "dezi_zizozude_verizure/text/unicode_text.h"

namespace dezi::sky_handle {

namespace {

using tool::ValueKind;

// Works on A to Z only and ignores the locale, so bytes of non-ASCII letters must match exactly.
char ascii_lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool equal_ignoring_ascii_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (ascii_lower(a[i]) != ascii_lower(b[i])) return false;
  }
  return true;
}

tool::CommandSpec make_command() {
  return {"tarsel",
          "Offline, fail-closed rewrite of the active CEnvSky material handle",
          {tool::required_option("input"), tool::required_option("output"),
           tool::required_option("expected-input-sha256"), tool::required_option("expected-map"),
           tool::optional_option("source-handle", ValueKind::Unsigned),
           tool::required_option("target-handle", ValueKind::Unsigned),
           tool::optional_option("expected-active-cubemap-fog-entities", ValueKind::Unsigned, "0"),
           tool::flag_option("disable-active-gradient-fog"),
           tool::repeated_option("suppress-func-brush-model-handle", ValueKind::Unsigned)}};
}

}  // namespace

const tool::ToolFrame& tarsel_frame() {
  // Built on the first call and kept for the life of the process, so the returned reference stays
  // valid; the language makes this initialization thread-safe.
  static const tool::ToolFrame frame{
      make_command(),
      {"tarsel-worker", "failed to spawn sky-handle rewrite worker", "sky-handle rewrite worker panicked"}};
  return frame;
}

SkyHandleOptions options_from_args(const tool::ParsedArgs& args) {
  SkyHandleOptions o;
  o.input = std::string(args.value("input").value_or(""));
  o.output = std::string(args.value("output").value_or(""));
  o.expected_input_sha256 = std::string(args.value("expected-input-sha256").value_or(""));
  o.expected_map = std::string(args.value("expected-map").value_or(""));
  // Stays empty when the option is not given, so a missing source handle can be told from a source
  // handle of 0.
  o.source_handle = args.unsigned_value("source-handle");
  o.target_handle = args.unsigned_value("target-handle").value_or(0);
  o.expected_active_cubemap_fog_entities = args.unsigned_value("expected-active-cubemap-fog-entities").value_or(0);
  o.disable_active_gradient_fog = args.flag("disable-active-gradient-fog");
  for (std::string_view text : args.values("suppress-func-brush-model-handle")) {
    // Already checked as decimal u64 by the command-line parser.
    uint64_t v = 0;
    // Builds the number digit by digit: "907" gives 9, then 90, then 907. There is no check for
    // other characters or overflow here, so this relies on the parser's check.
    for (char c : text) v = v * 10 + static_cast<uint64_t>(c - '0');
    o.suppress_func_brush_model_handle.push_back(v);
  }
  return o;
}

Status check_distinct_handles(const SkyHandleOptions& options) {
  // Without a source handle there is nothing to compare, and the check passes.
  if (options.source_handle && *options.source_handle == options.target_handle) {
    return Error::make(ErrorKind::Config, "source and target sky handles must differ");
  }
  return ok();
}

Result<std::set<uint64_t>> suppressed_handle_set(const std::vector<uint64_t>& handles) {
  std::set<uint64_t> set(handles.begin(), handles.end());
  // The set drops duplicates, so {5, 5} shrinks to one element and 1 < 2 reveals it. A single 0
  // keeps its size, which is why it needs its own test. An empty list passes and gives an empty
  // set.
  if (set.count(0) != 0 || set.size() < handles.size()) {
    return Error::make(ErrorKind::Config, "suppressed func_brush model handles must be unique and non-zero");
  }
  return set;
}

bool digest_matches(std::string_view expected_option, std::string_view computed) {
  // Only the option is trimmed; the computed digest has to come without surrounding white space,
  // or the lengths differ and the match fails.
  return equal_ignoring_ascii_case(text::trim_unicode_whitespace(expected_option), computed);
}

bool map_matches(std::string_view expected_option, const std::optional<std::string>& header_map) {
  // A header without a map name never matches, not even an empty option.
  return header_map && equal_ignoring_ascii_case(text::trim_unicode_whitespace(expected_option), *header_map);
}

std::string map_mismatch_message(std::string_view expected_option, const std::optional<std::string>& header_map) {
  // Quoting the found name keeps a map literally called None apart from a missing one. The
  // expected text is printed as typed, not trimmed.
  std::string found = header_map ? "Some(" + text::debug_quoted(*header_map) + ")" : "None";
  return "demo map mismatch: expected " + std::string(expected_option) + ", found " + found;
}

}  // namespace dezi::sky_handle
