// Broken demos: cut at every frame boundary and inside frames, or with bits flipped (fixed
// seeds), real recordings and builder demos alike end in an error or a success, never a
// crash, a hang or a sanitizer report; a cut inside a frame is never reported as success.
// The demo writer with an identity rewriter is held to the same.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "tessel/entity/entity.h"
#include "tessel/event/game_event.h"
#include "tessel/parser/demo/writer/demo_writer.h"
#include "tessel/parser/demo/writer/rewriter.h"
#include "tessel/parser/parser.h"
#include "tessel/stream/reader/byte_source.h"
#include "tessel/stream/writer/memory_sinks.h"
#include "tessel/string_table/string_table.h"
#include "tests/support/demo_builder/demo_builder.h"
#include "tests/support/demo_builder/frame_layout.h"
#include "tests/support/demo_builder/scenarios.h"
#include "tests/support/recordings_dir.h"

namespace tessel::parser {
namespace {

namespace vt = vantora::testing;
using Bytes = std::vector<uint8_t>;

// Callbacks of one run are capped: a parse that loops over frames or entries without end
// runs into the cap and stops with this error instead of hanging the suite.
constexpr uint64_t kCallbackCap = 5'000'000;
constexpr const char* kCapText = "callback cap reached";

Bytes read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

std::optional<Bytes> recording(const std::string& name) {
  const std::string path = vantora::testing::recordings_dir() + "/" + name;
  if (!std::filesystem::exists(path)) return std::nullopt;
  return read_file(path);
}

// Touches whatever each callback hands over, so a lent object that is broken shows up under
// the sanitizers, and counts the calls against the cap.
class Toucher : public Observer {
 public:
  Interests interests() const override {
    return Interests::DEMO_MESSAGE | Interests::TICK_START | Interests::TICK_END | Interests::ENTITY_STATE |
           Interests::ENTITY_EVENTS | Interests::STRING_TABLE_STATE | Interests::STRING_TABLE_ENTRIES |
           Interests::BASE_GAME_EVENT | Interests::REPLAY_END | Interests::CS2_GAME_EVENT |
           Interests::CS2_USER_MESSAGE | Interests::SVC_MESSAGE | Interests::NET_MESSAGE;
  }
  CallbackResult on_demo_command(const Context&, uint32_t, std::span<const uint8_t> p) override {
    return count(p.size());
  }
  CallbackResult on_net_message(const Context&, uint32_t, std::span<const uint8_t> p) override { return count(p.size()); }
  CallbackResult on_svc_message(const Context&, uint32_t, std::span<const uint8_t> p) override { return count(p.size()); }
  CallbackResult on_cs2_user_message(const Context&, uint32_t, std::span<const uint8_t> p) override {
    return count(p.size());
  }
  CallbackResult on_cs2_game_event(const Context&, uint32_t, std::span<const uint8_t> p) override {
    return count(p.size());
  }
  CallbackResult on_tick_start(const Context& ctx) override { return count(ctx.tick); }
  CallbackResult on_tick_end(const Context& ctx) override { return count(ctx.tick); }
  CallbackResult on_entity(const Context&, EntityEvent kind, const entity::Entity& e) override {
    // Every lent entity is a live one with its class, deleted ones included; listing the
    // fields of creates walks the state a broken delta may have left behind.
    if (e.entity_class == nullptr) return CallbackError("entity without class");
    return count(e.entity_class->name.size() + (kind == EntityEvent::Created ? e.fields().size() : 0));
  }
  CallbackResult on_game_event(const Context&, const event::GameEvent& e) override {
    return count(e.name().size() + e.display().size());
  }
  CallbackResult on_string_table(const Context&, const string_table::StringTable& t,
                                 std::span<const int32_t> indexes) override {
    for (int32_t i : indexes) {
      auto row = t.get_row(i);
      if (!row.has_value()) return CallbackError("notified index without a row");
      touched_ += (*row)->key.size();
    }
    return count(indexes.size());
  }
  CallbackResult on_stop(const Context&) override { return count(0); }

