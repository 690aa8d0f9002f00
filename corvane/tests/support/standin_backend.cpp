/*
 * Prepares a temporary folder, environment variables and settings, then runs the real startup code
 * against a FakeApp.
 */
#include "corvane/tests/support/standin_backend.h"

namespace corvane::testing {

StandinFixture::StandinFixture(const std::string& mode)
    : res_(make_resource_dir(dir_.path())),
      app_data_("APPDATA", (dir_.path() / "appdata").string()),
      mode_("STANDIN_MODE", mode),
      journal_("STANDIN_JOURNAL", (dir_.path() / "journal.txt").string()) {
  settings_.backend_port = free_port();
  settings_.poll_interval = std::chrono::milliseconds(20);
  settings_.sleep = [](std::chrono::milliseconds ms) { std::this_thread::sleep_for(ms); };
  // FakeApp holds its own copy of the settings, so later changes through settings() need another
  // rebuild_app().
  rebuild_app();
}

shell::StartupOutcome StandinFixture::start() { return shell::run_backend_startup(*app); }

}  // namespace corvane::testing
