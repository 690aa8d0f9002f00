/*
 * Checks manifest parsing and version ordering on literal inputs, without files or a network. The
 * parsing test covers both the extracted fields and the untouched raw document, then manifests
 * that must be refused.
 */
#include "corvane/updater/update_manifest.h"

#include <gtest/gtest.h>

namespace corvane::updater {
namespace {

TEST(UpdateManifest, ReadsThePlatformPackageAndKeepsTheExtraFields) {
  auto m = parse_manifest(R"({"version":"2.9.3","notes":"修复","pub_date":"2026-12-01T00:00:00Z",
      "update_mode":"FORCE ","notes_en":"fixes",
      "platforms":{"linux-x86_64":{"url":"https://d/pkg","signature":"c2ln"},"windows-x86_64":{"url":"x","signature":"y"}}})");
  ASSERT_TRUE(m.has_value()) << m.error().text;
  EXPECT_EQ(m->version, "2.9.3");
  EXPECT_EQ(m->notes, "修复");
  EXPECT_EQ(m->package_url, "https://d/pkg");
  EXPECT_EQ(m->signature, "c2ln");
  // The trailing space must survive, since parsing leaves this field as it came.
  EXPECT_EQ(m->raw["update_mode"], "FORCE ");  // the interface interprets it
  EXPECT_EQ(m->raw["notes_en"], "fixes");

  // Refused in turn: no entry for this platform, an entry without a signature, and a top level
  // that isn't an object.
  EXPECT_FALSE(parse_manifest(R"({"version":"2.9.3","platforms":{"windows-x86_64":{"url":"x","signature":"y"}}})").has_value());
  EXPECT_FALSE(parse_manifest(R"({"version":"2.9.3","platforms":{"linux-x86_64":{"url":"x"}}})").has_value());
  EXPECT_FALSE(parse_manifest(R"([1])").has_value());
}

TEST(UpdateManifest, VersionOrder) {
  struct Case {
    const char* candidate;
    const char* current;
    bool newer;
  } cases[] = {{"2.9.3", "2.9.2", true},   {"v2.10.0", "2.9.2", true}, {"2.9.2", "2.9.2", false},
               {"2.9.1", "2.9.2", false},  {"2.9.2.1", "2.9.2", true}, {"3.0.0-beta.1", "2.9.2", true},
               {"2.9.2-beta", "2.9.2", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.candidate) + " vs " + c.current);
    EXPECT_EQ(is_newer_version(c.candidate, c.current), c.newer);
  }
}

}  // namespace
}  // namespace corvane::updater