 private:
  CallbackResult count(uint64_t n) {
    touched_ += n;
    if (++calls_ > kCallbackCap) return CallbackError(kCapText);
    return {};
  }
  uint64_t calls_ = 0, touched_ = 0;
};

enum class Outcome { OpenFailed, RunFailed, Succeeded };

// Parses to the end; a run may fail with any error but the observer's own.
Outcome parse(const Bytes& demo) {
  auto parser = Parser::from_bytes(demo);
  if (!parser.has_value()) return Outcome::OpenFailed;
  parser->add_observer(Toucher());
  Status run = parser->run_to_end();
  if (run.has_value()) {
    // Every live entity's class is one of the demo's classes (ids are list positions; a
    // flipped class_id only renames the id field).
    const auto& classes = parser->context().classes.classes_by_id();
    for (const entity::Entity& e : parser->context().entities.iter())
      EXPECT_NE(std::find(classes.begin(), classes.end(), e.entity_class), classes.end()) << e.index;
    return Outcome::Succeeded;
  }
  // An error of the observer means a lent object was broken or the cap hit (a loop).
  EXPECT_NE(run.error().kind(), ErrorKind::ObserverError) << run.error().display();
  return Outcome::RunFailed;
}

// Declares every interest, follows every entity and changes nothing.
class IdentityRewriter final : public demo::writer::DemoRewriter {
 public:
  explicit IdentityRewriter(demo::writer::RewriteInterests interests) : interests_(interests) {}
  demo::writer::RewriteInterests interests() const override { return interests_; }
  bool should_rewrite_entity(const Context&, bool, const entity::Entity&) override { return true; }
  bool should_track_entity(const Context&, bool, const entity::Entity&) override { return true; }

