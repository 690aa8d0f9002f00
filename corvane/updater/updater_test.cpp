/*
 * Runs the updater end to end against a release made of local files: a manifest and a shell script
 * that serves as the installer. The script leaves a marker file when it runs, which lets the tests
 * tell a downloaded package from an executed one. Apart from the case that checks the refusal,
 * every updater here is built with the insecure flag, because the release is read through file
 * addresses.
 */
#include "corvane/updater/updater.h"

#include <gtest/gtest.h>

#include "corvane/tests/support/test_env.h"
#include "corvane/tests/support/test_signer.h"

namespace corvane::updater {
namespace {

using nlohmann::json;
namespace fs = std::filesystem;

// A release folder with a manifest and an installer that records how it was run.
class Release {
 public:
  Release(const std::string& version, bool tampered = false) {
    marker_ = dir_.path() / "installed.txt";
    // The script writes its arguments into the marker, so the marker proves both that it ran and
    // how it was called.
    std::string installer = "#!/bin/sh\necho \"$@\" > '" + marker_.string() + "'\n";
    testing::write_file(dir_.path() / "pkg.sh", installer);
    // When tampered, the signature covers one line more than the file on disk holds. The key still
    // matches, so only the signature check can refuse the package.
    std::string signed_content = tampered ? installer + "# not what was signed\n" : installer;
    json manifest = {{"version", version},
                     {"notes", "说明"},
                     {"update_mode", "normal"},
                     {"notes_en", "notes"},
                     {"platforms",
                      {{"linux-x86_64",
                        {{"url", "file://" + (dir_.path() / "pkg.sh").string()},
                         {"signature", signer_.signature_b64(signed_content, true)}}}}}};
    testing::write_file(dir_.path() / "latest.json", manifest.dump());
  }

  context::UpdaterConfig config() const {
    return {{"file://" + (dir_.path() / "latest.json").string()}, signer_.pubkey_b64(), "passive"};
  }
  // Nothing here creates this folder; it appears when install makes it.
  fs::path installer_dir() const { return dir_.path() / "work"; }
  bool installed() const { return fs::exists(marker_); }
  std::string marker() const { return testing::read_file(marker_); }

 private:
  testing::TempDir dir_;
  testing::Signer signer_;
  fs::path marker_;
};

TEST(Updater, ChecksDownloadsVerifiesAndInstalls) {
  Release release("2.9.3");
  Updater updater(release.config(), "2.9.2", release.installer_dir(), true);
  auto found = updater.check();
  ASSERT_TRUE(found.has_value()) << found.error().text;
  ASSERT_TRUE(found->has_value());
  EXPECT_EQ((*found)->manifest.version, "2.9.3");
  EXPECT_EQ((*found)->manifest.raw["notes_en"], "notes");

  std::vector<std::string> events;
  // Collects just the event names, since the order is what matters: "Started" first, "Finished"
  // last.
  auto downloaded = updater.download((*found)->rid, [&](const json& e) { events.push_back(e["event"]); });
  ASSERT_TRUE(downloaded.has_value()) << downloaded.error().text;
  EXPECT_EQ(events.front(), "Started");
  EXPECT_EQ(events.back(), "Finished");
  // Downloading alone must not run the installer.
  EXPECT_FALSE(release.installed());

  ASSERT_TRUE(updater.install((*found)->rid).has_value());
  EXPECT_EQ(release.marker(), "--passive\n");
}

TEST(Updater, PackageWithABadSignatureIsNeverRun) {
  Release release("2.9.3", /*tampered=*/true);
  Updater updater(release.config(), "2.9.2", release.installer_dir(), true);
  auto found = updater.check();
  ASSERT_TRUE(found.has_value() && found->has_value());
  auto downloaded = updater.download((*found)->rid, [](const json&) {});
  EXPECT_EQ(downloaded.error().text, "the update signature is invalid");
  // The handle still exists after the refused download but holds no package, so install stops
  // before writing a file.
  EXPECT_EQ(updater.install((*found)->rid).error().text, "the update has not been downloaded");
  EXPECT_FALSE(release.installed());
  EXPECT_FALSE(fs::exists(release.installer_dir() / "corvane-update-installer"));
}

TEST(Updater, NothingNewerNoKeyAndTheProgramsTransportRules) {
  Release release("2.9.2");
  // The release and the running version are both 2.9.2, so check succeeds with an empty optional
  // and not an error.
  EXPECT_FALSE(Updater(release.config(), "2.9.2", release.installer_dir(), true).check()->has_value());

  context::UpdaterConfig keyless = release.config();
  // The missing key is reported before any endpoint is fetched.
  keyless.pubkey.clear();
  EXPECT_EQ(Updater(keyless, "2.9.2", release.installer_dir(), true).check().error().text,
            "no updater public key was configured for this build");

  // The program never reads local files as releases.
  EXPECT_EQ(Updater(release.config(), "2.9.0", release.installer_dir()).check().error().text,
            "file addresses are not allowed for updates");

  Updater updater(release.config(), "2.9.0", release.installer_dir(), true);
  auto found = updater.check();
  // Closing removes the handle, so the download fails at its first lookup, before fetching
  // anything.
  updater.close((*found)->rid);
  EXPECT_EQ(updater.download((*found)->rid, [](const json&) {}).error().text, "unknown update handle");
}

}  // namespace
}  // namespace corvane::updater
