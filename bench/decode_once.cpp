// One decode of a demo on one thread, for instruction counts under callgrind (the benchmarks
// repeat their work and time it; this runs it once and prints what it found):
//   decode_once DEMO library   the demo library's full entity decoding
//   decode_once DEMO events    the module's parse_events(["all"]) on one worker
//   decode_once DEMO ticks     the module's parse_ticks of X, Y, Z, health on one worker
//   decode_once DEMO fields    the module's list_updated_fields() on one worker
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "kestrix/parser/first_pass/prop_names.h"
#include "kestrix/parser/parse_demo.h"
#include "kestrix/parser/row_channels.h"
#include "kestrix/parser/second_pass/fields/field_path.h"
#include "kestrix/parser/thread_pool.h"
#include "tessel/parser/parser.h"

namespace {

std::vector<uint8_t> read_demo(const char* path) {
  std::ifstream in(path, std::ios::binary | std::ios::ate);
  if (!in) return {};
  std::vector<uint8_t> bytes(static_cast<size_t>(in.tellg()));
  in.seekg(0);
  in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  return bytes;
}

int library(const std::vector<uint8_t>& demo) {
  auto parser = tessel::parser::Parser::from_bytes(demo);
  if (!parser.has_value()) {
    std::fprintf(stderr, "%s\n", parser.error().display().c_str());
    return 1;
  }
  struct EntityState final : tessel::parser::Observer {
    tessel::parser::Interests interests() const override { return tessel::parser::Interests::ENTITY_STATE; }
  };
  parser->add_observer(EntityState{});
  if (auto done = parser->run_to_end(); !done.has_value()) {
    std::fprintf(stderr, "%s\n", done.error().display().c_str());
    return 1;
  }
  std::printf("library: %zu classes\n", parser->context().classes.classes_by_id().size());
  return 0;
}

kestrix::ParseSettings module_settings(const std::string& mode) {
  kestrix::ParseSettings s;
  s.lookup_table = &kestrix::second_pass::field_path_lookup_table();
  s.parse_entities = true;
  s.option_6 = true;
  s.second_pass_mode = kestrix::SecondPassMode::ParallelWhenSafe;
  if (mode == "events") s.wanted_events = {"all"};
  if (mode == "ticks") {
    const std::vector<std::string> wanted = {"X", "Y", "Z", "health"};
    s.wanted_player_props = *kestrix::first_pass::resolve_wanted_prop_names(wanted);
    for (size_t i = 0; i < wanted.size(); ++i) s.real_name_to_user_name[s.wanted_player_props[i]] = wanted[i];
  }
  if (mode == "fields") {
    s.wanted_events = {"none"};
    s.option_6 = false;
    s.list_updated_fields = true;
  }
  return s;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: decode_once DEMO library|events|ticks|fields\n");
    return 2;
  }
  const std::vector<uint8_t> demo = read_demo(argv[1]);
  if (demo.empty()) {
    std::fprintf(stderr, "cannot read %s\n", argv[1]);
    return 1;
  }
  const std::string mode = argv[2];
  if (mode == "library") return library(demo);
  if (mode != "events" && mode != "ticks" && mode != "fields") {
    std::fprintf(stderr, "unknown mode %s\n", argv[2]);
    return 2;
  }
  kestrix::ThreadPool pool(1);
  kestrix::ParseSettings settings = module_settings(mode);
  auto out = mode == "ticks" ? kestrix::run_row_channels(settings, demo, pool) : kestrix::run_parse(settings, demo, pool);
  if (!out.has_value()) {
    std::fprintf(stderr, "%s\n", out.error().display().c_str());
    return 1;
  }
  std::printf("%s: %zu events, %zu prop columns, %zu fields\n", mode.c_str(), out->events.size(),
              out->prop_columns.size(), out->updated_field_names.size());
  return 0;
}