 private:
  demo::writer::RewriteInterests interests_;
};

// Runs the writer over `demo`; an error is fine, a crash is not. True on success.
bool rewrite(const Bytes& demo, demo::writer::RewriteInterests interests) {
  auto writer = demo::writer::DemoWriter::from_reader(std::make_unique<stream::MemorySource>(demo),
                                                      std::make_unique<stream::VectorSink>());
  if (!writer.has_value()) return false;
  writer->add_rewriter(IdentityRewriter(interests));
  return writer->run().has_value();
}

void put_u32(Bytes& b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
}
uint32_t get_u32(const Bytes& b, size_t at) {
  uint32_t v = 0;
  for (int i = 0; i < 4; ++i) v |= static_cast<uint32_t>(b[at + i]) << (8 * i);
  return v;
}

// The demo's frames up to `cut` behind a copy of its file-info frame placed first, so the
// parser opens it and meets the cut in its frame loop.
Bytes cut_with_file_info_first(const Bytes& demo, const std::vector<vt::FrameSpan>& frames, uint64_t cut) {
  const uint32_t info_at = get_u32(demo, 8);
  Bytes out(demo.begin(), demo.begin() + 16);
  put_u32(out, 8, 16);
  put_u32(out, 12, 0);
  for (const vt::FrameSpan& f : frames)
    if (f.offset == info_at) out.insert(out.end(), demo.begin() + f.offset, demo.begin() + f.end());
  out.insert(out.end(), demo.begin() + 16, demo.begin() + cut);
  return out;
}

struct Input {
  std::string name;
  Bytes bytes;
};

std::vector<Input> builder_inputs() {
  std::vector<Input> out;
  vt::BuildOptions plain;
  plain.compression = vt::FrameCompression::None;  // flips reach the decoders, not only Snappy
  vt::BuildOptions packed;
  packed.compression = vt::FrameCompression::All;
  packed.string_tables = {true, true, 16};
  packed.pvs_vis_bits = true;
  auto zoo = vt::build_demo(vt::schema_zoo(), plain);
  auto match = vt::build_demo(vt::small_match(true), plain);
  auto packed_match = vt::build_demo(vt::small_match(false), packed);
  EXPECT_TRUE(zoo.has_value() && match.has_value() && packed_match.has_value());
  if (zoo) out.push_back({"schema zoo", std::move(zoo->bytes)});
  if (match) out.push_back({"deathmatch", std::move(match->bytes)});
  if (packed_match) out.push_back({"compressed match", std::move(packed_match->bytes)});
  return out;
}

std::vector<Input> recording_inputs() {
  std::vector<Input> out;
  for (const char* name : {"14132.dem", "14150_ag2.dem", "14090.dem"})
    if (auto bytes = recording(name)) out.push_back({name, std::move(*bytes)});
  return out;
}

// Every frame boundary: the demo ends there (any outcome), and one byte into the frame's
// header and the middle of its payload (an error, never a success).
void check_cuts(const Input& input, size_t stride) {
  SCOPED_TRACE(input.name);
  const auto frames = vt::frame_spans(input.bytes);
  ASSERT_GT(frames.size(), 5u);
  // Plain truncation loses the file info the header points to: opening fails.
  Bytes head(input.bytes.begin(), input.bytes.begin() + frames[frames.size() / 2].offset);
  EXPECT_EQ(parse(head), Outcome::OpenFailed);

  const uint32_t info_at = get_u32(input.bytes, 8);
  size_t checked = 0;
  for (size_t i = 0; i < frames.size(); ++i) {
    const vt::FrameSpan& f = frames[i];
    if (f.offset >= info_at) break;
    // The prologue (signon) frames are all cut; later ones by `stride` on big recordings.
    if (f.tick != 0xFFFFFFFFu && i % stride != 0) continue;
    SCOPED_TRACE("frame " + std::to_string(i) + " at byte " + std::to_string(f.offset));
    EXPECT_NE(parse(cut_with_file_info_first(input.bytes, frames, f.offset)), Outcome::OpenFailed);
    EXPECT_EQ(parse(cut_with_file_info_first(input.bytes, frames, f.offset + 1)), Outcome::RunFailed);
    if (f.payload_size > 1) {
      EXPECT_EQ(parse(cut_with_file_info_first(input.bytes, frames, f.payload_offset + f.payload_size / 2)),
                Outcome::RunFailed);
    }
    ++checked;
  }
  EXPECT_GT(checked, 5u);
}

TEST(BrokenInput, BuilderDemosCutAtEveryFrame) {
  // Every frame of the zoo; every 16th tick frame of the matches (each cut parses up to it).
  for (const Input& input : builder_inputs()) check_cuts(input, input.name == "schema zoo" ? 1 : 16);
}

TEST(BrokenInput, RecordingsCutAtFrames) {
  const auto inputs = recording_inputs();
  if (inputs.empty()) GTEST_SKIP() << "recordings not present";
  for (const Input& input : inputs) check_cuts(input, input.bytes.size() > 500'000 ? 64 : 24);
}

// Flips `flips` random bits inside the payload of one frame chosen by the seed (headers are
// left alone so the flip reaches a decoder instead of the frame reader).
Bytes flip_in_frame(const Bytes& demo, const std::vector<vt::FrameSpan>& frames, uint32_t seed, int flips) {
  std::mt19937 rng(seed);
  Bytes out = demo;
  const vt::FrameSpan* f = nullptr;
  for (int tries = 0; tries < 64 && (f == nullptr || f->payload_size == 0); ++tries) f = &frames[rng() % frames.size()];
  if (f == nullptr || f->payload_size == 0) return out;
  for (int i = 0; i < flips; ++i)
    out[f->payload_offset + rng() % f->payload_size] ^= static_cast<uint8_t>(1u << (rng() % 8));
  return out;
}

void check_flips(const Input& input, uint32_t seeds) {
  SCOPED_TRACE(input.name);
  const auto frames = vt::frame_spans(input.bytes);
  ASSERT_GT(frames.size(), 5u);
  size_t failed = 0;
  for (uint32_t seed = 0; seed < seeds; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    const Outcome o = parse(flip_in_frame(input.bytes, frames, seed, 1 + static_cast<int>(seed % 3)));
    failed += o != Outcome::Succeeded;
  }
  // Anywhere in a payload one flipped bit often changes a value only; some must be noticed.
  EXPECT_GT(failed, 0u);
  ::testing::Test::RecordProperty(input.name + " failed runs", static_cast<int>(failed));
}

TEST(BrokenInput, BuilderDemosWithFlippedBits) {
  for (const Input& input : builder_inputs()) check_flips(input, input.name == "schema zoo" ? 200 : 40);
}

TEST(BrokenInput, RecordingsWithFlippedBits) {
  const auto inputs = recording_inputs();
  if (inputs.empty()) GTEST_SKIP() << "recordings not present";
  for (const Input& input : inputs) check_flips(input, input.bytes.size() > 500'000 ? 12 : 24);
}

// The writer over the same broken inputs: with every interest (each frame decoded and
// written again) and without DEMO_MESSAGE (the copy paths). Errors are fine.
TEST(BrokenInput, IdentityRewriteOfBrokenDemos) {
  using demo::writer::RewriteInterests;
  std::vector<Input> inputs = builder_inputs();
  for (Input& r : recording_inputs())
    if (r.bytes.size() < 500'000) inputs.push_back(std::move(r));
  const RewriteInterests all = RewriteInterests::all();
  const RewriteInterests copying(all.bits() & ~RewriteInterests::DEMO_MESSAGE.bits());
  for (const Input& input : inputs) {
    SCOPED_TRACE(input.name);
    const auto frames = vt::frame_spans(input.bytes);
    ASSERT_GT(frames.size(), 5u);
    EXPECT_TRUE(rewrite(input.bytes, copying));  // the unbroken demo rewrites
    const uint32_t info_at = get_u32(input.bytes, 8);
    for (size_t i = 0; i < frames.size(); i += 29) {
      if (frames[i].offset >= info_at) break;
      SCOPED_TRACE("cut at frame " + std::to_string(i));
      Bytes cut = cut_with_file_info_first(input.bytes, frames, frames[i].payload_offset + frames[i].payload_size / 2);
      EXPECT_FALSE(rewrite(cut, copying));
      EXPECT_FALSE(rewrite(cut, all));
    }
    for (uint32_t seed = 0; seed < 12; ++seed) {
      SCOPED_TRACE("seed " + std::to_string(seed));
      Bytes flipped = flip_in_frame(input.bytes, frames, seed, 2);
      rewrite(flipped, seed % 2 ? all : copying);
    }
  }
}

}  // namespace
}  // namespace tessel::parser
