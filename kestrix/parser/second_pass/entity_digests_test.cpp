// The entity state of the recordings and of two builder demos, checked against the golden
// digests in tests/entity_digests/: after every packet-entities message, the demo library's
// whole state (every valued node of every entity) and the second pass's stored props must
// hash to the recorded values. The files were written where the two decoders agree (the
// comparison of every stored prop with the library's field value in
// recorded_entities_test.cpp); VANTORA_WRITE_ENTITY_DIGESTS=1 rewrites them.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "kestrix/parser/first_pass/parser.h"
#include "kestrix/parser/second_pass/parser.h"
#include "kestrix/parser/testing/entity_digest.h"
#include "kestrix/parser/testing/recordings.h"
#include "tessel/parser/parser.h"
#include "tests/support/demo_builder/demo_builder.h"
#include "tests/support/demo_builder/scenarios.h"

namespace kestrix::second_pass {
namespace {

using kestrix::testing::DigestLine;

// Lets the frame loop tell whether the frame just handled carried a packet-entities message.
struct Counter final : PacketEntitiesObserver {
  size_t messages = 0;
  void on_packet_entities(const SecondPassParser&, bool) override { ++messages; }
};

// Both decoders over every frame of the demo; one line per packet-entities message.
std::vector<DigestLine> digests_of(const std::string& path) {
  // The first pass reads the whole demo before the second-pass parser is built from its output.
  // Then the library and that parser go through the frames in step, so each line describes both at
  // the same point.
  std::vector<DigestLine> lines;
  const std::vector<uint8_t> demo = kestrix::testing::read_file(path);
  ParseSettings settings;
  settings.lookup_table = &field_path_lookup_table();
  settings.parse_entities = true;
  settings.wanted_events = {"all"};
  first_pass::FirstPassParser first(settings);
  auto out = first.run(demo);
  // A function that returns a value cannot use ASSERT, so a failure is recorded and the empty list
  // goes back, which the caller's size check rejects.
  EXPECT_TRUE(out.has_value()) << out.error().display();
  if (!out.has_value()) return lines;
  SecondPassParser parser(first_pass::clone_first_pass_output(*out), 16, true, std::nullopt, settings.feature_flags);
  Counter counter;
  parser.entity_observer = &counter;
  auto library = tessel::parser::Parser::from_bytes(demo);
  EXPECT_TRUE(library.has_value());
  if (!library.has_value()) return lines;
  // Overrides no callback; it is registered for its interests alone, which tell the library that
  // entity state is wanted.
  struct EntityState final : tessel::parser::Observer {
    tessel::parser::Interests interests() const override { return tessel::parser::Interests::ENTITY_STATE; }
  };
  library->add_observer(EntityState{});
  kestrix::testing::walk_frames(path, [&](const kestrix::testing::WalkedFrame& frame) {
    // ASSERT inside the lambda leaves only the lambda, so the walk goes on; this check turns the
    // remaining frames into no-ops.
    if (::testing::Test::HasFatalFailure()) return;
    ASSERT_TRUE(library->on_demo_command(frame.command, frame.payload).has_value());
    const size_t before = counter.messages;
    // The library is given every frame, the second pass only these commands. Both must have taken
    // the frame before the digests are computed below.
    if (frame.command == 7 || frame.command == 8) {
      const Status s = parser.handle_packet_frame(frame.payload);
      ASSERT_TRUE(s.has_value()) << s.error().display();
    } else if (frame.command == 13) {
      const Status s = parser.handle_full_packet_frame(frame.payload, false);
      ASSERT_TRUE(s.has_value()) << s.error().display();
    }
    if (counter.messages == before) return;
    // State is hashed once per frame, so two messages in one frame would leave the state after the
    // first without a line.
    ASSERT_EQ(counter.messages, before + 1) << "a frame with several packet-entities messages";
    // The checkpoint number is the list size before the push, so it starts at 0 and counts
    // messages, not frames.
    lines.push_back({lines.size(), frame.tick, kestrix::testing::library_digest(library->context().entities),
                     kestrix::testing::module_digest(parser)});
  });
  return lines;
}

const char* const kComment =
    "Entity digests after every packet-entities message: checkpoint, tick, the demo library's\n"
    "whole entity state, the module's stored props (FNV-1a 64; see kestrix/parser/testing/entity_digest.h).\n"
    "Written by kestrix_parser_test (EntityDigests) with VANTORA_WRITE_ENTITY_DIGESTS=1.";

// Either rewrites the golden file or compares with it, depending on the environment variable.
void check_digests(const std::string& name, const std::string& path) {
  const std::vector<DigestLine> lines = digests_of(path);
  // The flag belongs to the whole test: after a fatal failure in the first builder demo, the
  // second is not walked and fails here too.
  ASSERT_FALSE(::testing::Test::HasFatalFailure());
  // Stands before the write branch, so an empty or nearly empty walk can't replace a golden file.
  ASSERT_GT(lines.size(), 2u);
  const std::string file = kestrix::testing::digest_file(name);
  if (const char* write = std::getenv("VANTORA_WRITE_ENTITY_DIGESTS"); write != nullptr && std::string(write) == "1") {
    kestrix::testing::write_digests(file, kComment, lines);
    // The skip returns from this function only, so the builder test still goes on to write its
    // second file.
    GTEST_SKIP() << "wrote " << file;
  }
  const auto golden = kestrix::testing::read_digests(file);
  ASSERT_TRUE(golden.has_value()) << "no golden digests at " << file;
  // Equal lengths are required before the loop, which uses one index for both lists.
  ASSERT_EQ(golden->size(), lines.size()) << "number of packet-entities messages";
  // Entity state carries over from message to message, so one wrong value can spoil many later
  // digests; five reports are enough to find the first.
  int reported = 0;
  for (size_t i = 0; i < lines.size() && reported < 5; ++i) {
    const DigestLine& want = (*golden)[i];
    const DigestLine& got = lines[i];
    if (want == got) continue;
    ++reported;
    // Not fatal, so the loop goes on, and the suffix tells which of the two decoders changed.
    ADD_FAILURE() << "checkpoint " << i << ": golden " << kestrix::testing::display(want) << ", now "
                  << kestrix::testing::display(got)
                  << (want.library != got.library ? " (library state differs)" : "")
                  << (want.module != got.module ? " (module props differ)" : "");
  }
}

class RecordedDigests : public ::testing::TestWithParam<std::string> {};

TEST_P(RecordedDigests, EntityStateMatchesTheGoldenDigestsAfterEveryMessage) {
  // A missing recording skips its test instead of failing it, so the suite can run without the
  // recordings.
  if (!kestrix::testing::recording_exists(GetParam())) GTEST_SKIP() << "recording absent";
  check_digests(GetParam(), kestrix::testing::recording_path(GetParam()));
}

// The recording's name becomes the test's name, so it must be one that GoogleTest accepts.
INSTANTIATE_TEST_SUITE_P(Recordings, RecordedDigests, ::testing::ValuesIn(kestrix::testing::recording_names()),
                         [](const auto& info) { return info.param; });

TEST(BuilderDigests, EntityStateMatchesTheGoldenDigestsAfterEveryMessage) {
  const std::filesystem::path dir = std::filesystem::path(::testing::TempDir()) / "entity_digests";
  std::filesystem::create_directories(dir);
  // Each name serves twice, for the demo file written to the temporary directory and for the
  // golden file it is checked against, so renaming an entry needs a new golden file.
  const std::pair<const char*, vantora::testing::DemoScript> demos[] = {
      {"builder_schema_zoo", vantora::testing::schema_zoo()},
      {"builder_small_match_deathmatch", vantora::testing::small_match(true)},
  };
  for (const auto& [name, script] : demos) {
    SCOPED_TRACE(name);
    const std::string path = (dir / (std::string(name) + ".dem")).string();
    // The script is written out first because both the decoders and the frame walk read the demo
    // from a path.
    auto written = vantora::testing::write_demo_file(script, path);
    ASSERT_TRUE(written.has_value()) << written.error().display();
    check_digests(name, path);
  }
}

}  // namespace
}  // namespace kestrix::second_pass
