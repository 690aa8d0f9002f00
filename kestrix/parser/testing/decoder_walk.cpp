/*
 * Drives two independent decoders over one demo in lockstep and pauses wherever entity state may
 * have changed. The constructor runs the first pass once, and add_parser builds second-pass
 * parsers from copies of its output. run feeds each frame to the library and then to every parser,
 * and uses the message counter on the first parser to decide whether the frame is a checkpoint.
 * builder_demo_files writes generated demos to disk, since the walk takes a path.
 */
#include "kestrix/parser/testing/decoder_walk.h"

#include <filesystem>
#include <stdexcept>

#include "kestrix/parser/testing/recordings.h"
#include "tessel/stream/reader/demo_frame.h"
#include "tests/support/demo_builder/demo_builder.h"
#include "tests/support/demo_builder/scenarios.h"

namespace kestrix::testing {

using tessel::stream::kDemFullPacket, tessel::stream::kDemPacket, tessel::stream::kDemSignonPacket;

// Keeps a running total that is not reset; run compares it before and after a frame.
struct DecoderWalk::Counter final : second_pass::PacketEntitiesObserver {
  size_t messages = 0;
  void on_packet_entities(const second_pass::SecondPassParser&, bool) override { ++messages; }
};

DecoderWalk::DecoderWalk(const std::string& path)
    : path_(path), demo_(read_file(path)), counter_(std::make_unique<Counter>()) {
  // The settings must be complete before the first-pass parser is built from them below.
  settings_.lookup_table = &second_pass::field_path_lookup_table();
  settings_.parse_entities = true;
  settings_.wanted_events = {"all"};
  first_ = std::make_unique<first_pass::FirstPassParser>(settings_);
  auto out = first_->run(demo_);
  if (!out.has_value()) throw std::runtime_error("first pass: " + out.error().display());
  output_.emplace(std::move(out).value());
}

// Defined here because destroying the unique_ptr needs the full Counter type, which the header
// only declares.
DecoderWalk::~DecoderWalk() = default;

second_pass::SecondPassParser& DecoderWalk::add_parser() {
  // Each parser gets its own clone, so output_ stays available for the next one added.
  parsers_.push_back(std::make_unique<second_pass::SecondPassParser>(
      first_pass::clone_first_pass_output(*output_), 16, true, std::nullopt, settings_.feature_flags));
  // Only one parser is observed. With two, a single message would count twice and trip the
  // one-message check in run.
  if (parsers_.size() == 1) parsers_.front()->entity_observer = counter_.get();
  // The reference stays valid when more parsers are added, because the vector holds pointers and
  // not the parsers themselves.
  return *parsers_.back();
}

void DecoderWalk::run(const std::function<bool(const tessel::parser::Parser&, int32_t)>& on_message) {
  // Without a parser nothing would count messages, and on_message would never be called.
  if (parsers_.empty()) add_parser();
  auto library = tessel::parser::Parser::from_bytes(demo_);
  if (!library.has_value()) throw std::runtime_error("library: " + library.error().display());
  // Overrides nothing but its interests: it is registered to ask the library for entity state.
  struct EntityState final : tessel::parser::Observer {
    tessel::parser::Interests interests() const override { return tessel::parser::Interests::ENTITY_STATE; }
  };
  library->add_observer(EntityState{});
  bool going = true;
  walk_frames(path_, [&](const WalkedFrame& frame) {
    // The callback cannot end walk_frames, so after a stop the remaining frames are passed over
    // undecoded.
    if (!going) return;
    if (auto s = library->on_demo_command(frame.command, frame.payload); !s.has_value())
      throw std::runtime_error("library: " + s.error().display());
    const size_t before = counter_->messages;
    for (const auto& parser : parsers_) {
      // Frames of other commands go to the library alone and leave this status ok.
      Status s = ok();
      if (frame.command == kDemPacket || frame.command == kDemSignonPacket)
        s = parser->handle_packet_frame(frame.payload);
      if (frame.command == kDemFullPacket) s = parser->handle_full_packet_frame(frame.payload, false);
      if (!s.has_value()) throw std::runtime_error("second pass: " + s.error().display());
    }
    // No packet-entities message in this frame, so there is no new state to compare.
    if (counter_->messages == before) return;
    // Nothing but packet entities changes entity state, so with one such message per frame the
    // frame's end is the message's end.
    if (counter_->messages != before + 1) throw std::runtime_error("a frame with several packet-entities messages");
    going = on_message(*library, frame.tick);
  });
}

std::vector<std::pair<std::string, std::string>> builder_demo_files(const std::string& dir) {
  std::filesystem::create_directories(dir);
  const std::pair<const char*, vantora::testing::DemoScript> demos[] = {
      {"builder_schema_zoo", vantora::testing::schema_zoo()},
      {"builder_small_match_deathmatch", vantora::testing::small_match(true)},
  };
  std::vector<std::pair<std::string, std::string>> files;
  for (const auto& [name, script] : demos) {
    // The name builder_schema_zoo becomes the file builder_schema_zoo.dem under dir.
    const std::string path = (std::filesystem::path(dir) / (std::string(name) + ".dem")).string();
    auto written = vantora::testing::write_demo_file(script, path);
    if (!written.has_value()) throw std::runtime_error(std::string(name) + ": " + written.error().display());
    files.emplace_back(name, path);
  }
  return files;
}

}  // namespace kestrix::testing
