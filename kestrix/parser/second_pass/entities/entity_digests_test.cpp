// The entity state of the recordings and of two builder demos, checked against the golden
// digests in tests/entity_digests/: after every packet-entities message, the demo library's
// whole state (every valued node of every entity) and the second pass's stored props must
// hash to the recorded values. The files were first written where the two stacks, decoding
// separately then, agreed value for value; both now read values with the same decoders, and
// the digests hold what each stack keeps of them. VANTORA_WRITE_ENTITY_DIGESTS=1 rewrites them.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "kestrix/parser/second_pass/parser.h"
#include "kestrix/parser/testing/decoder_walk.h"
#include "kestrix/parser/testing/entity_digest.h"
#include "kestrix/parser/testing/recordings.h"

namespace kestrix::second_pass {
namespace {

using kestrix::testing::DigestLine;

// Both decoders over every frame of the demo; one line per packet-entities message.
std::vector<DigestLine> digests_of(const std::string& path) {
  std::vector<DigestLine> lines;
  kestrix::testing::DecoderWalk walk(path);
  const SecondPassParser& parser = walk.add_parser();
  walk.run([&](const tessel::parser::Parser& library, int32_t tick) {
    lines.push_back({lines.size(), tick, kestrix::testing::library_digest(library.context().entities),
                     kestrix::testing::module_digest(parser)});
    return true;
  });
  return lines;
}

const char* const kComment =
    "Entity digests after every packet-entities message: checkpoint, tick, the demo library's\n"
    "whole entity state, the module's stored props (FNV-1a 64; see kestrix/parser/testing/entity_digest.h).\n"
    "Written by kestrix_parser_test (EntityDigests) with VANTORA_WRITE_ENTITY_DIGESTS=1.";

void check_digests(const std::string& name, const std::string& path) {
  const std::vector<DigestLine> lines = digests_of(path);
  ASSERT_GT(lines.size(), 2u);
  const std::string file = kestrix::testing::digest_file(name);
  if (const char* write = std::getenv("VANTORA_WRITE_ENTITY_DIGESTS"); write != nullptr && std::string(write) == "1") {
    kestrix::testing::write_digests(file, kComment, lines);
    GTEST_SKIP() << "wrote " << file;
  }
  const auto golden = kestrix::testing::read_digests(file);
  ASSERT_TRUE(golden.has_value()) << "no golden digests at " << file;
  ASSERT_EQ(golden->size(), lines.size()) << "number of packet-entities messages";
  int reported = 0;
  for (size_t i = 0; i < lines.size() && reported < 5; ++i) {
    const DigestLine& want = (*golden)[i];
    const DigestLine& got = lines[i];
    if (want == got) continue;
    ++reported;
    ADD_FAILURE() << "checkpoint " << i << ": golden " << kestrix::testing::display(want) << ", now "
                  << kestrix::testing::display(got)
                  << (want.library != got.library ? " (library state differs)" : "")
                  << (want.module != got.module ? " (module props differ)" : "");
  }
}

class RecordedDigests : public ::testing::TestWithParam<std::string> {};

TEST_P(RecordedDigests, EntityStateMatchesTheGoldenDigestsAfterEveryMessage) {
  if (!kestrix::testing::recording_exists(GetParam())) GTEST_SKIP() << "recording absent";
  check_digests(GetParam(), kestrix::testing::recording_path(GetParam()));
}

INSTANTIATE_TEST_SUITE_P(Recordings, RecordedDigests, ::testing::ValuesIn(kestrix::testing::recording_names()),
                         [](const auto& info) { return info.param; });

TEST(BuilderDigests, EntityStateMatchesTheGoldenDigestsAfterEveryMessage) {
  const std::string dir = (std::filesystem::path(::testing::TempDir()) / "entity_digests").string();
  for (const auto& [name, path] : kestrix::testing::builder_demo_files(dir)) {
    SCOPED_TRACE(name);
    check_digests(name, path);
  }
}

}  // namespace
}  // namespace kestrix::second_pass
